// Test support: an environment variable set for one scope, and a fresh folder for one test,
// removed with everything in it afterwards, which can stand in as the temporary folder
// ($TMPDIR) or, through the fixture below, as the current folder.
#pragma once

#include <gtest/gtest.h>

#include <filesystem>
#include <optional>
#include <string>

namespace tdl::testing {

// Sets an environment variable (null: removes it); the destructor puts back the state it
// had before construction, whatever was set in between.
class ScopedEnvironmentVariable {
  public:
    ScopedEnvironmentVariable(const char* name, const char* value);
    ~ScopedEnvironmentVariable();
    ScopedEnvironmentVariable(const ScopedEnvironmentVariable&) = delete;
    ScopedEnvironmentVariable& operator=(const ScopedEnvironmentVariable&) = delete;
    // Sets the variable again (null: removes it).
    void set(const char* value) const;

  private:
    std::string name_;
    std::optional<std::string> old_; // empty when the variable was not set
};

// Makes folder the current folder (empty: keeps the current one), and at the end of the
// scope puts back the one that was current before, whatever changed it in between (the
// engine's shutdown, for one, makes the program's folder the current one).
class ScopedCurrentFolder {
  public:
    explicit ScopedCurrentFolder(const std::filesystem::path& folder = {});
    ~ScopedCurrentFolder();
    ScopedCurrentFolder(const ScopedCurrentFolder&) = delete;
    ScopedCurrentFolder& operator=(const ScopedCurrentFolder&) = delete;

  private:
    std::filesystem::path saved_;
};

class ScratchFolder {
  public:
    // A new folder /tmp/tdl_test_XXXXXX; root stays empty when it cannot be made.
    ScratchFolder();
    // A folder that the child of a death test uses too. In the threadsafe style the child
    // runs the test again from its start, so a folder it made itself would not be the
    // parent's: the maker names its folder in an environment variable while it lives, and a
    // process that finds the variable set uses that folder and leaves its removal to the
    // maker. One such folder per test.
    struct SharedWithChildren {};
    explicit ScratchFolder(SharedWithChildren);
    // Puts $TMPDIR back when it was redirected, then removes the folder (the maker's only).
    ~ScratchFolder();
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;

    std::string path() const { return root.string(); }
    // Path of a name inside the folder.
    std::string at(const std::string& relative) const;
    // Writes text as the whole file at relative, making the folders above it; returns the
    // file's path.
    std::string write(const std::string& relative, const std::string& text) const;
    // The whole content of the file at relative; empty when it cannot be read.
    std::string read(const std::string& relative) const;
    // Whether anything (file, folder, link) has that name.
    bool has(const std::string& relative) const;
    // Entries directly in the folder.
    int entries() const;

    // Makes the folder (without a trailing '/') the value of $TMPDIR until destruction.
    void useAsTemporaryFolder() { setTemporaryFolder(root.c_str()); }
    // Sets $TMPDIR to value (null: unset) until destruction, which restores the old value.
    void setTemporaryFolder(const char* value);

    std::filesystem::path root; // empty when the folder could not be made

  private:
    bool owner_ = true;
    std::optional<ScopedEnvironmentVariable> sharedName_;
    std::optional<ScopedEnvironmentVariable> tmpdir_;
};

// A fixture whose scratch folder is the current folder for the test, with the runtime error
// code cleared before and after.
class InScratchFolder : public ::testing::Test {
  protected:
    void SetUp() override;
    void TearDown() override;
    ScratchFolder scratch;
    std::optional<ScopedCurrentFolder> inScratch_;
};

} // namespace tdl::testing
