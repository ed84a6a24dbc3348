// File service: opening, reading, writing and closing files by the engine's Windows-style
// path rules (both separators, 1023-character limit, ASCII-case fallback, no sharing but
// between readers), and the temporary folder.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace tdl {

// Longest path the engine passes to the file service; longer paths are refused, never cut.
constexpr int MAX_PATH_LENGTH = 1023;

// An open file. A zero-filled value is no file, so records holding one start closed;
// otherwise the field is the system descriptor plus one.
struct PlatformFile {
    int32_t descriptorPlusOne = 0;
    explicit operator bool() const { return descriptorPlusOne != 0; }
};

// Path rules shared by every call below:
//  - '\' and '/' are both separators; '\' becomes '/' just before the system call;
//  - an empty path or one longer than MAX_PATH_LENGTH characters is refused;
//  - when the exact path does not exist, each component is matched without regard to ASCII
//    case (an exact match wins, otherwise the lowest-sorting name that matches);
//  - every open takes a lock (flock, non-blocking) on the file, in this process and between
//    engine processes alike: a reading open a shared one, so any number of reading opens of
//    a file succeed together; every other open (append, create, a replacement's hold on the
//    old file) an exclusive one, so while it exists no other open of the file succeeds, and
//    it fails while any other open exists; a lock that cannot be taken makes the open fail;
//  - a file created where none was gets mode 0644, or 0600 when the folder it is created in
//    really is the temporary folder or lies inside it (judged on the resolved locations, so
//    a relative path, a path through a link and one spelled with ".." are placed alike),
//    narrowed by the umask; a file created in place of an existing regular file gets
//    exactly that file's permission bits;
//  - descriptors are close-on-exec.

// Opens an existing regular file for reading, never waiting (a FIFO with no writer does not
// hold the call). Other reading opens of the file do not stand in its way. Null when the
// file is missing, not a regular file (a folder, FIFO, socket or device), unreadable, or
// held by an open that does not share (a writer's); heldElsewhere, when given, is set to
// whether that last cause, the only passing one, made the open fail.
PlatformFile openFileForReading(const char* path, bool* heldElsewhere = nullptr);

// Opens a file for writing at its end, creating it when missing (the mode of a new file by
// the path rules above; an existing file keeps its own). The position is set to the end
// once, so later seeks work. With followLinks false a path whose last component is a
// symbolic link is refused.
PlatformFile openFileForAppending(const char* path, bool followLinks);

// Replaces the file at path by a new empty one open for reading and writing: what is there
// is removed first (a folder as an empty folder, anything else, a link included, as a
// file; failures ignored), then the file is created exclusively without following links,
// with the mode of the regular file it replaces, else a new file's (the path rules above).
// A file held by another open is not removed and the create fails.
PlatformFile createFileReplacing(const char* path);

// Creates a new file open for reading and writing, readable and writable by its owner only
// (mode 0600), and only when nothing exists at path yet: an existing file, folder or link,
// a dangling link included, makes it fail, so no file planted at the name is ever written
// through (O_CREAT | O_EXCL | O_NOFOLLOW).
PlatformFile createFileExclusive(const char* path);

// Replacing a whole file so that a failed save never costs the old one: the new content is
// written to a temporary file in the same folder, and only a commit puts it in the old
// file's place, by a rename (atomic: a reader sees the old file or the new one, never a
// part). Every save that replaces a file goes through these two calls.
//
// beginFileReplacement starts a replacement of the file at path: it returns a new file
// open for reading and writing, a temporary one in path's folder (named "." + the file name
// + ".tmp" + six characters) with the old file's permission bits when that is a regular
// file, else a new file's mode (the path rules above). The old file, when it is a regular
// file, is locked like a writer's open from here on, so the replacement fails while
// another open, a reader's included, holds it, and readers are refused until it ends. Null
// when the path is refused, the folder is missing or cannot be written, or the old file is
// held. ownerOnly: the new file is readable and writable by its owner only (mode 0600)
// wherever it lies.
PlatformFile beginFileReplacement(const char* path, bool ownerOnly = false);

// Completes a replacement: the written bytes are flushed to the disk, then the temporary
// file is renamed over what is at the path (an empty folder there is removed first; a link
// there is itself replaced, never followed). The file is closed either way. False, with the
// temporary file removed and the old file as it was, when the flush or the rename fails
// (a full disk, a file-size limit, a non-empty folder at the path) or file is no
// replacement. closeFile on a replacement that was not committed abandons it the same way.
bool commitFileReplacement(PlatformFile& file);

