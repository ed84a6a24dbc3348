// IniFile: parsing an INI text line by line into sections, lookups and changes, and the
// write-back as "[name]" and "key=value" lines ended by CR LF.
#include "storage/ini_document.h"

#include "platform/files.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "storage/packed_archive.h"

#include <cstring>
#include <string>
#include <utility>

namespace tdl {

namespace {

// Hands from's storage and growth parameters to to (whose storage is freed first).
void takePairs(GrowArray<IniPair>& to, GrowArray<IniPair>& from) {
    to.release();
    to.data = from.data;
    to.count = from.count;
    to.capacity = from.capacity;
    to.growthStep = from.growthStep;
    to.minimumCapacity = from.minimumCapacity;
    from.data = nullptr;
    from.count = 0;
    from.capacity = 0;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

// The separators the parser skips between parts of a line.
bool isLineBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n';
}

// Where a name or key ends.
bool isNameStop(char c) {
    return c == 0 || c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '=';
}

const char* skipBlanks(const char* p) {
    while (isLineBlank(*p))
        ++p;
    return p;
}

const char* nameEnd(const char* p) {
    while (!isNameStop(*p))
        ++p;
    return p;
}

StringValue textOf(const char* begin, const char* end) {
    StringValue text;
    const auto n = static_cast<int32_t>(end - begin);
    if (n > 0) {
        char* buffer = stringReserveBuffer(text, n);
        std::memcpy(buffer, begin, static_cast<size_t>(n));
        buffer[n] = 0;
        text.length = n;
    }
    return text;
}

// The parser's state: the current section name and the pairs read since the last header.
struct IniParser {
    IniFile& document;
    StringValue currentName;
    IniSection pending;

    explicit IniParser(IniFile& target) : document(target) {
        pending.pairs.growthStep = INI_PENDING_PAIRS_STEP;
        pending.pairs.minimumCapacity = INI_PENDING_PAIRS_MINIMUM;
    }

    // Appends a section of the current name holding the pending pairs, if there are any.
    // The section reserves exactly its own pairs (a long section early in the file makes no
    // later one reserve its size) and keeps the pending pairs' growth parameters; the pairs
    // are moved, and the pending storage stays for the next section. Both arrays grow by
    // doubling, so loading takes time in step with the file. A section that cannot be
    // stored (memory running out) is dropped.
    void flushPending() {
        GrowArray<IniPair>& pairs = pending.pairs;
        if (pairs.count == 0) return;
        GrowArray<IniSection>& sections = document.sections;
        if (sections.reserveDoubling(sections.count + 1)) {
            IniSection& added = sections[sections.count];
            added.pairs.growthStep = pairs.growthStep;
            added.pairs.minimumCapacity = pairs.minimumCapacity;
            if (added.pairs.reserveExactly(pairs.count)) {
                added.name = currentName;
                for (uint32_t i = 0; i < pairs.count; ++i)
                    added.pairs[i] = std::move(pairs[i]);
                added.pairs.count = pairs.count;
                ++sections.count;
            }
        }
        clearStringPairArray(pairs, false);
    }

    void parseHeader(const char* p) {
        flushPending();
        const char* start = skipBlanks(p + 1);
        const char* end = nameEnd(start);
        if (end > start && end[-1] == ']') --end;
        if (end > start) currentName = textOf(start, end);
    }

    void parseKeyLine(const char* p) {
        const char* keyEnd = nameEnd(p);
        if (*keyEnd == 0) return;
        const char* q = keyEnd;
        if (*q != '=') {
            q = skipBlanks(q);
            if (*q != '=') return;
        }
        q = skipBlanks(q + 1);
        if (*q == 0) return;
        const char* valueEnd = q + std::strlen(q);
        while (valueEnd > q && static_cast<unsigned char>(valueEnd[-1]) < 32)
            --valueEnd;
        if (valueEnd == q) return; // nothing but control bytes: no value
        GrowArray<IniPair>& pairs = pending.pairs;
        if (!pairs.reserveDoubling(pairs.count + 1)) return;
        IniPair& pair = pairs[pairs.count++];
        pair.key = textOf(p, keyEnd);
        pair.value = textOf(q, valueEnd);
    }

