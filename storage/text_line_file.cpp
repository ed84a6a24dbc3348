// The numbered text-line file: loading a file into numbered slots, reading and setting
// lines, and the write-back (through a temporary file renamed over the old one) when another
// file is named or the run ends.
#include "storage/text_line_file.h"

#include "platform/files.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "runtime/number_text.h"
#include "runtime/numeric_helpers.h"
#include "runtime/runtime_errors.h"
#include "storage/packed_archive.h"

#include <cstdlib>
#include <cstring>
#include <vector>

namespace tdl {

TextLineFile textLineFile;

namespace {

bool exitHandlerRegistered = false;

void registerExitHandlerOnce() {
    if (exitHandlerRegistered) return;
    exitHandlerRegistered = true;
    std::atexit(flushTextLineFileAtExit);
}

// Copies at most size - 1 bytes of the C string and terminates; the rest is cut.
void boundedCopy(char* destination, const char* source, size_t size) {
    const size_t n = strnlen(source, size - 1);
    std::memcpy(destination, source, n);
    destination[n] = '\0';
}

// The name with '/' separators, made absolute against the current folder now.
std::string absoluteWritePath(const char* name) {
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path[0] == '/') return path;
    std::string folder;
    if (!currentFolder(folder)) return path;
    if (folder.empty() || folder.back() != '/') folder += '/';
    return folder + path;
}

// The held lines in the file format: each slot and CR LF, then the unread tail. A file that
// exists but was not read is left as it is, and the log says why its changes are lost.
bool writeBack(const TextLineFile& file) {
    if (file.writePath.empty()) return false;
    if (file.unread != 0) {
        appendErrorLog(("text lines: cannot save " + file.writePath +
                        ": it could not be read when it was opened\n")
                           .c_str());
        return false;
    }
    std::string bytes;
    for (int32_t slot = 0; slot <= file.highestLine; ++slot) {
        if (!file.lineRest[slot].empty())
            bytes += file.lineRest[slot];
        else
            bytes += file.lines[slot];
        bytes += "\r\n";
    }
    bytes += file.tail;
    return replaceFileContents(file.writePath.c_str(), bytes.data(),
                               static_cast<int64_t>(bytes.size()));
}

void clear(TextLineFile& file) {
    std::memset(file.lines, 0, sizeof file.lines);
    for (std::string& rest : file.lineRest)
        rest.clear();
    file.tail.clear();
    file.writePath.clear();
    file.fileName[0] = '\0';
    file.highestLine = 0;
    file.dirty = 0;
    file.unread = 0;
}

// Splits the file's bytes into slots. A line ends at LF (a CR right before it dropped) or at
// the end of the data. A line the slot cannot hold exactly (1024 bytes or more, or a zero
// byte inside) keeps its whole text in lineRest for the write-back.
void splitLines(TextLineFile& file, const std::vector<char>& bytes) {
    size_t at = 0;
    int32_t slot = 0;
    while (at < bytes.size() && slot < TEXT_LINE_COUNT) {
        size_t end = at;
        while (end < bytes.size() && bytes[end] != '\n')
            ++end;
        size_t textEnd = end;
        if (end < bytes.size() && textEnd > at && bytes[textEnd - 1] == '\r') --textEnd;
        const size_t length = textEnd - at;
        const size_t kept = length < TEXT_LINE_SIZE - 1 ? length : TEXT_LINE_SIZE - 1;
        std::memcpy(file.lines[slot], bytes.data() + at, kept);
        file.lines[slot][kept] = '\0';
        if (length > kept || std::strlen(file.lines[slot]) != kept)
            file.lineRest[slot].assign(bytes.data() + at, length);
        file.highestLine = slot;
        ++slot;
        at = end < bytes.size() ? end + 1 : end;
    }
    if (at < bytes.size()) file.tail.assign(bytes.data() + at, bytes.size() - at);
}

// Reads every byte the reader holds; false on a failed read.
bool readAll(FileReader& reader, std::vector<char>& bytes) {
    const int64_t size = fileReaderSize(reader);
    if (size <= 0) return true;
    bytes.resize(static_cast<size_t>(size));
    int64_t copied = 0;
    if (!fileReaderRead(reader, bytes.data(), size, &copied)) return false;
    bytes.resize(static_cast<size_t>(copied < size ? copied : size));
    return true;
}

} // namespace

