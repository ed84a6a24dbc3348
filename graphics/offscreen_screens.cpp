// Off-screen screens: framebuffer entry points and records, the 32 screens, and the emulation
// through the scratch sprite when a screen's framebuffer cannot be bound.
#include "graphics/offscreen_screens.h"

#include <cstdio>

#include "graphics/display_window.h"
#include "graphics/image_buffer.h"
#include "graphics/orientation.h"
#include "graphics/pixel_collision.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/screen_grab.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_store.h"
#include "platform/gl.h"
#include "runtime/error_log.h"

namespace tdl {

// The framebuffer extension's entry points, filled by loadFramebufferExtensions; every caller
// checks its own entry for null before calling it, because only glGenFramebuffersEXT decides
// availability.
FramebufferEntryPoints framebufferEntryPoints;
// Becomes true only when glGenFramebuffersEXT resolved; bind, unbind and the binding queries all
// return early while it is false.
bool framebufferAvailable = false;
// The orientation held while a screen is emulated in the back buffer: useOffscreenScreen saves it
// and forces 0, and endOffscreenScreen puts it back. One value serves all screens, which works
// because selecting a screen always ends the current one first.
int32_t savedOrientation = 0;

namespace {

// Enough to drain every error flag a driver keeps; without a context glGetError may answer
// an error forever.
constexpr int GL_ERROR_DRAIN_LIMIT = 64;

// Clears pending error flags so the glGetError after the depth storage call reports only that
// call. The loop stops at the first GL_NO_ERROR or after 64 reads, whichever comes first.
void drainGlErrors() {
    for (int i = 0; i < GL_ERROR_DRAIN_LIMIT && glGetError() != GL_NO_ERROR; ++i) {
    }
}

// Formats at most two ints into a 128-byte line; snprintf cuts longer output short. Formats with
// one %d ignore b.
void logFormatted(const char* format, int a, int b = 0) {
    char line[128];
    std::snprintf(line, sizeof line, format, a, b);
    appendErrorLog(line);
}

// When the extension is absent the slot is set to null without a lookup. Each null slot logs its
// name once through logFailedEntryPoint.
template <typename Pointer>
void fetchFramebufferEntry(Pointer& slot, const char* name, bool present) {
    slot = present ? reinterpret_cast<Pointer>(lookupGlFunction(name)) : nullptr;
    if (!slot) logFailedEntryPoint(name);
}

// The unsigned cast turns negative numbers into huge values, so one compare rejects both sides: -1
// becomes 4294967295, which is not below 32.
bool validScreen(int32_t n) {
    return static_cast<uint32_t>(n) < static_cast<uint32_t>(OFFSCREEN_SCREEN_COUNT);
}

} // namespace

void loadFramebufferExtensions() {
    FramebufferEntryPoints& e = framebufferEntryPoints;
    // The loader answers every name, so presence comes from the extension string.
    const bool present = isExtensionSupported("GL_EXT_framebuffer_object");
    fetchFramebufferEntry(e.glBindRenderbufferEXT, "glBindRenderbufferEXT", present);
    fetchFramebufferEntry(e.glDeleteRenderbuffersEXT, "glDeleteRenderbuffersEXT", present);
    fetchFramebufferEntry(e.glGenRenderbuffersEXT, "glGenRenderbuffersEXT", present);
    fetchFramebufferEntry(e.glRenderbufferStorageEXT, "glRenderbufferStorageEXT", present);
    fetchFramebufferEntry(e.glBindFramebufferEXT, "glBindFramebufferEXT", present);
    fetchFramebufferEntry(e.glDeleteFramebuffersEXT, "glDeleteFramebuffersEXT", present);
    fetchFramebufferEntry(e.glGenFramebuffersEXT, "glGenFramebuffersEXT", present);
    fetchFramebufferEntry(e.glCheckFramebufferStatusEXT, "glCheckFramebufferStatusEXT", present);
    fetchFramebufferEntry(e.glFramebufferTexture2DEXT, "glFramebufferTexture2DEXT", present);
    fetchFramebufferEntry(e.glFramebufferRenderbufferEXT, "glFramebufferRenderbufferEXT", present);
    fetchFramebufferEntry(e.glGetFramebufferAttachmentParameterivEXT,
                          "glGetFramebufferAttachmentParameterivEXT", present);
    // Availability depends on this one entry alone, so the other entries may still be null while
    // it is true.
    framebufferAvailable = e.glGenFramebuffersEXT != nullptr;
    if (!framebufferAvailable) appendErrorLog("can't use framebuffer object\n");
}

bool bindFramebuffer(OffscreenScreen& record) {
    if (!framebufferAvailable) return false;
    // A bindingToRestore of -1 means unbound. Binding again would overwrite the saved binding and
    // lose the framebuffer to return to.
    if (record.bindingToRestore != -1) {
        appendErrorLog("Trying to rebind the same FBO again. Need to end first\n");
        return false;
    }
    // A missing bind entry point refuses the bind rather than calling null.
    if (!framebufferEntryPoints.glBindFramebufferEXT) return false;
    // The binding in force now, whether 0 or another framebuffer, is what unbindFramebuffer
    // restores.
    GLint current = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &current);
    record.bindingToRestore = current;
    framebufferEntryPoints.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT,
                                                static_cast<GLuint>(record.framebuffer));
    return true;
}

