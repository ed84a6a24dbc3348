// Audio device service: the one output device, opened through the mixer library at a fixed
// format, a post-mix hook that receives every mixed block, and the focus of the window the
// sound belongs to. Callable from the main thread; the hook runs on the audio thread, and
// an open begun early runs on a helper thread of its own.
#pragma once

#include <cstdint>

#include "platform/window.h"

namespace tdl {

// The fixed output format: interleaved signed 16-bit stereo frames at 22050 Hz. The device
// is opened without allowing changes, so the hook always sees exactly this format.
constexpr int32_t AUDIO_DEVICE_RATE = 22050;
constexpr int32_t AUDIO_DEVICE_CHANNELS = 2;
constexpr int32_t AUDIO_DEVICE_BITS = 16;
// Frames per block the device is asked for (about 46 ms at 22050 Hz).
constexpr int32_t AUDIO_DEVICE_BLOCK_FRAMES = 1024;

// Called on the audio thread with each block after the mixer library has mixed its own
// sounds into it: `frames` stereo frames at `samples`, to be added to in place.
using AudioMixHook = void (*)(void* user, int16_t* samples, int32_t frames);

// Starts the audio subsystem and opens the default output device in the fixed format.
// False (and nothing open) when either fails; after a failed device open the subsystem
// stays started for the next open, so a failure costs no wait for its shutdown. Opening
// an open device does nothing and is true.
bool openAudioDevice();
// Begins openAudioDevice on a helper thread and returns at once, so the device's slow
// parts (probing the sound servers and cards, opening the output) overlap the caller's own
// work; the next openAudioDevice waits for it and gives its result without a second try.
// Nothing when the device is open or an open is under way. Until that openAudioDevice, no
// other call of this service may be made, and no other SDL subsystem started or stopped
// (the audio start-up counts the subsystems too).
void beginOpeningAudioDevice();
// Removes the hook and closes the device and the audio subsystem; nothing when closed.
void closeAudioDevice();
bool audioDeviceIsOpen();
// Why the last open failed, as one line without a line end (the audio library's own
// words); empty after a successful open. The audio library's ALSA backend prints nothing
// of its own on stderr: its errors come back here through the failed open instead.
const char* audioDeviceFailureReason();

// The format the device really runs at; false when it is closed.
bool queryAudioDeviceFormat(int32_t& rate, int32_t& channels, int32_t& bits);

// Installs the hook (null removes it). The hook is never called after this returns with
// another hook or null, so its user data may then be freed.
void setAudioMixHook(AudioMixHook hook, void* user);

// Follows the keyboard focus of one window for the sound: onFocus(user, focused) is called
// at once with the window's present focus and then on the main thread whenever it changes.
// A null window stops following (no further calls). Only one window is followed at a time.
using AudioFocusCallback = void (*)(void* user, bool focused);
void followAudioFocusWindow(WindowHandle window, AudioFocusCallback onFocus, void* user);

} // namespace tdl
