// The program entry and the start-up-only entry.
#include "frame/entry.h"

#include "frame/end_of_run.h"
#include "frame/game_hooks.h"
#include "frame/startup.h"
#include "platform/process.h"
#include "runtime/runtime_errors.h"
#include "runtime/sub_calls.h"
#include "system/runtime_setup.h"

namespace tdl {

namespace {

void clearErrorState() {
    errorSourceLine = 0;
    currentSourceLine = 0;
    lastErrorCode = 0;
}
} // namespace

int runApplication(ModuleInstance instance, ModuleInstance, const char*, int32_t showFlag) {
    setUpRuntimeGlobalsForRun();
    setCommandLine(processCommandLine().c_str());
    applyProjectSettings();
    // A failed display creation leaves only the graphics object: the run ends here in
    // order instead of running the game without engine objects, and the process fails.
    if (!startEngine(instance, showFlag, getProgramNameRef())) endApplicationAfterFailedStart();
    clearErrorState();
    gameEntry();
    if (findSubByName(StringValue(SUB_ON_LOOP)) != nullptr) runLoopSub(StringValue(SUB_ON_LOOP));
    endApplication();
    return 0;
}

int initFrameOnlyEntry(ModuleInstance instance, void*, void*) {
    setUpRuntimeGlobalsForRun();
    applyProjectSettings();
    startEngine(instance, 1, getProgramNameRef());
    clearErrorState();
    return 1;
}

} // namespace tdl
