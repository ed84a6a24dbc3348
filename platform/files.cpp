// File service over POSIX: Windows-style paths made into system paths (separators, length,
// ASCII-case fallback), opens that share with readers only through flock, creation modes
// by the file's real location, and whole reads and writes.
#include "platform/files.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <climits>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <mutex>
#include <unordered_map>

namespace tdl {

namespace {

int descriptorOf(PlatformFile file) {
    return file.descriptorPlusOne - 1;
}

PlatformFile fileFromDescriptor(int fd) {
    PlatformFile file;
    file.descriptorPlusOne = fd + 1;
    return file;
}

// The engine path as a system path: '\' turned into '/'; false for empty or too long paths.
bool toSystemPath(const char* path, std::string& out) {
    if (path == nullptr || path[0] == 0) return false;
    size_t n = std::strlen(path);
    if (n > static_cast<size_t>(MAX_PATH_LENGTH)) return false;
    out.assign(path, n);
    for (char& c : out)
        if (c == '\\') c = '/';
    return true;
}

char lowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<char>(c + 32) : c;
}

bool equalsIgnoringAsciiCase(const char* a, const std::string& b) {
    size_t i = 0;
    for (; a[i] != 0 && i < b.size(); ++i)
        if (lowerAscii(a[i]) != lowerAscii(b[i])) return false;
    return a[i] == 0 && i == b.size();
}

bool nameExists(const std::string& path) {
    struct stat st;
    return lstat(path.c_str(), &st) == 0;
}

// The entry of folder (empty: the working folder) whose name equals name without regard to
// ASCII case; among several, the lowest-sorting one, so the choice does not depend on the
// order in which the system lists the folder.
bool findEntryIgnoringCase(const std::string& folder, const std::string& name, std::string& found) {
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (dir == nullptr) return false;
    bool any = false;
    while (dirent* entry = readdir(dir)) {
        if (!equalsIgnoringAsciiCase(entry->d_name, name)) continue;
        if (!any || std::strcmp(entry->d_name, found.c_str()) < 0) found = entry->d_name;
        any = true;
    }
    closedir(dir);
    return any;
}

// The path with each component that does not exist as written replaced by an existing name
// that differs from it only in ASCII case. With lastMayBeMissing a final component that
// matches nothing is kept as written (a file about to be created).
bool resolveIgnoringCase(const std::string& path, bool lastMayBeMissing, std::string& out) {
    if (nameExists(path)) {
        out = path;
        return true;
    }
    std::string result;
    size_t i = 0;
    if (path[0] == '/') {
        result = "/";
        i = 1;
    }
    while (i < path.size()) {
        size_t end = path.find('/', i);
        if (end == std::string::npos) end = path.size();
        std::string component = path.substr(i, end - i);
        if (!component.empty()) {
            bool last = path.find_first_not_of('/', end) == std::string::npos;
            std::string candidate = result + component;
            std::string found;
            if (component == "." || component == ".." || nameExists(candidate)) {
                result = candidate;
            } else if (findEntryIgnoringCase(result, component, found)) {
                result += found;
            } else if (last && lastMayBeMissing) {
                result = candidate;
            } else {
                return false;
            }
        }
        if (end < path.size()) result += '/';
        i = end + 1;
    }
    out = result;
    return true;
}

// Takes the lock that stands for an open without sharing: shared (LOCK_SH) for a reading
// open, which other readers share, exclusive (LOCK_EX) for every other open, which no other
// open shares. Closes the descriptor when the file is held against the lock; held, when
// given, tells whether that was the cause of a failure.
PlatformFile lockOrClose(int fd, int lock, bool* held = nullptr) {
    int r;
    do
        r = flock(fd, lock | LOCK_NB);
    while (r != 0 && errno == EINTR);
    if (r != 0) {
        if (held != nullptr) *held = errno == EWOULDBLOCK;
        close(fd);
        return PlatformFile{};
    }
    return fileFromDescriptor(fd);
}

// The real location of an existing folder (links, "." and ".." resolved) with a closing '/'.
bool realFolder(const std::string& folder, std::string& out) {
    char real[PATH_MAX];
    if (realpath(folder.c_str(), real) == nullptr) return false;
    out = real;
    if (out.back() != '/') out += '/';
    return true;
}

// Whether the folder holding path (a system path) is the temporary folder or lies inside
// it, judged on where both really are, never on how the path is spelled: a relative path,
// a path through a link and one that leaves the folder through ".." are all placed right.
bool liesInTemporaryFolder(const std::string& path) {
    const size_t slash = path.rfind('/');
    const std::string parent = slash == std::string::npos ? "." : path.substr(0, slash + 1);
    std::string temp = temporaryFolderPath();
    for (char& c : temp)
        if (c == '\\') c = '/';
    std::string realParent, realTemp;
    return realFolder(parent, realParent) && realFolder(temp, realTemp) &&
           realParent.compare(0, realTemp.size(), realTemp) == 0;
}

// The permission bits a file created at path gets. A regular file already there, which the
// new one replaces, hands on its own bits (exact: set after the create, whatever the umask);
// a new file is 0644, or 0600 in the temporary folder (reduced by the umask, as any create).
struct CreationMode {
    mode_t bits;
    bool exact;
};

CreationMode newFileMode(const std::string& path) {
    return {static_cast<mode_t>(liesInTemporaryFolder(path) ? 0600 : 0644), false};
}

CreationMode creationModeAt(const std::string& path) {
    struct stat st;
    // The permission bits only: set-id and sticky bits are not handed on to new content.
    if (lstat(path.c_str(), &st) == 0 && S_ISREG(st.st_mode)) return {st.st_mode & 0777, true};
    return newFileMode(path);
}

// Gives a file just created its exact mode (a failure leaves the umask's narrower one).
void applyExactMode(int fd, const CreationMode& mode) {
    if (mode.exact) (void)fchmod(fd, mode.bits);
}

// Removes what a create replaces. A regular file that another open holds is left in place
// (false): on Linux unlinking it would succeed and the holder would keep a file no one else
// can reach, which is not what an open without sharing promises.
bool removeForCreate(const std::string& path) {
    struct stat st;
    if (lstat(path.c_str(), &st) != 0) return true;
    if (S_ISDIR(st.st_mode)) {
        rmdir(path.c_str());
        return true;
    }
    if (S_ISREG(st.st_mode)) {
        int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY);
        if (fd >= 0) {
            PlatformFile held = lockOrClose(fd, LOCK_EX);
            if (!held) return false;
            unlink(path.c_str());
            closeFile(held);
            return true;
        }
    }
    unlink(path.c_str());
    return true;
}

