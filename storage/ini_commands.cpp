// The INI commands over sharedIni and its write-back at open and at exit.
#include "storage/ini_commands.h"

#include "runtime/runtime_errors.h"

#include <cstdlib>

namespace tdl {

IniFile* sharedIni = nullptr;

IniFile* getSharedIni() {
    if (sharedIni == nullptr) {
        sharedIni = new IniFile();
        sharedIni->sections.growthStep = INI_SHARED_SECTIONS_STEP;
        sharedIni->sections.minimumCapacity = INI_SHARED_SECTIONS_MINIMUM;
        std::atexit(flushIniAtExit);
    }
    return sharedIni;
}

StringValue iniGet(const char* section, const char* key, const StringValue& defaultValue) {
    return iniGetValue(*getSharedIni(), section, key, defaultValue);
}

void iniPut(const char* section, const StringValue& key, const StringValue& value) {
    if (!iniPutValue(*getSharedIni(), section, key, value)) raiseRuntimeError(ERR_OUT_OF_MEMORY);
}

namespace {

void writeBackWhenDirty(IniFile& document) {
    if (document.dirty != 0 && !iniSave(document)) raiseRuntimeError(ERR_NO_SUCH_FILE);
}

} // namespace

void iniOpen(const StringValue& name) {
    IniFile& document = *getSharedIni();
    writeBackWhenDirty(document);
    if (name.buf[0] == 0)
        iniClear(document);
    else
        iniLoad(document, name);
}

void flushIniAtExit() {
    if (sharedIni == nullptr) return;
    writeBackWhenDirty(*sharedIni);
    delete sharedIni;
    sharedIni = nullptr;
}

} // namespace tdl
