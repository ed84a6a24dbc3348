// Test support: a file another process holds open, through the engine's own file service,
// for as long as the holder lives.
#pragma once

#include <string>
#include <sys/types.h>

namespace tdl::testing {

// A forked child opens the file at path and keeps it open until the holder is destroyed:
// for reading (openFileForReading, which other readers share) or for writing at its end
// (openFileForAppending, which no other open shares; the file's bytes stay as they are).
class FileHeldByChild {
  public:
    enum class Hold { Reading, Writing };
    FileHeldByChild(const std::string& path, Hold hold);
    // Closes the child's file and waits for the child to end.
    ~FileHeldByChild();
    FileHeldByChild(const FileHeldByChild&) = delete;
    FileHeldByChild& operator=(const FileHeldByChild&) = delete;

    // Whether the child has the file open (false when the open or the child failed).
    bool holding() const { return holding_; }

  private:
    pid_t child_ = -1;
    int release_ = -1; // write end of the pipe the child waits on; closing it releases
    bool holding_ = false;
};

} // namespace tdl::testing
