// tile_link's project settings, build texts, hooks and the static life of its arrays.
#include "game/project_settings.h"

#include "frame/startup.h"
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
    // The new name is built apart and exchanged in, so the old text is released.
    StringValue name;
    stringFromCString(name, "tile_link");
    StringValue& current = getProgramNameRef();
    std::swap(current, name);
    stringDestroy(name);
}

StringValue getCompiledStamp() {
    StringValue date;
    stringFromCString(date, BUILD_DATE);
    StringValue stamp = stringPlusCString(date, "-");
    stringAppendCString(stamp, BUILD_TIME);
    stringDestroy(date);
    return stamp;
}

StringValue getHostIdText() {
    StringValue text;
    stringFromCString(text, HOST_ID);
    return text;
}

StringValue getVersionText() {
    StringValue text;
    stringFromCString(text, VERSION_TEXT);
    return text;
}

void gameInitHook() {}
void gameExitHook() {}
double gameUnusedFunction() { return 0.0; }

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