bool unbindFramebuffer(OffscreenScreen& record) {
    if (!framebufferAvailable || record.bindingToRestore == -1) return false;
    if (framebufferEntryPoints.glBindFramebufferEXT)
        framebufferEntryPoints.glBindFramebufferEXT(GL_FRAMEBUFFER_EXT,
                                                    static_cast<GLuint>(record.bindingToRestore));
    // This is reset even when the bind entry point is missing, so the record counts as unbound
    // afterwards.
    record.bindingToRestore = -1;
    return true;
}

void destroyFramebuffer(OffscreenScreen& record) {
    const FramebufferEntryPoints& e = framebufferEntryPoints;
    // Unbinding first restores the saved binding before the framebuffer it replaced is deleted.
    if (framebufferAvailable && record.bindingToRestore != -1) unbindFramebuffer(record);
    if (record.framebuffer != 0 && e.glDeleteFramebuffersEXT) {
        const GLuint name = static_cast<GLuint>(record.framebuffer);
        e.glDeleteFramebuffersEXT(1, &name);
    }
    if (record.depthRenderbuffer != 0 && e.glDeleteRenderbuffersEXT) {
        const GLuint name = static_cast<GLuint>(record.depthRenderbuffer);
        e.glDeleteRenderbuffersEXT(1, &name);
    }
    // The record goes back to its default values. Its width then reads 0, which findFreeScreen and
    // useOffscreenScreen treat as no screen.
    record = OffscreenScreen{};
}

bool createFramebuffer(OffscreenScreen& record, int32_t width, int32_t height, uint32_t texture,
                       bool withDepth) {
    const FramebufferEntryPoints& e = framebufferEntryPoints;
    // Re-creating on a used record first releases its old framebuffer and renderbuffer.
    destroyFramebuffer(record);
    if (width < 1 || height < 1) {
        logFormatted("can't create FBO for neg dims %dx%d\n", width, height);
        return false;
    }
    // Any of these entry points missing refuses the creation without a log line. The record is
    // already empty at this point.
    if (!e.glGenFramebuffersEXT || !e.glGenRenderbuffersEXT || !e.glBindRenderbufferEXT ||
        !e.glRenderbufferStorageEXT || !e.glCheckFramebufferStatusEXT || !e.glBindFramebufferEXT ||
        !e.glFramebufferTexture2DEXT)
        return false;
    // Without the attach entry point a depth buffer cannot be used.
    if (!e.glFramebufferRenderbufferEXT) withDepth = false;

    GLuint framebuffer = 0;
    e.glGenFramebuffersEXT(1, &framebuffer);
    // Stored before the zero check so that a later destroyFramebuffer sees and deletes it.
    record.framebuffer = static_cast<int32_t>(framebuffer);
    if (framebuffer == 0) {
        appendErrorLog("glGenFramebuffersExt failed\n");
        return false;
    }
    // The attach calls below act on the bound framebuffer, so bind has to come first. It saves the
    // previous binding for the unbind at the end.
    bindFramebuffer(record);
    bindTexture2D(texture);
    e.glFramebufferTexture2DEXT(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_TEXTURE_2D,
                                texture, 0);
    if (withDepth) {
        GLuint depth = 0;
        e.glGenRenderbuffersEXT(1, &depth);
        record.depthRenderbuffer = static_cast<int32_t>(depth);
        if (depth == 0) {
            appendErrorLog("glGenRenderbuffersExt failed\n");
            unbindFramebuffer(record);
            destroyFramebuffer(record);
            return false;
        }
        e.glBindRenderbufferEXT(GL_RENDERBUFFER_EXT, depth);
        // Without this drain, an older error would read as a failure of the 32-bit format.
        drainGlErrors();
        e.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT32, width, height);
        // The format is tried at 32, then 24, then 16 bits. The 16-bit attempt is not checked; the
        // completeness test below decides.
        if (glGetError() == GL_INVALID_ENUM) {
            appendErrorLog("depth 32 failed, try 24\n");
            e.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT24, width, height);
            if (glGetError() == GL_INVALID_ENUM)
                e.glRenderbufferStorageEXT(GL_RENDERBUFFER_EXT, GL_DEPTH_COMPONENT16, width,
                                           height);
        }
        e.glFramebufferRenderbufferEXT(GL_FRAMEBUFFER_EXT, GL_DEPTH_ATTACHMENT_EXT,
                                       GL_RENDERBUFFER_EXT, depth);
    }
    const GLenum status = e.glCheckFramebufferStatusEXT(GL_FRAMEBUFFER_EXT);
    // A status of 0 means the check itself raised an error, which is logged in hex.
    if (status == 0)
        logFormatted("glCheckFramebufferStatusExt()=0: glError=%x\n",
                     static_cast<int>(glGetError()));
    // Unbinding here, before the outcome is judged, leaves the earlier binding in place on success
    // and on failure alike.
    unbindFramebuffer(record);
    if (status == GL_FRAMEBUFFER_COMPLETE_EXT) {
        record.width = width;
        record.height = height;
        return true;
    }
    // The status is printed in hex: the test's incomplete-attachment status prints as 8cd6.
    logFormatted("glBindRenderbufferExt failed %x\n", static_cast<int>(status));
    destroyFramebuffer(record);
    // The retry passes withDepth false, so the recursion goes at most one level deep.
    if (withDepth) {
        appendErrorLog("Trying without a depth buffer as a fallback...\n");
        return createFramebuffer(record, width, height, texture, false);
    }
    appendErrorLog("CAN'T CREATE FRAMEBUFFER (CREATESCREEN)\n");
    return false;
}

