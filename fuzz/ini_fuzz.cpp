// Fuzz target for the INI parser over a memory block: every pair it keeps has a key without
// blanks, '=' or line ends and a non-empty value without line ends, zero bytes or trailing
// control bytes; a changed document written back and read again gives the same sections
// (when no section named empty follows another, which a "[]" header cannot give back).
#include "storage/ini_document.h"
#include "runtime/memory_files.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>

namespace {

bool sameText(const tdl::StringValue& a, const tdl::StringValue& b) {
    return std::strcmp(a.buf, b.buf) == 0;
}

bool sameDocument(const tdl::IniFile& a, const tdl::IniFile& b) {
    if (a.sections.count != b.sections.count) return false;
    for (uint32_t s = 0; s < a.sections.count; ++s) {
        const tdl::IniSection& x = a.sections[s];
        const tdl::IniSection& y = b.sections[s];
        if (!sameText(x.name, y.name) || x.pairs.count != y.pairs.count) return false;
        for (uint32_t i = 0; i < x.pairs.count; ++i)
            if (!sameText(x.pairs[i].key, y.pairs[i].key) ||
                !sameText(x.pairs[i].value, y.pairs[i].value))
                return false;
    }
    return true;
}

void checkPair(const tdl::IniPair& pair) {
    if (std::strpbrk(pair.key.buf, " \t\r\n=") != nullptr) std::abort();
    const tdl::StringValue& value = pair.value;
    if (value.length == 0 || static_cast<int32_t>(std::strlen(value.buf)) != value.length)
        std::abort();
    if (std::strpbrk(value.buf, "\n") != nullptr) std::abort();
    if (static_cast<unsigned char>(value.buf[value.length - 1]) < 32) std::abort();
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    tdl::registerMemoryBlock(data, size);
    char name[tdl::MEMORY_FILE_NAME_CAPACITY];
    tdl::IniFile document;
    if (tdl::makeMemoryFileName(name, sizeof name, data, size))
        tdl::iniLoad(document, tdl::StringValue(name));
    tdl::releaseMemoryBlock(data);

    bool emptyNameLater = false;
    for (uint32_t s = 0; s < document.sections.count; ++s) {
        const tdl::IniSection& section = document.sections[s];
        if (section.pairs.count == 0) std::abort();
        if (section.name.buf[0] == 0 && s > 0) emptyNameLater = true;
        for (uint32_t i = 0; i < section.pairs.count; ++i)
            checkPair(section.pairs[i]);
    }
    if (emptyNameLater) return 0;

    // Written to a file in the working folder and read back.
    document.fileName = "ini_fuzz_round_trip.ini";
    document.dirty = 1;
    if (!tdl::iniSave(document)) std::abort();
    tdl::IniFile again;
    tdl::iniLoad(again, document.fileName);
    if (!sameDocument(document, again)) std::abort();
    return 0;
}