    void parseLine(const char* line) {
        const char* p = skipBlanks(line);
        if (*p == ';') return;
        if (*p == '[')
            parseHeader(p);
        else
            parseKeyLine(p);
    }
};

// Reads one whole line into line: the reader hands out at most FILE_READER_LINE_SIZE - 1
// bytes per call, so a piece that filled the buffer without reaching the line's end is
// followed by the rest. Text after a zero byte is not kept. False at the end of the data.
bool readWholeLine(FileReader& reader, std::string& line) {
    constexpr int32_t pieceRoom = FILE_READER_LINE_SIZE - 1;
    char piece[FILE_READER_LINE_SIZE];
    line.clear();
    bool any = false;
    bool zeroSeen = false;
    for (;;) {
        const int64_t before = reader.position;
        if (!fileReaderReadLine(reader, piece, FILE_READER_LINE_SIZE)) return any;
        any = true;
        const size_t n = std::strlen(piece);
        if (!zeroSeen) line.append(piece, n);
        // A cut piece moved the position by exactly the bytes it stored, all of them; a
        // line ended by an LF moved it one further.
        const bool cut = reader.position - before == pieceRoom && piece[pieceRoom - 1] != 0;
        if (!cut) return true;
        if (n < static_cast<size_t>(pieceRoom)) zeroSeen = true;
    }
}

void appendText(std::string& out, const StringValue& text) {
    out.append(text.buf, std::strlen(text.buf));
}

} // namespace

IniSection::IniSection(IniSection&& other) noexcept : name(std::move(other.name)) {
    takePairs(pairs, other.pairs);
}

IniSection& IniSection::operator=(IniSection&& other) noexcept {
    if (this != &other) {
        name = std::move(other.name);
        takePairs(pairs, other.pairs);
    }
    return *this;
}

bool iniNamesEqual(const char* a, const char* b) {
    if (a == nullptr) a = "";
    if (b == nullptr) b = "";
    for (; *a != 0 && *b != 0; ++a, ++b)
        if (lowerAscii(*a) != lowerAscii(*b)) return false;
    return *a == *b;
}

int32_t reserveStringPairArray(GrowArray<IniPair>& pairs, uint32_t count) {
    return pairs.reserve(count) ? 1 : 0;
}

void clearStringPairArray(GrowArray<IniPair>& pairs, bool freeStorage) {
    for (uint32_t i = 0; i < pairs.count; ++i)
        pairs[i] = IniPair{};
    pairs.count = 0;
    if (freeStorage) pairs.release();
}

bool iniSectionAssign(IniSection& destination, const IniSection& source) {
    if (&destination == &source) return true;
    destination.name = source.name;
    clearStringPairArray(destination.pairs, true);
    destination.pairs.growthStep = source.pairs.growthStep;
    destination.pairs.minimumCapacity = source.pairs.minimumCapacity;
    if (!reserveStringPairArray(destination.pairs, source.pairs.capacity)) return false;
    for (uint32_t i = 0; i < source.pairs.count; ++i)
        destination.pairs[i] = source.pairs[i];
    destination.pairs.count = source.pairs.count;
    return true;
}

void iniClear(IniFile& document) {
    document.dirty = 0;
    document.unread = 0;
    document.fileName = StringValue();
    document.sections.release();
}

void iniLoad(IniFile& document, const StringValue& name) {
    iniClear(document);
    StringValue resolved(name);
    resolvePackedPath(resolved); // on 0 the name keeps its text
    document.sections.growthStep = INI_LOADED_SECTIONS_STEP;
    document.sections.minimumCapacity = INI_LOADED_SECTIONS_MINIMUM;
    document.fileName = resolved;

    FileReader reader{};
    if (!fileReaderOpen(reader, resolved.buf)) {
        if (isExistingFile(resolved.buf)) document.unread = 1;
        return;
    }
    IniParser parser(document);
    std::string line;
    while (readWholeLine(reader, line))
        parser.parseLine(line.c_str());
    parser.flushPending();
    // The lines end at the file's end (the position then stands at or past the size seen at
    // the open); a file whose lines stopped short of it was not read whole.
    if (reader.file && reader.position < reader.size) document.unread = 1;
    fileReaderClose(reader);
}

bool iniSave(IniFile& document) {
    if (document.dirty == 0 || document.fileName.buf[0] == 0) return true;
    if (isMemoryFileName(document.fileName.buf)) return true;
    if (document.unread != 0) return false;

    std::string out;
    for (uint32_t s = 0; s < document.sections.count; ++s) {
        const IniSection& section = document.sections[s];
        out += '[';
        appendText(out, section.name);
        out += "]\r\n";
        for (uint32_t i = 0; i < section.pairs.count; ++i) {
            appendText(out, section.pairs[i].key);
            out += '=';
            appendText(out, section.pairs[i].value);
            out += "\r\n";
        }
    }

    // The old file stays until the whole new text is on the disk.
    FileReader record{};
    if (!openForReplacement(record, document.fileName.buf)) return false;
    if (!writeToFile(record.file, out.data(), static_cast<int64_t>(out.size()))) {
        fileReaderClose(record);
        return false;
    }
    return commitReplacement(record);
}

const IniSection* iniFindSection(const IniFile& document, const char* name) {
    for (uint32_t s = 0; s < document.sections.count; ++s)
        if (iniNamesEqual(document.sections[s].name.buf, name)) return &document.sections[s];
    return nullptr;
}

StringValue iniGetValue(const IniFile& document, const char* section, const char* key,
                        const StringValue& defaultValue) {
    const IniSection* found = iniFindSection(document, section);
    if (found != nullptr)
        for (uint32_t i = 0; i < found->pairs.count; ++i)
            if (iniNamesEqual(found->pairs[i].key.buf, key)) return found->pairs[i].value;
    return defaultValue;
}

StringValue iniGetValue(const IniFile& document, const StringValue& section, const StringValue& key,
                        const StringValue& defaultValue) {
    return iniGetValue(document, section.buf, key.buf, defaultValue);
}

bool iniPutValue(IniFile& document, const char* section, const StringValue& key,
                 const StringValue& value) {
    GrowArray<IniSection>& sections = document.sections;
    auto* found = const_cast<IniSection*>(iniFindSection(document, section));

    if (key.buf[0] == 0) {
        if (found == nullptr) return true;
        IniSection& last = sections[sections.count - 1];
        if (found != &last) *found = std::move(last);
        last = IniSection();
        --sections.count;
        document.dirty = 1;
        return true;
    }

    if (found == nullptr) {
        if (!sections.reserve(sections.count + 1)) return false;
        found = &sections[sections.count++];
        *found = IniSection();
        found->name = section;
    }

    GrowArray<IniPair>& pairs = found->pairs;
    const bool removing = value.buf[0] == 0;
    for (uint32_t i = 0; i < pairs.count; ++i) {
        if (!iniNamesEqual(pairs[i].key.buf, key.buf)) continue;
        if (removing) {
            IniPair& last = pairs[pairs.count - 1];
            if (&pairs[i] != &last) pairs[i] = std::move(last);
            last = IniPair{};
            --pairs.count;
        } else {
            pairs[i].value = value;
        }
        document.dirty = 1;
        return true;
    }
    if (removing) return true;
    if (!reserveStringPairArray(pairs, pairs.count + 1)) return false;
    IniPair& pair = pairs[pairs.count++];
    pair.key = key;
    pair.value = value;
    document.dirty = 1;
    return true;
}

} // namespace tdl
