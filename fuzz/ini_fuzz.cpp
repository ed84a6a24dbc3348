// Fuzz target for the INI parser over a memory block: every pair it keeps has a key without
// blanks, '=' or line ends and a value without line ends, zero bytes or trailing control
// bytes (empty when only control bytes followed the '='); a changed document written back
// and read again gives the same sections less the pairs of empty value, which are written
// as "key=" and so read back as no pair (when no section named empty follows another, which
// a "[]" header cannot give back).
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

// b is a read back: a's sections and pairs in order, without the pairs of empty value and
// the sections left without pairs.
bool sameDocumentReadBack(const tdl::IniFile& a, const tdl::IniFile& b) {
    uint32_t t = 0;
    for (uint32_t s = 0; s < a.sections.count; ++s) {
        const tdl::IniSection& x = a.sections[s];
        uint32_t kept = 0;
        for (uint32_t i = 0; i < x.pairs.count; ++i)
            kept += x.pairs[i].value.length > 0 ? 1 : 0;
        if (kept == 0) continue;
        if (t == b.sections.count) return false;
        const tdl::IniSection& y = b.sections[t++];
        if (!sameText(x.name, y.name) || y.pairs.count != kept) return false;
        uint32_t j = 0;
        for (uint32_t i = 0; i < x.pairs.count; ++i) {
            if (x.pairs[i].value.length == 0) continue;
            if (!sameText(x.pairs[i].key, y.pairs[j].key) ||
                !sameText(x.pairs[i].value, y.pairs[j].value))
                return false;
            ++j;
        }
    }
    return t == b.sections.count;
}

void checkPair(const tdl::IniPair& pair) {
    if (std::strpbrk(pair.key.buf, " \t\r\n=") != nullptr) std::abort();
    const tdl::StringValue& value = pair.value;
    if (static_cast<int32_t>(std::strlen(value.buf)) != value.length) std::abort();
    if (std::strpbrk(value.buf, "\n") != nullptr) std::abort();
    if (value.length > 0 && static_cast<unsigned char>(value.buf[value.length - 1]) < 32)
        std::abort();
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
    if (!sameDocumentReadBack(document, again)) std::abort();
    return 0;
}
