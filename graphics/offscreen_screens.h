// Off-screen screens on framebuffer objects. For now only what the graphics object's
// teardown, the present and the window creation call; the screens themselves come later.
#pragma once

#include "graphics/graphics_object.h"

namespace tdl {

// Directs drawing back to the back buffer and resets the viewport to the whole window.
// No screen can be made current yet, so only the back-buffer state is restored.
void endOffscreenScreen(OpenGLLumora& g);

// Empties a framebuffer record. No framebuffer can exist yet, so nothing is deleted in GL.
void destroyFramebuffer(OpenGLLumora& g, OffscreenScreen& screen);

// Fetching the framebuffer entry points belongs with the screens; nothing to fetch yet.
void loadFramebufferExtensions();

} // namespace tdl