int openRetrying(const char* path, int flags, mode_t mode) {
    int fd;
    do
        fd = open(path, flags, mode);
    while (fd < 0 && errno == EINTR);
    return fd;
}

// The system path a create uses; a last component that matches nothing is kept as written.
bool resolveForCreate(const char* path, std::string& resolved) {
    std::string systemPath;
    return toSystemPath(path, systemPath) && resolveIgnoringCase(systemPath, true, resolved);
}

// Creates the file only when nothing, not even a link, is at the path.
PlatformFile createNew(const std::string& resolved, const CreationMode& mode) {
    int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
    int fd = openRetrying(resolved.c_str(), flags, mode.bits);
    if (fd < 0) return PlatformFile{};
    applyExactMode(fd, mode);
    return lockOrClose(fd, LOCK_EX);
}

} // namespace

PlatformFile openFileForReading(const char* path, bool* heldElsewhere) {
    if (heldElsewhere != nullptr) *heldElsewhere = false;
    std::string systemPath, resolved;
    if (!toSystemPath(path, systemPath) || !resolveIgnoringCase(systemPath, false, resolved))
        return PlatformFile{};
    // Without blocking: a FIFO with no writer would otherwise hold the open for ever. Only
    // a regular file is read; a folder, FIFO, socket or device is refused.
    int fd = openRetrying(resolved.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return PlatformFile{};
    struct stat st;
    const int flags = fcntl(fd, F_GETFL);
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode) || flags < 0 ||
        fcntl(fd, F_SETFL, flags & ~O_NONBLOCK) != 0) {
        close(fd);
        return PlatformFile{};
    }
    return lockOrClose(fd, LOCK_SH, heldElsewhere);
}

