// Off-screen screens on framebuffer objects: the framebuffer extension's entry points, the
// framebuffer record operations (also used for sprite read-back), the 32 screens of the
// graphics object, and the emulation in the back buffer when a screen's bind is refused.
#pragma once

#include "graphics/graphics_globals.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

// The framebuffer extension's entry points; null while absent. Tests clear entries to make
// them absent.
struct FramebufferEntryPoints {
    PFNGLBINDRENDERBUFFEREXTPROC glBindRenderbufferEXT = nullptr;
    PFNGLDELETERENDERBUFFERSEXTPROC glDeleteRenderbuffersEXT = nullptr;
    PFNGLGENRENDERBUFFERSEXTPROC glGenRenderbuffersEXT = nullptr;
    PFNGLRENDERBUFFERSTORAGEEXTPROC glRenderbufferStorageEXT = nullptr;
    PFNGLBINDFRAMEBUFFEREXTPROC glBindFramebufferEXT = nullptr;
    PFNGLDELETEFRAMEBUFFERSEXTPROC glDeleteFramebuffersEXT = nullptr;
    PFNGLGENFRAMEBUFFERSEXTPROC glGenFramebuffersEXT = nullptr;
    PFNGLCHECKFRAMEBUFFERSTATUSEXTPROC glCheckFramebufferStatusEXT = nullptr;
    PFNGLFRAMEBUFFERTEXTURE2DEXTPROC glFramebufferTexture2DEXT = nullptr;
    PFNGLFRAMEBUFFERRENDERBUFFEREXTPROC glFramebufferRenderbufferEXT = nullptr;
    PFNGLGETFRAMEBUFFERATTACHMENTPARAMETERIVEXTPROC glGetFramebufferAttachmentParameterivEXT =
        nullptr;
};

// Fetches the 11 entry points (present when the context lists "GL_EXT_framebuffer_object"),
// logging one "ext: ... [FAILED]" entry per missing name and "can't use framebuffer object"
// when glGenFramebuffersEXT is missing.
void loadFramebufferExtensions();

// Framebuffer records. createFramebuffer releases what the record held, then makes a complete
// framebuffer of width x height on the texture, with a depth renderbuffer when asked (the
// depth formats tried 32, 24, 16; an incomplete framebuffer with depth is retried without).
// On success width and height are set and spriteId is -1. The texture stays bound.
bool createFramebuffer(OffscreenScreen& record, int32_t width, int32_t height, uint32_t texture,
                       bool withDepth);
// Saves the current binding and binds the record; refuses a record already bound.
bool bindFramebuffer(OffscreenScreen& record);
// Restores the binding saved by bindFramebuffer; false when the record is not bound.
bool unbindFramebuffer(OffscreenScreen& record);
// Unbinds, deletes the framebuffer and renderbuffer and empties the record.
void destroyFramebuffer(OffscreenScreen& record);
// The graphics object's teardown form.
inline void destroyFramebuffer(OpenGLLumora&, OffscreenScreen& record) {
    destroyFramebuffer(record);
}
// GL_FRAMEBUFFER_BINDING_EXT; 0 without the facility.
int32_t getCurrentFramebuffer();
// Name of the object at GL_COLOR_ATTACHMENT0_EXT of the bound framebuffer; 0 without the
// facility or the query entry point.
int32_t getColourAttachmentName();

// Makes screen n (0 to 31) render into a new blank sprite of width x height. Sizes above
// the texture limit are refused.
bool createOffscreenScreen(OpenGLLumora& g, int32_t n, int32_t spriteId, int32_t width,
                           int32_t height);
// Ends the current screen, then directs drawing into screen n; n outside 0..31 or a screen
// that does not exist leaves drawing on the back buffer.
void useOffscreenScreen(OpenGLLumora& g, int32_t n);
// Directs drawing back to the back buffer and resets the viewport to the whole window.
void endOffscreenScreen(OpenGLLumora& g);
// The highest free screen slot from 31 down, or -1 when all 32 exist.
int32_t findFreeScreen(const OpenGLLumora& g);

} // namespace tdl