// Makes the n bytes at data the whole content of the file at path through a replacement
// (begin, write, commit); true when all of them are in place, false with the old file as it
// was otherwise.
bool replaceFileContents(const char* path, const void* data, int64_t n, bool ownerOnly = false);

// Removes what is at exactly path (no ASCII-case matching): a folder as an empty folder,
// anything else, a link included, as a file (the link, never its target). False when
// nothing was removed.
bool removeFileOrEmptyFolder(const char* path);

// True when path (by the path rules above, ASCII-case matching included) names an existing
// regular file; links are followed. A folder, FIFO, socket or device is not a file.
bool isExistingFile(const char* path);

// Reads up to n bytes at the file position; returns the count read (less than n only at
// the end of the file) or -1 on failure. A negative n fails.
int64_t readFromFile(PlatformFile file, void* destination, int64_t n);

// Writes all n bytes at the file position, retrying partial writes; false on any failure,
// a short write included.
bool writeToFile(PlatformFile file, const void* source, int64_t n);

// Moves the file position to offset bytes from the start; false for a negative offset or
// when the system refuses.
bool seekFile(PlatformFile file, int64_t offset);

// The file's current byte size, or -1 when it cannot be read.
int64_t fileSizeOf(PlatformFile file);

// What tells one state of a file's contents from another, for caches of what was read from
// it: the file itself (device and number), its size and its last modification and change
// times (nanoseconds). Any write through the system changes the change time.
struct FileIdentity {
    uint64_t device = 0;
    uint64_t number = 0;
    int64_t size = 0;
    int64_t modifiedNanoseconds = 0;
    int64_t changedNanoseconds = 0;
    bool operator==(const FileIdentity&) const = default;
};

// The identity of an open file; false when it cannot be read.
bool fileIdentityOf(PlatformFile file, FileIdentity& out);

// Closes the file (its lock goes with it) and clears the handle; no effect on no file. A
// replacement not committed is abandoned (beginFileReplacement above).
void closeFile(PlatformFile& file);

// Folder services, by the same path rules (ASCII-case matching of every component that
// exists; a component to be created is kept as written).

// True when path names an existing folder; links are followed.
bool isExistingFolder(const char* path);

// Removes what path names, a folder as an empty folder and anything else, a link included,
// as a file (the link, never its target). Unlike removeFileOrEmptyFolder the name is matched
// without regard to ASCII case. False when nothing was removed.
bool removePathIgnoringCase(const char* path);

// Creates one folder whose parent must exist, with the default permissions (0777 less the
// process umask). False when something already exists there or the create fails.
bool makeFolder(const char* path);

// Makes path the process's current folder; false when it is no folder or cannot be entered.
bool setCurrentFolder(const char* path);

// The process's current folder with '/' separators (no trailing '/' except for the root);
// false, with out emptied, when it cannot be read or is longer than MAX_PATH_LENGTH.
bool currentFolder(std::string& out);

// The last-write time of an existing file (not a folder) in seconds since 1970-01-01 00:00
// UTC. The file is opened for reading, as openFileForReading does, for the query; false
// when it cannot be opened.
bool fileLastWriteTime(const char* path, int64_t& seconds);

// A moment in local time.
struct LocalTime {
    int32_t year;   // e.g. 2016
    int32_t month;  // 1 to 12
    int32_t day;    // 1 to 31
    int32_t hour;   // 0 to 23
    int32_t minute; // 0 to 59
    int32_t second; // 0 to 60
};

// Seconds since 1970-01-01 00:00 UTC as local time (the process's time zone); false when
// the system cannot convert them.
bool toLocalTime(int64_t seconds, LocalTime& out);

// One entry of a folder listing.
struct FolderEntry {
    std::string name; // bare name as the system holds it
    bool isFolder;    // a folder, or a link to one
};

// Every entry of the folder at path, "." and ".." included, in the order the system gives
// them. False, with entries emptied, when the folder cannot be opened. Linux has no
// junctions; a folder reached through a link is listed like any other.
bool listFolder(const char* path, std::vector<FolderEntry>& entries);

// The temporary folder: $TMPDIR when set and not empty, else "/tmp/"; always ends with '/'.
std::string temporaryFolderPath();

} // namespace tdl
