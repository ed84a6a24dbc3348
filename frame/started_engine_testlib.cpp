// One started engine for a whole test suite (started_engine_testlib.h).
#include "frame/started_engine_testlib.h"

#include "frame/end_of_run.h"
#include "frame/startup.h"
#include "runtime/string_value.h"

namespace tdl::testing {

bool StartedEngine::start(const char* title) {
    workingFolder_.emplace();
    scratch_.emplace();
    if (scratch_->root.empty()) return false;
    scratch_->useAsTemporaryFolder();
    return startEngine(nullptr, 1, StringValue(title));
}

void StartedEngine::stop() {
    shutdownEngine();
    scratch_.reset();
    workingFolder_.reset();
}

} // namespace tdl::testing
