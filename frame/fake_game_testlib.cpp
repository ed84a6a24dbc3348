// A stand-in game for the frame tests: settings like tile_link's, a main body that logs
// one line and returns at once (or ends the run itself), and counted hooks.
#include "frame/fake_game_testlib.h"

#include "frame/end_of_run.h"
#include "frame/game_hooks.h"
#include "frame/startup.h"
#include "runtime/sub_calls.h"
#include "runtime/error_log.h"

namespace tdl {

FakeGame fakeGame;

void applyProjectSettings() {
    screenWidthSetting = 320;
    screenHeightSetting = 240;
    frameRateSetting = 60;
    getProgramNameRef() = "fake_game";
}

void gameEntry() {
    appendErrorLog("game entry\n");
    ++fakeGame.entries;
    if (fakeGame.body) fakeGame.body();
}

void gameExitHook() {
    if (fakeGame.logHooks) appendErrorLog("game exit hook\n");
    if (fakeGame.exitHook) fakeGame.exitHook();
}

} // namespace tdl
