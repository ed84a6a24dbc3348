// The start-up sequence: restarts the log, then creates every engine object in its fixed
// order, writing the diagnostic line of each step.
#include "frame/startup.h"

#include "audio/audio_steps.h"
#include "engine3d/engine3d_globals.h"
#include "audio/movie_player.h"
#include "engine3d/commands3d.h"
#include "engine3d/engine3d_steps.h"
#include "audio/sound_device.h"
#include "frame/end_of_run.h"
#include "frame/frame_globals.h"
#include "frame/frame_step.h"
#include "frame/window_proc.h"
#include "graphics/display_window.h"
#include "graphics/font_commands.h"
#include "graphics/graphics_object.h"
#include "graphics/graphics_steps.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "graphics/screen_commands.h"
#include "input/char_queue.h"
#include "input/input_state.h"
#include "input/input_steps.h"
#include "input/mice.h"
#include "net/net_steps.h"
#include "platform/process.h"
#include "runtime/isaac_random.h"
#include "runtime/numeric_helpers.h"
#include "runtime/sub_calls.h"
#include "runtime/timer.h"
#include "runtime/error_log.h"
#include "storage/storage_steps.h"

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <system_error>

namespace tdl {

namespace {

// Default font files, tried in this order; the first that resolves is loaded.
constexpr const char* DEFAULT_FONT_NAMES[] = {"Media/smalfont.png", "Media/smalfont.bmp",
                                              "smalfont.png", "smalfont.bmp"};

// First of all the log is deleted (an empty folder of its name removed) and restarted.
void restartLog() {
    // remove() deletes a file or an empty folder, and nothing else.
    std::error_code ignored;
    std::filesystem::remove(errorLogPath(), ignored);
    appendErrorLog("Start new log...\n");
}

// The program folder as working directory (the archive slots come next).
void enterProgramFolderLogged() {
    appendErrorLog("getexe\n");
    std::string folder = programFolder();
    appendErrorLog("cd\n");
    changeWorkingFolder(folder.c_str());
    // The line holds at most 255 characters; a longer folder is cut at its end.
    char line[256];
    std::snprintf(line, sizeof line, "exepath=curdir= %.*s\n", 238, folder.c_str());
    appendErrorLog(line);
}

} // namespace

void installFrameHooks() {
    installEndOfRunHandlers({endApplication, shutdownEngine});
    setEngineMessageHandler(handleEngineMessage);
    setWaitPassChecks(waitPassChecks);
    setMessageHookLookup(lookUpMessageHook);
    // A movie stops on a typed character or a mouse button of the input object.
    setMovieInput({[] { return inputState != nullptr ? popInputCharFlag(*inputState) : 0; },
                   [] { return inputState != nullptr && isAnyMouseButtonDown(*inputState); }});
    endShadowPassStep = endShadowPass;
}

bool startEngine(ModuleInstance instance, int32_t showFlag, const StringValue& title) {
    installFrameHooks();
    registerPointerFunctions();
    restartLog();
    autoPauseEnabled = 1;
    appendErrorLog("timer\n");
    initTimerFrequency();

    appendErrorLog("lumo\n");
    createGraphicsObject();
    appendErrorLog("lumo init\n");
    OpenGLLumora& g = *graphicsEngine;
    if (!createDisplay(g, instance, screenWidthSetting, screenHeightSetting, 0, frameRateSetting,
                       multisampleSetting))
        return false;

    mainWindow = g.window;
    setWindowTitle(mainWindow, title.buf);
    appendErrorLog("Cptn\n");
    stringAssign(getWindowCaption(), title);

    isaacSeed(static_cast<uint32_t>(truncToInt32(getTimerMsSinceStart())));

    appendErrorLog("Network\n");
    createNetSessionObject();

    init3DCommandGlobals();
    if (!createEngine3D(g)) return false;
    engine3DDebugModeHook = [] { return debugModeSetting; };

    appendErrorLog("Input\n");
    createInputObject();

    appendErrorLog("Window mode\n");
    applyStartupWindowMode(g, fullscreenSetting != 0);

    appendErrorLog("Create DXin\n");
    initInput(*inputState, mainWindow, instance, hideMouseSetting != 0);

    appendErrorLog("reptr\n");
    currentFont = 0;
    inputState->window = g.window;

    enterProgramFolderLogged();

    createArchiveSlots();
    appendErrorLog("hampering...\n");
    aimArchiveSlotsAtProgramFile(programPath().c_str());

    appendErrorLog("init gettimer\n");
    // The sound output starts opening now, beside the first flip's frame wait and the font
    // steps; createSoundObjects, at the end of start-up, takes the result. Nothing from here
    // to there starts or stops an SDL subsystem.
    beginOpeningSoundOutput();

    appendErrorLog("clear screen\n");
    setClearColour(g, 0);
    appendErrorLog("flip\n");
    presentFrame(g, nullptr);
    appendErrorLog("mk2D\n");
    resetRenderState(g);
    installStartupFont(g);

    appendErrorLog("finding font...\n");
    loadDefaultFont(g, DEFAULT_FONT_NAMES, 4);

    isPaused = 0;
    double now = getTimerMs();
    frameTime = previousFrameTime = startTimeMs = now;
    if (showFlag == 0) {
        hideStartupWindow(g);
        hideWindow(mainWindow);
    }

    showSystemPointer(*inputState, hideMouseSetting == 0);

    bindPointerFunctions();

    createSoundObjects(mainWindow);

    appendErrorLog("Init Finalized\n");
    return true;
}

} // namespace tdl
