// The INI commands over sharedIni and its write-back at open and at exit.
#include "storage/ini_commands.h"

#include "runtime/error_log.h"

#include <cstdlib>
#include <string>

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

// No INI command records an error code (a game may test the last error after one), and a
// write-back at exit must print nothing: failures go to the diagnostic log alone.
void iniPut(const char* section, const StringValue& key, const StringValue& value) {
    if (iniPutValue(*getSharedIni(), section, key, value)) return;
    appendErrorLog(("ini: out of memory, not put: [" + std::string(section ? section : "") + "] " +
                    key.buf + "\n")
                       .c_str());
}

namespace {

void writeBackWhenDirty(IniFile& document) {
    if (document.dirty == 0 || iniSave(document)) return;
    const char* why = document.unread != 0 ? ": it could not be read when it was opened" : "";
    appendErrorLog(("ini: cannot save " + std::string(document.fileName.buf) + why + "\n").c_str());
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