int32_t getCurrentFramebuffer() {
    if (!framebufferAvailable) return 0;
    GLint current = 0;
    glGetIntegerv(GL_FRAMEBUFFER_BINDING_EXT, &current);
    return current;
}

// Reads the attachment of whichever framebuffer is bound now; with none bound, or on a failed
// query, name stays 0.
int32_t getColourAttachmentName() {
    const auto query = framebufferEntryPoints.glGetFramebufferAttachmentParameterivEXT;
    if (!framebufferAvailable || !query) return 0;
    GLint name = 0;
    query(GL_FRAMEBUFFER_EXT, GL_COLOR_ATTACHMENT0_EXT, GL_FRAMEBUFFER_ATTACHMENT_OBJECT_NAME_EXT,
          &name);
    return name;
}

bool createOffscreenScreen(OpenGLLumora& g, int32_t n, int32_t spriteId, int32_t width,
                           int32_t height) {
    if (!validScreen(n)) return false;
    // Ending first restores the binding, or undoes the emulation, of any screen in use before
    // screen n is rebuilt.
    endOffscreenScreen(g);
    OffscreenScreen& screen = g.screens[n];
    destroyFramebuffer(screen);
    // The old sprite is deleted before its record is fetched. An id with no record refuses the
    // call, but screen n has already been destroyed by then.
    if (spriteId >= 0) deleteSprite(g, spriteId);
    SpriteRecord* sprite = spriteRecordOf(g, spriteId);
    // Returning here leaves screen n empty; the test relies on this when screen 0 is released.
    if (width <= 0 || height <= 0 || sprite == nullptr) return false;
    // Larger sides could not become a texture, and would overflow the records' 16-bit sizes.
    const int32_t maxSide = maxTextureSide();
    if (width > maxSide || height > maxSide) return false;
    // The texture sides come from textureSideFor. In the tests, 100x50 gives 128x64 and 8 gives
    // 16.
    const int32_t texW = textureSideFor(width);
    const int32_t texH = textureSideFor(height);
    ImageBuffer blank;
    if (!resizeImageBuffer(blank, texW, texH)) {
        destroyFramebuffer(screen);
        return false;
    }
    // An upload failure leaves the screen empty. A later framebuffer failure keeps the blank
    // sprite made here.
    if (!uploadImageTexture(blank, 0, 0, texW, texH, *sprite, nullptr, false, false)) return false;
    sprite->texW = static_cast<int16_t>(texW);
    sprite->texH = static_cast<int16_t>(texH);
    sprite->w = static_cast<int16_t>(width);
    sprite->h = static_cast<int16_t>(height);
    // Example: 100/128 = 0.78125, the share of the texture that holds pixels.
    sprite->uMax = static_cast<float>(width) / static_cast<float>(texW);
    sprite->vMax = static_cast<float>(height) / static_cast<float>(texH);
    // The framebuffer covers the whole texture, so screen.width and height become 128x64, not
    // 100x50.
    if (!createFramebuffer(screen, texW, texH, sprite->tex, true)) return false;
    // Set only on success. After a failure the destroyed record has width 0 and counts as free.
    screen.spriteId = spriteId;
    return true;
}

