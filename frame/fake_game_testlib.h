// The stand-in game of the frame tests.
#pragma once

namespace tdl {

struct FakeGame {
    int entries = 0;              // gameEntry calls
    void (*body)() = nullptr;     // run by gameEntry after its log line, when set
    bool logHooks = false;        // gameExitHook writes "game exit hook" to the log
    void (*exitHook)() = nullptr; // run by gameExitHook, when set
};
extern FakeGame fakeGame;

} // namespace tdl
