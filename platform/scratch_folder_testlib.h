// Test helper shared by the test binaries of several folders (header only): a fresh folder
// under /tmp for one test, removed with everything in it afterwards, which can stand in as
// the temporary folder ($TMPDIR) for the test's duration.
#pragma once

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

#include <unistd.h>

namespace tdl {

class ScratchFolder {
  public:
    ScratchFolder() {
        char pattern[] = "/tmp/tdl_test_XXXXXX";
        if (mkdtemp(pattern) != nullptr) root = pattern;
    }
    ~ScratchFolder() {
        if (redirectedTmpdir) {
            if (hadTmpdir)
                setenv("TMPDIR", savedTmpdir.c_str(), 1);
            else
                unsetenv("TMPDIR");
        }
        std::error_code ignored;
        if (!root.empty()) std::filesystem::remove_all(root, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    // Path of a name inside the folder.
    std::string at(const std::string& relative) const { return (root / relative).string(); }

    // Makes the folder (without a trailing '/') the value of $TMPDIR until destruction.
    void useAsTemporaryFolder() { setTemporaryFolder(root.c_str()); }

    // Sets $TMPDIR to value (null: unset) until destruction, which restores the old value.
    void setTemporaryFolder(const char* value) {
        if (!redirectedTmpdir) {
            const char* saved = std::getenv("TMPDIR");
            hadTmpdir = saved != nullptr;
            if (saved) savedTmpdir = saved;
            redirectedTmpdir = true;
        }
        if (value)
            setenv("TMPDIR", value, 1);
        else
            unsetenv("TMPDIR");
    }

    // Writes text as the whole file at relative; returns the file's path.
    std::string write(const std::string& relative, const std::string& text) const {
        std::ofstream(root / relative, std::ios::binary) << text;
        return at(relative);
    }

    // The whole content of the file at relative; empty when it cannot be read.
    std::string read(const std::string& relative) const {
        std::ifstream in(root / relative, std::ios::binary);
        std::stringstream all;
        all << in.rdbuf();
        return all.str();
    }

    std::filesystem::path root; // empty when the folder could not be made
  private:
    bool redirectedTmpdir = false;
    bool hadTmpdir = false;
    std::string savedTmpdir;
};

} // namespace tdl