int32_t loadTextLineFile(TextLineFile& file, const char* name) {
    clearLastError();
    if (name != nullptr && file.fileName[0] != '\0' && std::strcmp(name, file.fileName) == 0)
        return 0;
    // A failed write-back loses the changes; the old file stays as it was.
    if (file.fileName[0] != '\0' && file.dirty != 0) writeBack(file);
    clear(file);
    if (name == nullptr) return 0;
    if (name[0] == '\0' || std::strlen(name) > TEXT_LINE_NAME_SIZE - 1) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return ERR_NO_SUCH_FILE;
    }
    boundedCopy(file.fileName, name, sizeof file.fileName);
    if (!isMemoryFileName(name)) file.writePath = absoluteWritePath(name);
    FileReader reader{};
    if (!fileReaderOpen(reader, name)) {
        if (!file.writePath.empty() && isExistingFile(name)) file.unread = 1;
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return ERR_NO_SUCH_FILE;
    }
    std::vector<char> bytes;
    const bool read = readAll(reader, bytes);
    fileReaderClose(reader);
    if (read)
        splitLines(file, bytes);
    else if (!file.writePath.empty())
        file.unread = 1;
    return 0;
}

int32_t readTextFileLine(const char* name, int32_t line, StringValue& text) {
    clearLastError();
    if (line < 0 || line >= TEXT_LINE_COUNT) {
        text = "NO_DATA";
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return ERR_OUT_OF_MEMORY;
    }
    registerExitHandlerOnce();
    const int32_t loaded = loadTextLineFile(textLineFile, name);
    if (loaded != 0) {
        text = "NO_FILE";
        return loaded;
    }
    const char* slot = textLineFile.lines[line];
    size_t length = std::strlen(slot);
    while (length > 0 && static_cast<unsigned char>(slot[length - 1]) < 32)
        --length;
    if (length == 0) {
        text = "NO_DATA";
        return 0;
    }
    text = std::string(slot, length).c_str();
    return 0;
}

namespace {

// The archive lookup of the read commands: false when the name is neither a file nor an
// archive entry (the command then does nothing).
bool readResolved(const StringValue& name, double line, StringValue& text) {
    StringValue resolved(name);
    if (resolvePackedPath(resolved) == 0) return false;
    readTextFileLine(resolved.buf, truncToInt32(line), text);
    return true;
}

} // namespace

void readTextLineString(const StringValue& name, double line, StringValue& out) {
    StringValue text;
    if (readResolved(name, line, text)) out = text;
}

void readTextLineInt(const StringValue& name, double line, int32_t& out) {
    StringValue text;
    if (readResolved(name, line, text)) out = cStringToInt(text.buf);
}

void readTextLineFloat(const StringValue& name, double line, double& out) {
    StringValue text;
    if (readResolved(name, line, text)) out = cStringToDouble(text.buf);
}

int32_t writeTextFileLine(const char* name, int32_t line, const char* text) {
    clearLastError();
    if (line < 0 || line >= TEXT_LINE_COUNT) {
        raiseRuntimeError(ERR_OUT_OF_MEMORY);
        return ERR_OUT_OF_MEMORY;
    }
    registerExitHandlerOnce();
    // A file that cannot be read is held empty (error 3 stays recorded) and created later;
    // a name that cannot be held at all takes nothing.
    loadTextLineFile(textLineFile, name);
    if (textLineFile.fileName[0] == '\0') return ERR_NO_SUCH_FILE;
    boundedCopy(textLineFile.lines[line], text != nullptr ? text : "", TEXT_LINE_SIZE);
    textLineFile.lineRest[line].clear();
    if (line > textLineFile.highestLine) textLineFile.highestLine = line;
    textLineFile.dirty = 1;
    return 0;
}

void writeTextLineString(const StringValue& name, double line, const StringValue& text) {
    writeTextFileLine(name.buf, truncToInt32(line), text.buf);
}

void writeTextLineNumber(const StringValue& name, double line, double value) {
    char text[DOUBLE_TEXT_SIZE];
    doubleToText(value, text);
    writeTextFileLine(name.buf, truncToInt32(line), text);
}

void flushTextLineFileAtExit() {
    loadTextLineFile(textLineFile, nullptr);
}

} // namespace tdl