PlatformFile openFileForAppending(const char* path, bool followLinks) {
    std::string systemPath, resolved;
    if (!toSystemPath(path, systemPath) || !resolveIgnoringCase(systemPath, true, resolved))
        return PlatformFile{};
    int flags = O_WRONLY | O_CREAT | O_CLOEXEC | O_NOCTTY | (followLinks ? 0 : O_NOFOLLOW);
    // An existing file keeps its mode; only a missing one is created.
    int fd = openRetrying(resolved.c_str(), flags, newFileMode(resolved).bits);
    if (fd < 0) return PlatformFile{};
    PlatformFile file = lockOrClose(fd, LOCK_EX);
    if (file && lseek(fd, 0, SEEK_END) < 0) closeFile(file);
    return file;
}

PlatformFile createFileReplacing(const char* path) {
    std::string resolved;
    if (!resolveForCreate(path, resolved)) return PlatformFile{};
    const CreationMode mode = creationModeAt(resolved); // taken before the old file goes
    if (!removeForCreate(resolved)) return PlatformFile{};
    return createNew(resolved, mode);
}

PlatformFile createFileExclusive(const char* path) {
    std::string resolved;
    if (!resolveForCreate(path, resolved)) return PlatformFile{};
    return createNew(resolved, CreationMode{0600, false});
}

