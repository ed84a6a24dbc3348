// File-system commands over the platform file service and the file reader.
#include "storage/file_commands.h"

#include "platform/files.h"
#include "runtime/runtime_errors.h"
#include "runtime/string_functions.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "storage/packed_archive.h"

#include <cstdio>
#include <string>

namespace tdl {

namespace {

// Bytes moved per read and write while copying.
constexpr int64_t COPY_BLOCK_SIZE = 4096;

// Copies size bytes from source to destination; false on a short read or write.
bool copyBlocks(FileReader& source, FileReader& destination, int64_t size) {
    // The block sits on the stack, and each pass moves the smaller of what remains and 4096 bytes.
    // A size of 3*4096+17 gives three full blocks and then one of 17; a size of 0 skips the loop
    // and returns true.
    uint8_t block[COPY_BLOCK_SIZE];
    for (int64_t done = 0; done < size;) {
        const int64_t n = size - done < COPY_BLOCK_SIZE ? size - done : COPY_BLOCK_SIZE;
        int64_t got = 0;
        // A read that returns fewer bytes than asked also stops the copy, so bytes left over from
        // an earlier pass are never written out.
        if (!fileReaderRead(source, block, n, &got) || got != n) return false;
        if (!writeToFile(destination.file, block, n)) return false;
        done += n;
    }
    return true;
}

} // namespace

int32_t fileExists(const char* name) {
    // A memory-file name counts as existing before any disk lookup, whether or not its block is
    // still live.
    if (isMemoryFileName(name)) return 1;
    return isExistingFile(name) ? 1 : 0;
}

int32_t directoryExists(const char* path) {
    return isExistingFolder(path) ? 1 : 0;
}

int32_t deleteFileOrDirectory(const char* path) {
    return removePathIgnoringCase(path) ? 1 : 0;
}

int32_t makeDirectory(const char* path) {
    return makeFolder(path) ? 1 : 0;
}

int32_t convertBackslashesToSlashes(char* text) {
    if (text == nullptr) return 0;
    int32_t n = 0;
    for (; text[n] != 0; ++n)
        if (text[n] == '\\') text[n] = '/';
    return n;
}

StringValue currentDirectoryPath() {
    std::string folder;
    if (!currentFolder(folder)) return StringValue();
    for (char& c : folder)
        if (c == '\\') c = '/';
    // A slash is added only when the last character is not one already, so the root "/" stays "/".
    // An empty string that was still read becomes "/".
    if (folder.empty() || folder.back() != '/') folder += '/';
    return StringValue(folder.c_str());
}

int32_t changeDirectory(StringValue& path) {
    lastErrorCode = 0;
    // The replaced text is assigned back to path before the folder change is tried, so the caller
    // sees backslashes even when the change fails.
    path = stringReplaceAll(path, StringValue("/"), StringValue("\\"));
    if (setCurrentFolder(path.buf)) return 1;
    raiseRuntimeError(ERR_NO_SUCH_FILE);
    return 0;
}

void copyFileCommand(const StringValue& source, const char* destination) {
    lastErrorCode = 0;
    // The copy lets the archive lookup work on a string of its own rather than on the caller's
    // const source.
    StringValue resolved = source;
    // A 0 result returns without raising, so lastErrorCode stays at the 0 set above.
    if (resolvePackedPath(resolved) == 0) return;
    FileReader from{};
    if (!fileReaderOpen(from, resolved.buf)) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return;
    }
    FileReader to{};
    if (!openForCreate(to, destination)) {
        // The source is closed before raising, so it does not stay open when the destination
        // cannot be created.
        fileReaderClose(from);
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return;
    }
    const bool copied = copyBlocks(from, to, fileReaderSize(from));
    fileReaderClose(from);
    fileReaderClose(to);
    // Both readers are closed before a partial destination is removed, and no error is raised in
    // that case.
    if (!copied) removePathIgnoringCase(destination);
}

int64_t fileSizeCommand(const char* name) {
    lastErrorCode = 0;
    FileReader reader{};
    // A null or empty name is refused before fileReaderOpen sees it, and it gives the same error 3
    // as a name that cannot be opened.
    if (name == nullptr || name[0] == 0 || !fileReaderOpen(reader, name)) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return 0;
    }
    // The size is read while the reader is still open, then the reader is closed.
    const int64_t size = fileReaderSize(reader);
    fileReaderClose(reader);
    return size;
}

StringValue getFileTimeText(const char* name) {
    lastErrorCode = 0;
    int64_t seconds = 0;
    LocalTime local{};
    // The time is held as 32-bit unsigned seconds since 1970, where 0 means "no time".
    if (isMemoryFileName(name) || !fileLastWriteTime(name, seconds) || seconds <= 0 ||
        seconds > int64_t{UINT32_MAX} || !toLocalTime(seconds, local)) {
        raiseRuntimeError(ERR_NO_SUCH_FILE);
        return StringValue();
    }
    char text[64];
    // Each %.Nd pads with zeros to N digits, so year 7 prints as 0007 and month 3 prints as 03.
    // The test shows that local.month counts from 1.
    std::snprintf(text, sizeof text, "%.4d-%.2d-%.2d %.2d:%.2d:%.2d", local.year, local.month,
                  local.day, local.hour, local.minute, local.second);
    return StringValue(text);
}

} // namespace tdl
