// Test support: scoped environment variables and scratch folders (see scratch_folder.h).
#include "testing/scratch_folder.h"

#include "runtime/runtime_errors.h"

#include <cstdlib>
#include <fstream>
#include <sstream>

namespace tdl::testing {

namespace fs = std::filesystem;

namespace {

// Names the folder of a ScratchFolder made SharedWithChildren while its maker lives.
constexpr char SHARED_SCRATCH_VARIABLE[] = "TINDREL_TEST_SHARED_SCRATCH";

// mkdtemp replaces the X's in place and creates the folder, so the pattern array itself becomes
// the path; on failure the path is empty.
fs::path makeFolder() {
    char pattern[] = "/tmp/tdl_test_XXXXXX";
    return mkdtemp(pattern) != nullptr ? fs::path(pattern) : fs::path();
}

} // namespace

ScopedEnvironmentVariable::ScopedEnvironmentVariable(const char* name, const char* value)
    : name_(name) {
    // getenv's result is copied at once because the set() below may invalidate that pointer.
    if (const char* old = std::getenv(name)) old_ = old;
    set(value);
}

ScopedEnvironmentVariable::~ScopedEnvironmentVariable() {
    set(old_ ? old_->c_str() : nullptr);
}

void ScopedEnvironmentVariable::set(const char* value) const {
    // Overwrite flag 1 replaces any current value.
    if (value)
        setenv(name_.c_str(), value, 1);
    else
        unsetenv(name_.c_str());
}

ScratchFolder::ScratchFolder() : root(makeFolder()) {}

ScratchFolder::ScratchFolder(SharedWithChildren) {
    const char* shared = std::getenv(SHARED_SCRATCH_VARIABLE);
    // A process that finds the variable naming an existing folder reuses it and is not its owner,
    // so only the maker removes it.
    if (shared != nullptr && fs::is_directory(shared)) {
        root = shared;
        owner_ = false;
        return;
    }
    root = makeFolder();
    // Published only when the folder was made, and kept set for the maker's lifetime through
    // sharedName_.
    if (!root.empty()) sharedName_.emplace(SHARED_SCRATCH_VARIABLE, root.c_str());
}

ScratchFolder::~ScratchFolder() {
    // Both variables are restored before the folder is removed.
    tmpdir_.reset();
    sharedName_.reset();
    std::error_code ignored;
    // Only an owner with a folder removes it, recursively; errors are ignored.
    if (owner_ && !root.empty()) fs::remove_all(root, ignored);
}

std::string ScratchFolder::at(const std::string& relative) const {
    return (root / relative).string();
}

std::string ScratchFolder::write(const std::string& relative, const std::string& text) const {
    const fs::path full = root / relative;
    std::error_code ignored;
    fs::create_directories(full.parent_path(), ignored);
    std::ofstream(full, std::ios::binary) << text;
    return full.string();
}

std::string ScratchFolder::read(const std::string& relative) const {
    std::ifstream in(root / relative, std::ios::binary);
    std::stringstream all;
    all << in.rdbuf();
    return all.str();
}

bool ScratchFolder::has(const std::string& relative) const {
    std::error_code ignored;
    // symlink_status does not follow links, so a dangling link counts as present.
    return fs::exists(fs::symlink_status(root / relative, ignored));
}

int ScratchFolder::entries() const {
    std::error_code error;
    int count = 0;
    // Counting stops at the first error, so a missing or unreadable folder counts 0.
    for (fs::directory_iterator it(root, error), end; !error && it != end; it.increment(error))
        ++count;
    return count;
}

void ScratchFolder::setTemporaryFolder(const char* value) {
    // Only the first call records the old $TMPDIR; later calls just change the value, so
    // destruction restores what was there before the first call.
    if (!tmpdir_)
        tmpdir_.emplace("TMPDIR", value);
    else
        tmpdir_->set(value);
}

ScopedCurrentFolder::ScopedCurrentFolder(const fs::path& folder) {
    std::error_code error;
    // If the current folder cannot be read, saved_ stays empty and the destructor changes nothing.
    saved_ = fs::current_path(error);
    if (!folder.empty()) fs::current_path(folder, error);
}

ScopedCurrentFolder::~ScopedCurrentFolder() {
    std::error_code error;
    if (!saved_.empty()) fs::current_path(saved_, error);
}

void InScratchFolder::SetUp() {
    // With no folder, the assertion ends SetUp before the current folder is changed.
    ASSERT_FALSE(scratch.root.empty());
    inScratch_.emplace(scratch.root);
    lastErrorCode = 0;
}

void InScratchFolder::TearDown() {
    // The earlier current folder comes back before scratch is destroyed, so the folder being
    // removed is not current.
    inScratch_.reset();
    lastErrorCode = 0;
}

} // namespace tdl::testing