bool removeFileOrEmptyFolder(const char* path) {
    std::string systemPath;
    if (!toSystemPath(path, systemPath)) return false;
    struct stat st;
    if (lstat(systemPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
        return rmdir(systemPath.c_str()) == 0;
    return unlink(systemPath.c_str()) == 0;
}

bool isExistingFile(const char* path) {
    std::string systemPath, resolved;
    if (!toSystemPath(path, systemPath) || !resolveIgnoringCase(systemPath, false, resolved))
        return false;
    struct stat st;
    return stat(resolved.c_str(), &st) == 0 && S_ISREG(st.st_mode);
}

int64_t readFromFile(PlatformFile file, void* destination, int64_t n) {
    if (!file || n < 0) return -1;
    char* out = static_cast<char*>(destination);
    int64_t total = 0;
    while (total < n) {
        int64_t chunk = n - total;
        if (chunk > (int64_t{1} << 30)) chunk = int64_t{1} << 30;
        ssize_t got = read(descriptorOf(file), out + total, static_cast<size_t>(chunk));
        if (got < 0) {
            if (errno == EINTR) continue;
            return -1;
        }
        if (got == 0) break;
        total += got;
    }
    return total;
}

bool writeToFile(PlatformFile file, const void* source, int64_t n) {
    if (!file || n < 0) return false;
    const char* in = static_cast<const char*>(source);
    int64_t total = 0;
    while (total < n) {
        int64_t chunk = n - total;
        if (chunk > (int64_t{1} << 30)) chunk = int64_t{1} << 30;
        ssize_t put = write(descriptorOf(file), in + total, static_cast<size_t>(chunk));
        if (put < 0) {
            if (errno == EINTR) continue;
            return false;
        }
        if (put == 0) return false;
        total += put;
    }
    return true;
}

bool seekFile(PlatformFile file, int64_t offset) {
    if (!file || offset < 0) return false;
    return lseek(descriptorOf(file), static_cast<off_t>(offset), SEEK_SET) == offset;
}

int64_t fileSizeOf(PlatformFile file) {
    struct stat st;
    if (!file || fstat(descriptorOf(file), &st) != 0) return -1;
    return static_cast<int64_t>(st.st_size);
}

bool fileIdentityOf(PlatformFile file, FileIdentity& out) {
    struct stat st;
    if (!file || fstat(descriptorOf(file), &st) != 0) return false;
    out.device = static_cast<uint64_t>(st.st_dev);
    out.number = static_cast<uint64_t>(st.st_ino);
    out.size = static_cast<int64_t>(st.st_size);
    out.modifiedNanoseconds = int64_t{st.st_mtim.tv_sec} * 1000000000 + st.st_mtim.tv_nsec;
    out.changedNanoseconds = int64_t{st.st_ctim.tv_sec} * 1000000000 + st.st_ctim.tv_nsec;
    return true;
}

// ---- Replacements -------------------------------------------------------------------------

namespace {

// A replacement under way, filed under the descriptor of its temporary file.
struct PendingReplacement {
    std::string temporaryPath; // system path of the file being written
    std::string targetPath;    // system path it is renamed to by the commit
    int heldOld = -1;          // descriptor locking the old file; -1 when there was none
};

std::mutex pendingLock;

// Never destroyed: exit-list handlers that save files run after static destructors may.
std::unordered_map<int, PendingReplacement>& pendingReplacements() {
    static auto* table = new std::unordered_map<int, PendingReplacement>();
    return *table;
}

// Takes the replacement of fd out of the table; false when fd is none.
bool takePending(int fd, PendingReplacement& out) {
    std::lock_guard<std::mutex> hold(pendingLock);
    auto found = pendingReplacements().find(fd);
    if (found == pendingReplacements().end()) return false;
    out = std::move(found->second);
    pendingReplacements().erase(found);
    return true;
}

// A name for the temporary file beside target: "." + its file name (cut to 200 bytes, so
// the name stays within the system's limit) + ".tmp" + six characters that differ between
// calls and processes.
std::string temporaryNameBeside(const std::string& target) {
    static std::atomic<uint64_t> calls{0};
    const size_t slash = target.rfind('/');
    const std::string folder = slash == std::string::npos ? "" : target.substr(0, slash + 1);
    std::string name = slash == std::string::npos ? target : target.substr(slash + 1);
    if (name.size() > 200) name.resize(200);
    struct timespec now {};
    clock_gettime(CLOCK_MONOTONIC, &now);
    uint64_t mix = (static_cast<uint64_t>(getpid()) << 40) ^ calls.fetch_add(1) ^
                   static_cast<uint64_t>(now.tv_nsec) * 0x9E3779B97F4A7C15ull;
    char tag[7];
    for (char& c : tag) {
        c = "0123456789abcdefghijklmnopqrstuvwxyz"[mix % 36];
        mix /= 36;
    }
    tag[6] = 0;
    return folder + "." + name + ".tmp" + tag;
}

// Locks the regular file at target, if there is one, so that no other open reaches it while
// it is replaced. False when another open holds it; heldOld -1 when nothing was locked (no
// file, a link, a folder, or a file that cannot be opened for reading).
bool holdOldFile(const std::string& target, int& heldOld) {
    heldOld = -1;
    int fd =
        openRetrying(target.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC | O_NOCTTY, 0);
    if (fd < 0) return true;
    struct stat st;
    if (fstat(fd, &st) != 0 || !S_ISREG(st.st_mode)) {
        close(fd);
        return true;
    }
    PlatformFile held = lockOrClose(fd, LOCK_EX);
    if (!held) return false;
    heldOld = descriptorOf(held);
    return true;
}

int syncRetrying(int fd) {
    int r;
    do
        r = fdatasync(fd);
    while (r != 0 && errno == EINTR);
    return r;
}

// Ends a replacement: commit renames the temporary file over the target, otherwise (or
// when that fails) the temporary file is removed. Closes both descriptors.
bool finishReplacement(int fd, const PendingReplacement& pending, bool commit) {
    bool done = false;
    if (commit && syncRetrying(fd) == 0) {
        struct stat st;
        if (lstat(pending.targetPath.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            rmdir(pending.targetPath.c_str());
        done = rename(pending.temporaryPath.c_str(), pending.targetPath.c_str()) == 0;
    }
    if (!done) unlink(pending.temporaryPath.c_str());
    close(fd);
    if (pending.heldOld >= 0) close(pending.heldOld);
    return done;
}

} // namespace

PlatformFile beginFileReplacement(const char* path, bool ownerOnly) {
    PendingReplacement pending;
    if (!resolveForCreate(path, pending.targetPath) || pending.targetPath.back() == '/')
        return PlatformFile{};
    if (!holdOldFile(pending.targetPath, pending.heldOld)) return PlatformFile{};
    const CreationMode mode =
        ownerOnly ? CreationMode{0600, false} : creationModeAt(pending.targetPath);
    for (int attempt = 0; attempt < 100; ++attempt) {
        pending.temporaryPath = temporaryNameBeside(pending.targetPath);
        int flags = O_RDWR | O_CREAT | O_EXCL | O_NOFOLLOW | O_CLOEXEC | O_NOCTTY;
        int fd = openRetrying(pending.temporaryPath.c_str(), flags, mode.bits);
        if (fd < 0 && errno == EEXIST) continue;
        if (fd < 0) break;
        applyExactMode(fd, mode);
        // A file only this call knows of: the lock cannot be refused, and it is taken so
        // that the new file is held like any other open until it is closed.
        flock(fd, LOCK_EX | LOCK_NB);
        std::lock_guard<std::mutex> hold(pendingLock);
        pendingReplacements()[fd] = std::move(pending);
        return fileFromDescriptor(fd);
    }
    if (pending.heldOld >= 0) close(pending.heldOld);
    return PlatformFile{};
}

bool commitFileReplacement(PlatformFile& file) {
    if (!file) return false;
    const int fd = descriptorOf(file);
    file = PlatformFile{};
    PendingReplacement pending;
    if (!takePending(fd, pending)) {
        close(fd);
        return false;
    }
    return finishReplacement(fd, pending, true);
}

bool replaceFileContents(const char* path, const void* data, int64_t n, bool ownerOnly) {
    PlatformFile file = beginFileReplacement(path, ownerOnly);
    if (!file) return false;
    if (n > 0 && !writeToFile(file, data, n)) {
        closeFile(file);
        return false;
    }
    return commitFileReplacement(file);
}

void closeFile(PlatformFile& file) {
    if (!file) return;
    const int fd = descriptorOf(file);
    file = PlatformFile{};
    PendingReplacement pending;
    if (takePending(fd, pending))
        finishReplacement(fd, pending, false);
    else
        close(fd);
}

namespace {

// The system path of an existing name (the last component matched too).
bool resolveExisting(const char* path, std::string& resolved) {
    std::string systemPath;
    return toSystemPath(path, systemPath) && resolveIgnoringCase(systemPath, false, resolved);
}

} // namespace

bool isExistingFolder(const char* path) {
    std::string resolved;
    struct stat st;
    return resolveExisting(path, resolved) && stat(resolved.c_str(), &st) == 0 &&
           S_ISDIR(st.st_mode);
}

bool removePathIgnoringCase(const char* path) {
    std::string resolved;
    return resolveExisting(path, resolved) && removeFileOrEmptyFolder(resolved.c_str());
}

bool makeFolder(const char* path) {
    std::string resolved;
    return resolveForCreate(path, resolved) && mkdir(resolved.c_str(), 0777) == 0;
}

bool setCurrentFolder(const char* path) {
    std::string resolved;
    return resolveExisting(path, resolved) && chdir(resolved.c_str()) == 0;
}

bool currentFolder(std::string& out) {
    char buffer[MAX_PATH_LENGTH + 1];
    if (getcwd(buffer, sizeof buffer) == nullptr) {
        out.clear();
        return false;
    }
    out = buffer;
    return true;
}

bool fileLastWriteTime(const char* path, int64_t& seconds) {
    PlatformFile file = openFileForReading(path);
    if (!file) return false;
    struct stat st;
    bool ok = fstat(descriptorOf(file), &st) == 0;
    if (ok) seconds = static_cast<int64_t>(st.st_mtime);
    closeFile(file);
    return ok;
}

bool toLocalTime(int64_t seconds, LocalTime& out) {
    time_t t = static_cast<time_t>(seconds);
    struct tm broken;
    if (localtime_r(&t, &broken) == nullptr) return false;
    out.year = broken.tm_year + 1900;
    out.month = broken.tm_mon + 1;
    out.day = broken.tm_mday;
    out.hour = broken.tm_hour;
    out.minute = broken.tm_min;
    out.second = broken.tm_sec;
    return true;
}

bool listFolder(const char* path, std::vector<FolderEntry>& entries) {
    entries.clear();
    std::string resolved;
    if (!resolveExisting(path, resolved)) return false;
    DIR* dir = opendir(resolved.c_str());
    if (dir == nullptr) return false;
    while (dirent* entry = readdir(dir)) {
        // The entry's own type where the file system gives one; a link counts as what it
        // points to, a dangling link as a file.
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            folder = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        entries.push_back(FolderEntry{entry->d_name, folder});
    }
    closedir(dir);
    return true;
}

std::string temporaryFolderPath() {
    const char* dir = std::getenv("TMPDIR");
    if (dir == nullptr || dir[0] == 0) return "/tmp/";
    std::string path = dir;
    if (path.back() != '/') path += '/';
    return path;
}

} // namespace tdl
