// Audio device over SDL audio and the mixer library: opening in the fixed format, the
// post-mix hook trampoline, and the focus watch for the sound window.
#include "platform/audio.h"

#include <SDL.h>
#include <SDL_mixer.h>

#include <mutex>

namespace tdl {

SDL_Window* sdlWindowOf(WindowHandle window); // platform/window.cpp

namespace {

bool deviceOpen = false;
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
    if (!subsystemStarted) {
        if (SDL_InitSubSystem(SDL_INIT_AUDIO) != 0) return false;
        subsystemStarted = true;
    }
    if (Mix_OpenAudioDevice(AUDIO_DEVICE_RATE, AUDIO_S16SYS, AUDIO_DEVICE_CHANNELS,
                            AUDIO_DEVICE_BLOCK_FRAMES, nullptr, 0) != 0)
        return false;
    deviceOpen = true;
    return true;
}

} // namespace

bool openAudioDevice() {
    if (finishPendingOpen()) return pendingResult;
    return openDeviceNow();
}

void beginOpeningAudioDevice() {
    if (deviceOpen || pendingOpen != nullptr) return;
    pendingResult = false;
    pendingOpen = SDL_CreateThread(openOnHelperThread, "tdl audio open", nullptr);
    // Without a thread the open simply happens when it is asked for.
}

void closeAudioDevice() {
    finishPendingOpen();
    if (!deviceOpen) return;
    setAudioMixHook(nullptr, nullptr);
    Mix_CloseAudio();
    SDL_QuitSubSystem(SDL_INIT_AUDIO);
    subsystemStarted = false;
    deviceOpen = false;
}

bool audioDeviceIsOpen() {
    return deviceOpen;
}

bool queryAudioDeviceFormat(int32_t& rate, int32_t& channels, int32_t& bits) {
    rate = channels = bits = 0;
    if (!deviceOpen) return false;
    int frequency = 0, count = 0;
    Uint16 format = 0;
    if (Mix_QuerySpec(&frequency, &format, &count) == 0) return false;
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
    Mix_SetPostMix(nullptr, nullptr);
    mixHook = hook;
    mixUser = user;
    if (hook != nullptr) Mix_SetPostMix(postMix, nullptr);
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
