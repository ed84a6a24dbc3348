// The end of a run: the once-only end routine and the shutdown sequence, which destroys the
// engine objects in the fixed order (each step tests its object, so a start-up that stopped
// early shuts down cleanly).
#include "frame/end_of_run.h"

#include "audio/audio_steps.h"
#include "engine3d/engine3d_steps.h"
#include "frame/frame_globals.h"
#include "frame/game_hooks.h"
#include "graphics/graphics_object.h"
#include "graphics/graphics_steps.h"
#include "input/input_steps.h"
#include "net/net_steps.h"
#include "runtime/runtime_errors.h"
#include "runtime/sub_calls.h"
#include "runtime/error_log.h"
#include "storage/file_channel_commands.h"
#include "storage/storage_steps.h"
#include "storage/text_line_file.h"

#include <cstdio>
#include <cstdlib>

namespace tdl {

int32_t currentSourceModule = 0;

namespace {

// The debug-mode end report: where the run ended and with which error.
void appendEndReport() {
    appendErrorLog("-End On Line\n");
    // The line minus 1 wraps like the 32-bit arithmetic it comes from (no signed overflow).
    const int32_t values[] = {lastErrorCode,
                              static_cast<int32_t>(static_cast<uint32_t>(errorSourceLine) - 1u),
                              currentSourceLine, currentSourceModule};
    for (int32_t value : values) {
        char line[16];
        std::snprintf(line, sizeof line, "%d\n", value);
        appendErrorLog(line);
    }
}

} // namespace

void shutdownEngine() {
    // The game's quit function, first, while every engine object still exists.
    callQuitSubOnce();
    // Nothing more to do without a graphics object (never started, or shut down already).
    if (graphicsEngine == nullptr) return;
    appendErrorLog("Shut down TDL\n");
    // A movie under way (a close inside its loop), then the music, stopped and closed.
    stopMusicForShutdown();
    // The program folder is the working directory again, as at start-up.
    enterProgramFolder();
    // File channels and the held text-line file, then the game's exit hook.
    closeAllFileChannels();
    flushTextLineFileAtExit();
    gameExitHook();
    // The session: each local player's leave message and the worker stopped first, then its
    // sockets, lists and mutex.
    leaveSessionAndStopWorker();
    destroyNetSessionObject();
    // The further socket-layer releases, so that no socket stays open.
    releaseSocketLayerForShutdown();
    // Input object.
    destroyInputObject();
    // Sound slots (last to first), then the sound device.
    destroySoundObjects();
    // Graphics object; its teardown destroys the engine window and the GL context.
    destroyGraphicsObject();
    // 3D object, then the archive slots (movie slot, then media slot).
    destroyEngine3D();
    destroyArchiveSlots();
    // The window went with the graphics object: only the handle is cleared, so the
    // window is destroyed exactly once.
    mainWindow = nullptr;
    appendErrorLog("tdl is shut down\n");
}

namespace {
void endRun(int exitStatus) {
    if (endOfRunUnderWay) return;
    endOfRunUnderWay = true;
    if (debugModeSetting != 0) appendEndReport();
    shutdownEngine();
    // Windows also invalidated the whole screen here so every window repainted; X11 and
    // compositors repaint what the closed window uncovered by themselves.
    exitAfterEndOfRun(exitStatus);
}
} // namespace

void endApplication() {
    endRun(0);
}

void endApplicationAfterFailedStart() {
    endRun(1);
}

void setSourceLine(int32_t module, int32_t line) {
    currentSourceModule = module;
    currentSourceLine = line;
}

} // namespace tdl
