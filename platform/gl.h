// OpenGL service: contexts on engine windows, buffer swaps, swap interval and entry-point
// lookup, over SDL2. Entry points looked up here are never null (the loader answers any
// name), so callers decide whether an extension exists from the extension string.
#pragma once

#include "platform/window.h"

#include <cstdint>

namespace tdl {

using GlContextHandle = void*; // null = no context

// Creates a compatibility-profile context for the window (its pixel format was fixed when
// the window was made) and makes it current. Null on failure.
GlContextHandle createGlContext(WindowHandle window);
// Makes the context current on the window; a null context releases the current one.
bool makeGlContextCurrent(WindowHandle window, GlContextHandle context);
void deleteGlContext(GlContextHandle context); // null is ignored

// Address of a GL entry point by name. Never use a non-null answer as proof of presence.
void* lookupGlFunction(const char* name);

// Sets the swap interval of the current context (0 = no vertical sync). True when the
// driver accepted it.
bool setSwapInterval(int interval);

// Shows the back buffer of the window's current context.
void swapWindowBuffers(WindowHandle window);
// Swaps done on live windows since the process started (for diagnostics and tests).
uint64_t bufferSwapCount();
// For tests: a function called before each of those swaps, with the frame about to be shown
// in the back buffer (null: none). It sees every frame, whatever else runs or how fast.
void setBufferSwapObserver(void (*observer)());

// True when a window and context of this format can be made: tried on a throwaway hidden
// window, after which the previously current context is current again.
bool pixelFormatWorks(const PixelFormatRequest& format);

// The Linux form of a generic (software) pixel format: the renderer string starts with
// "llvmpipe" or "softpipe" or holds "Software Rasterizer". A null string is not software.
bool rendererIsSoftware(const char* renderer);

} // namespace tdl
