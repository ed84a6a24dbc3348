// Test support: one started engine for a whole test suite, with a scratch folder as the
// temporary folder, and everything start-up changes put back at the end of the suite.
#pragma once

#include "testing/scratch_folder.h"

#include <optional>

namespace tdl::testing {

class StartedEngine {
  public:
    // For SetUpTestSuite: keeps the working folder, makes the scratch folder $TMPDIR and
    // starts the engine with the window title; false when either fails.
    bool start(const char* title);
    // For TearDownTestSuite: shuts the engine down, removes the folder and puts $TMPDIR and
    // the working folder (which start-up changes) back.
    void stop();
    // The scratch folder, while started.
    const ScratchFolder& scratch() const { return *scratch_; }

  private:
    std::optional<ScopedCurrentFolder> workingFolder_;
    std::optional<ScratchFolder> scratch_;
};

} // namespace tdl::testing
