// tile_link's project settings, build texts, hooks and the static life of its arrays.
#include "game/project_settings.h"

#include "frame/frame_globals.h"
#include "runtime/sub_calls.h"

#include <utility>

namespace tdl {

namespace {
constexpr const char* BUILD_DATE = "Nov 19 2017";
constexpr const char* BUILD_TIME = "14:30:25";
constexpr const char* HOST_ID = "3f9a07c2";
constexpr const char* VERSION_TEXT = "000.001";
} // namespace

void applyProjectSettings() {
    screenWidthSetting = 640;
    screenHeightSetting = 480;
    fullscreenSetting = 0;
    debugModeSetting = 0;
    hideMouseSetting = 0;
    multisampleSetting = 0;
    frameRateSetting = 60;
    // The new name is built apart and exchanged in; the old text leaves with `name`.
    StringValue name("tile_link");
    std::swap(getProgramNameRef(), name);
}

StringValue getCompiledStamp() {
    // Built at each call from its three pieces: date, "-", time.
    StringValue stamp = stringPlusCString(StringValue(BUILD_DATE), "-");
    stringAppendCString(stamp, BUILD_TIME);
    return stamp;
}

StringValue getHostIdText() {
    return StringValue(HOST_ID);
}

StringValue getVersionText() {
    return StringValue(VERSION_TEXT);
}

void gameInitHook() {}
void gameExitHook() {}
double gameUnusedFunction() {
    return 0.0;
}

IntArray gameGrid;
IntArray gameLinks;

namespace {
// Static set-up and release of the two arrays: emptied before the entry runs, freed at
// process exit, gameLinks first.
struct GameArraysLifetime {
    GameArraysLifetime() {
        emptyArray(gameGrid);
        emptyArray(gameLinks);
    }
    ~GameArraysLifetime() {
        freeArrayBlock(gameLinks);
        freeArrayBlock(gameGrid);
    }
    static void emptyArray(IntArray& array) {
        delete[] array.data;
        array.data = nullptr;
        clearArrayHeader(array);
        array.capacity = 0;
    }
    static void freeArrayBlock(IntArray& array) {
        delete[] array.data;
        array.data = nullptr;
    }
} initGameArrays;
} // namespace

} // namespace tdl
