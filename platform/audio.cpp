// Audio device over SDL audio and the mixer library: opening in the fixed format, the
// post-mix hook trampoline, and the focus watch for the sound window.
#include "platform/audio.h"

#include <SDL.h>
#include "platform/mixer_library.h"
#include <dlfcn.h>

#include <mutex>
#include <atomic>
#include <string>

namespace tdl {

SDL_Window* sdlWindowOf(WindowHandle window); // platform/window.cpp

namespace {

// Set by an open that may run on the helper thread while the engine thread asks.
std::atomic<bool> deviceOpen{false};
// The audio subsystem is started by the first open and, once an open has failed, left
// running: taking it down waits for its device watch thread to end a sleep of up to 100 ms,
// and a later open uses it as it is. Closing an open device takes it down.
bool subsystemStarted = false;
// Read on the audio thread only between two Mix_SetPostMix calls, which hold the audio lock.
AudioMixHook mixHook = nullptr;
void* mixUser = nullptr;

void SDLCALL postMix(void*, Uint8* stream, int len) {
    if (mixHook == nullptr || len <= 0) return;
    const int32_t frameBytes = AUDIO_DEVICE_CHANNELS * (AUDIO_DEVICE_BITS / 8);
    mixHook(mixUser, reinterpret_cast<int16_t*>(stream), len / frameBytes);
}

// The followed window and its callback; the watch runs wherever SDL queues an event.
std::mutex focusLock;
uint32_t focusWindowId = 0;
AudioFocusCallback focusCallback = nullptr;
void* focusUser = nullptr;
bool watchInstalled = false;

int SDLCALL focusWatch(void*, SDL_Event* event) {
    if (event->type != SDL_WINDOWEVENT) return 0;
    const uint8_t kind = event->window.event;
    if (kind != SDL_WINDOWEVENT_FOCUS_GAINED && kind != SDL_WINDOWEVENT_FOCUS_LOST) return 0;
    std::lock_guard<std::mutex> hold(focusLock);
    if (focusCallback != nullptr && event->window.windowID == focusWindowId)
        focusCallback(focusUser, kind == SDL_WINDOWEVENT_FOCUS_GAINED);
    return 0;
}

// An open begun on a helper thread: the next open, or close, waits for it. It is an SDL
// thread, so SDL frees what it keeps per thread (its error text) when the thread ends.
SDL_Thread* pendingOpen = nullptr;
bool pendingResult = false;

bool openDeviceNow();

// Why the last open failed; written by the opening thread, read after it.
std::string failureReason;

// The ALSA library prints each of its errors on stderr: on a machine without a sound card
// that is eight lines at every start, before the open fails and says so itself. Its error
// handler (an entry point it offers for this) is replaced by one that prints nothing, in the
// one copy of the library the process has, which SDL loads by the same name.
using AlsaErrorHandler = void (*)(const char* file, int line, const char* function, int error,
                                  const char* format, ...);
using AlsaSetErrorHandler = int (*)(AlsaErrorHandler handler);

void quietAlsaError(const char*, int, const char*, int, const char*, ...) {}

void quietenAlsa() {
    static bool done = false;
    if (done) return;
    done = true;
    // Kept loaded for the rest of the run: the library keeps the handler's address.
    void* alsa = dlopen("libasound.so.2", RTLD_NOW | RTLD_LOCAL);
    if (alsa == nullptr) return;
    if (auto set = reinterpret_cast<AlsaSetErrorHandler>(dlsym(alsa, "snd_lib_error_set_handler")))
        set(quietAlsaError);
}

int SDLCALL openOnHelperThread(void*) {
    pendingResult = openDeviceNow();
    return 0;
}

// Waits for an open begun on the helper thread; true when there was one.
bool finishPendingOpen() {
    if (pendingOpen == nullptr) return false;
    SDL_WaitThread(pendingOpen, nullptr);
    pendingOpen = nullptr;
    return true;
}

bool openDeviceNow() {
    if (deviceOpen) return true;
    failureReason.clear();
    if (mixerLibrary() == nullptr) {
        failureReason = mixerLibraryFailure();
        return false;
    }
    if (!subsystemStarted) {
        quietenAlsa();
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) {
            failureReason = SDL_GetError();
            return false;
        }
        subsystemStarted = true;
    }
    if (mixer().Mix_OpenAudioDevice(AUDIO_DEVICE_RATE, AUDIO_S16SYS, AUDIO_DEVICE_CHANNELS,
                                    AUDIO_DEVICE_BLOCK_FRAMES, nullptr, 0) != 0) {
        failureReason = SDL_GetError();
        if (failureReason.empty()) failureReason = "the output cannot be opened";
        return false;
    }
    deviceOpen = true;
    return true;
}

} // namespace

bool openAudioDevice() {
    if (finishPendingOpen()) return pendingResult;
    return openDeviceNow();
}

void beginOpeningAudioDevice() {
    if (pendingOpen != nullptr || deviceOpen) return;
    pendingResult = false;
    pendingOpen = SDL_CreateThread(openOnHelperThread, "tdl audio open", nullptr);
    // Without a thread the open simply happens when it is asked for.
}

void closeAudioDevice() {
    finishPendingOpen();
    if (!deviceOpen) return;
    setAudioMixHook(nullptr, nullptr);
    mixer().Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted = false;
    deviceOpen = false;
}

bool audioDeviceIsOpen() {
    return deviceOpen;
}

const char* audioDeviceFailureReason() {
    return failureReason.c_str();
}

bool queryAudioDeviceFormat(int32_t& rate, int32_t& channels, int32_t& bits) {
    rate = channels = bits = 0;
    if (!deviceOpen) return false;
    int frequency = 0, count = 0;
    Uint16 format = 0;
    if (mixer().Mix_QuerySpec(&frequency, &format, &count) == 0) return false;
    rate = frequency;
    channels = count;
    bits = SDL_AUDIO_BITSIZE(format);
    return true;
}

void setAudioMixHook(AudioMixHook hook, void* user) {
    if (!deviceOpen) {
        mixHook = hook;
        mixUser = user;
        return;
    }
    // Unhooking takes the audio lock, so no call is running when the pointers change.
    mixer().Mix_SetPostMix(nullptr, nullptr);
    mixHook = hook;
    mixUser = user;
    if (hook != nullptr) mixer().Mix_SetPostMix(postMix, nullptr);
}

void followAudioFocusWindow(WindowHandle window, AudioFocusCallback onFocus, void* user) {
    SDL_Window* sdl = sdlWindowOf(window);
    {
        std::lock_guard<std::mutex> hold(focusLock);
        if (!watchInstalled && sdl != nullptr) {
            SDL_AddEventWatch(focusWatch, nullptr);
            watchInstalled = true;
        }
        focusWindowId = sdl != nullptr ? SDL_GetWindowID(sdl) : 0;
        focusCallback = sdl != nullptr ? onFocus : nullptr;
        focusUser = sdl != nullptr ? user : nullptr;
    }
    if (sdl != nullptr && onFocus != nullptr)
        onFocus(user, (SDL_GetWindowFlags(sdl) & SDL_WINDOW_INPUT_FOCUS) != 0);
}

} // namespace tdl