void useOffscreenScreen(OpenGLLumora& g, int32_t n) {
    if (g.currentScreen >= 0) endOffscreenScreen(g);
    // A width of 0 marks a screen that was never made or has been destroyed; drawing then stays on
    // the back buffer.
    if (!validScreen(n) || g.screens[n].width == 0) return;
    OffscreenScreen& screen = g.screens[n];
    g.currentScreen = n;
    const int32_t spriteId = screen.spriteId;
    // The sprite's visible size, not the texture's, sets the viewport. With currentScreen already
    // n, setViewport takes its off-screen branch, which does not rotate and flips y against the
    // sprite height.
    const SpriteSize size = getSpriteSize(g, spriteId);
    if (bindFramebuffer(screen)) {
        setViewport(g, 0, 0, size.w, size.h, 1.0f);
        glViewport(0, 0, size.w, size.h);
    } else {
        // Emulation: the screen's area of the back buffer is saved in the scratch sprite and
        // the screen's content drawn there; ending the screen grabs it back.
        g.currentScreen = -1;
        savedOrientation = g.orientation;
        g.orientation = 0;
        setViewport(g, 0, 0, size.w, size.h, 1.0f);
        const uint32_t key = g.transparentColour;
        // The no-key value makes the grab copy the back buffer pixels unchanged. The key is
        // restored straight after.
        g.transparentColour = NO_GRAB_KEY;
        // The screen's area of the back buffer is kept in the scratch sprite so endOffscreenScreen
        // can put it back.
        grabSpriteFromScreen(g, SCRATCH_SPRITE, 0, 0, size.w, size.h);
        g.transparentColour = key;
        fillRect(g, 0, 0, size.w, size.h, g.transparentColour);
        // Drawing the sprite over the fill makes the screen's earlier content the starting point
        // for new drawing.
        drawSprite(g, spriteId, 0, 0);
        // Set only after the grab and draw, so that endOffscreenScreen knows which screen to
        // finish.
        g.currentScreen = n;
    }
    // Drops the sprite's alpha mask, since the sprite's pixels are about to change.
    freeAlphaMask(g, spriteId);
}

void endOffscreenScreen(OpenGLLumora& g) {
    if (validScreen(g.currentScreen)) {
        OffscreenScreen& screen = g.screens[g.currentScreen];
        // In the bound case drawing already went into the texture, so restoring the binding is all
        // that is left.
        if (framebufferAvailable && screen.bindingToRestore != -1) {
            unbindFramebuffer(screen);
        } else {
            // Emulated: the back buffer is the target, so reads during the grab go there.
            g.currentScreen = -1;
            const int32_t spriteId = screen.spriteId;
            const SpriteSize size = getSpriteSize(g, spriteId);
            // Copies what was drawn in the screen's area into the screen's own sprite.
            grabSpriteFromScreen(g, spriteId, 0, 0, size.w, size.h);
            const SpriteRecord* sprite = spriteRecordOf(g, spriteId);
            // Clears the whole texture-sized area before the scratch sprite redraws the saved back
            // buffer pixels.
            fillRect(g, 0, 0, sprite ? sprite->texW : 0, sprite ? sprite->texH : 0, 0);
            drawSprite(g, SCRATCH_SPRITE, 0, 0);
            g.orientation = savedOrientation;
        }
    }
    g.currentScreen = -1;
    // A width of 0 makes computeViewport choose the whole logical window.
    setViewport(g, 0, 0, 0, 0, 1.0f);
}

// Searches from 31 down. A slot is free when its width is 0 or its spriteId is negative, even if a
// framebuffer remains.
int32_t findFreeScreen(const OpenGLLumora& g) {
    for (int32_t n = OFFSCREEN_SCREEN_COUNT - 1; n >= 0; --n)
        if (g.screens[n].width == 0 || g.screens[n].spriteId < 0) return n;
    return -1;
}

} // namespace tdl
