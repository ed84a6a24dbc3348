// Appending to the diagnostic log: the file is opened and closed for every text, so each
// line reaches the disk even when the program ends abruptly.
#include "runtime/error_log.h"

#include "platform/files.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

#include <cstring>

namespace tdl {

std::string errorLogPath() {
    std::string folder = temporaryFolderPath();
    if (folder.empty()) return folder;
    for (char& c : folder)
        if (c == '\\') c = '/';
    if (folder.back() != '/') folder += '/';
    return folder + ERROR_LOG_FILE_NAME;
}

void appendErrorLog(const char* text) {
    if (text == nullptr) text = "NULL";
    std::string path = errorLogPath();
    if (path.empty()) return;
    for (int attempt = 0; attempt < ERROR_LOG_OPEN_ATTEMPTS; ++attempt) {
        // The log is never written into memory.
        if (isMemoryFileName(path.c_str())) continue;
        FileReader log{};
        if (!openForAppend(log, path.c_str(), false)) continue;
        size_t length = std::strlen(text);
        if (length > 0) writeToFile(log.file, text, static_cast<int64_t>(length));
        fileReaderClose(log);
        return;
    }
}

} // namespace tdl
