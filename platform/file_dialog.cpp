// File dialogs through zenity or kdialog (see the header).
#include "platform/file_dialog.h"

#include "platform/process.h"
#include "platform/window.h"
#include "platform/windows_1252.h"

#include <unistd.h>

#include <cerrno>

namespace tdl {

namespace {

// The folder as the dialogs take it: the file system's own bytes, ending with '/'.
std::string folderArgument(const std::string& folder) {
    std::string out = folder;
    if (out.empty() || out.back() != '/') out += '/';
    return out;
}

// Windows separates the patterns of one type with ';'.
std::vector<std::string> splitPatterns(const std::string& list) {
    std::vector<std::string> out;
    std::string current;
    for (char c : list) {
        if (c == ';') {
            if (!current.empty()) out.push_back(current);
            current.clear();
        } else if (c != ' ') {
            current.push_back(c);
        }
    }
    if (!current.empty()) out.push_back(current);
    return out;
}

// Windows matches names without regard to case; the desktop's dialogs do not.
std::string caseBlind(const std::string& pattern) {
    if (pattern == "*.*") return "*";
    std::string out;
    for (unsigned char c : pattern) {
        const unsigned char lower = c >= 'A' && c <= 'Z' ? static_cast<unsigned char>(c + 32) : c;
        if (lower >= 'a' && lower <= 'z') {
            out += '[';
            out += static_cast<char>(lower);
            out += static_cast<char>(lower - 32);
            out += ']';
        } else {
            out += static_cast<char>(c);
        }
    }
    return out;
}

std::string joinedPatterns(const FileDialogFilter& filter) {
    std::string out;
    for (const std::string& p : splitPatterns(filter.patterns)) {
        if (!out.empty()) out += ' ';
        out += caseBlind(p);
    }
    return out.empty() ? "*" : out;
}

std::vector<std::string> zenityArguments(bool open, const std::vector<FileDialogFilter>& filters,
                                         const std::string& folder) {
    std::vector<std::string> argv = {"zenity", "--file-selection"};
    if (!open) {
        argv.push_back("--save");
        argv.push_back("--confirm-overwrite");
    }
    argv.push_back("--filename=" + folderArgument(folder));
    for (const FileDialogFilter& f : filters)
        argv.push_back(zenityFilterArgument(f));
    return argv;
}

// kdialog takes one filter text: "PATTERNS|DESCRIPTION" lines.
std::vector<std::string> kdialogArguments(bool open, const std::vector<FileDialogFilter>& filters,
                                          const std::string& folder) {
    std::string filter;
    for (const FileDialogFilter& f : filters) {
        if (!filter.empty()) filter += '\n';
        filter += joinedPatterns(f) + "|" + windows1252ToUtf8(f.description.c_str());
    }
    return {"kdialog", open ? "--getopenfilename" : "--getsavefilename", folderArgument(folder),
            filter};
}

// Runs the dialog program; false when it could not be started. Otherwise answered says
// whether it ended normally with exit code 0, and output holds what it printed (reading stops
// past the longest accepted answer; the rest is drained so the program can end).
bool runDialogProgram(const std::vector<std::string>& argv, bool& answered, std::string& output) {
    int fd = -1;
    const ProcessId child = startProcessReadingOutput(argv, fd);
    if (child == 0) return false;
    char buffer[4096];
    for (;;) {
        const ssize_t got = ::read(fd, buffer, sizeof buffer);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) break;
        if (output.size() <= FILE_DIALOG_PATH_LIMIT * 4 + 1)
            output.append(buffer, static_cast<size_t>(got));
    }
    ::close(fd);
    uint32_t code = 1;
    answered = waitForProcess(child, code) && code == 0;
    return true;
}

} // namespace

std::string zenityFilterArgument(const FileDialogFilter& filter) {
    return "--file-filter=" + windows1252ToUtf8(filter.description.c_str()) + " | " +
           joinedPatterns(filter);
}

bool runFileDialog(bool open, const std::vector<FileDialogFilter>& filters,
                   const std::string& folder, std::string& path) {
    path.clear();
    if (!desktopCanBeAsked()) return false;
    bool answered = false;
    std::string output;
    if (!runDialogProgram(zenityArguments(open, filters, folder), answered, output) &&
        !runDialogProgram(kdialogArguments(open, filters, folder), answered, output))
        return false;
    if (!answered) return false;
    // One path and a line end.
    while (!output.empty() && (output.back() == '\n' || output.back() == '\r'))
        output.pop_back();
    if (output.empty() || output.find('\n') != std::string::npos ||
        output.find('\0') != std::string::npos)
        return false;
    // The name's own bytes, as the file system holds them (the engine's file calls take
    // those unchanged).
    if (output.size() > FILE_DIALOG_PATH_LIMIT) return false;
    path = output;
    return true;
}

} // namespace tdl
