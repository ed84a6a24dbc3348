// The engine window and its OpenGL context (see display_window.h).
#include "graphics/display_window.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "graphics/display_modes.h"
#include "graphics/offscreen_screens.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "platform/gl.h"
#include "platform/message_box.h"
#include "runtime/timer.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/runtime_errors.h"

namespace tdl {

// Set once initVideo succeeds, so later createDisplay calls skip the video start-up.
bool windowClassRegistered = false;
// Keeps the software-renderer warning to one per process.
bool softwareWarningShown = false;
// Filled from GL_RENDERER the first time that returns text; rendererStringKnown stays false while
// no context answers.
std::string rendererString;
bool rendererStringKnown = false;
// Recorded by createDisplay from the desktop mode.
int32_t desktopWidth = 0;
int32_t desktopHeight = 0;

void logFailedEntryPoint(const char* name) {
    char line[128];
    // The name is padded to 35 columns; snprintf cuts the line at 127 characters.
    std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name);
    appendErrorLog(line);
}

namespace {

constexpr const char* WINDOW_TITLE = "Tindrel";
constexpr const char* WARNING_CAPTION = "No OpenGL Hardware Drivers";
constexpr const char* BUILT_IN_WARNING =
    "Please update your GFX adapter's driver\nso it can render OpenGL by HARDWARE\n\n\n"
    "Bitte aktualisieren Sie Ihren\nGrafkkartentreiber, damit er OpenGL\nper HARDWARE "
    "unterst\xFCtzt!";
// The buffer is one byte larger, so the text read always ends in a zero.
constexpr int WARNING_FILE_LIMIT = 2047;

// Stores the entry point when its extensions are present; otherwise logs it and leaves null.
template <typename Pointer> void fetch(Pointer& slot, const char* name, bool present) {
    // With present false the lookup is skipped; the slot stays null and the name is logged.
    slot = present ? reinterpret_cast<Pointer>(lookupGlFunction(name)) : nullptr;
    if (!slot) logFailedEntryPoint(name);
}

const char* glText(GLenum name) {
    return reinterpret_cast<const char*>(glGetString(name));
}

// Returns an empty string until a current context reports a renderer.
const std::string& currentRendererString() {
    if (!rendererStringKnown) {
        const char* text = glText(GL_RENDERER);
        if (text) {
            rendererString = text;
            rendererStringKnown = true;
        }
    }
    return rendererString;
}

// The pixel formats tried in turn: the one asked for, then with less of what GLX may refuse.
// Each refusal is logged.
WindowHandle createWindowWithFormat(int32_t width, int32_t height, int32_t bitsPerPixel,
                                    int32_t samples) {
    PixelFormatRequest format;
    // Colour bits are capped at 24: 32 asks for 24, 16 stays 16.
    format.colourBits = bitsPerPixel < 24 ? bitsPerPixel : 24;
    format.samples = samples;
    // Fields are colour, alpha, depth, stencil and samples, as the log line below prints them. The
    // first window created wins; when all four are refused there are four log lines and null.
    const PixelFormatRequest chain[] = {
        format,
        {format.colourBits, 8, 24, 0, samples},
        {format.colourBits, 8, 16, 0, samples},
        {format.colourBits, 0, 16, 0, samples},
    };
    for (const PixelFormatRequest& f : chain) {
        if (WindowHandle window = createWindow(WINDOW_TITLE, width, height, f)) return window;
        char line[160];
        std::snprintf(line, sizeof line,
                      "pixel format refused: colour %d alpha %d depth %d stencil %d samples %d\n",
                      f.colourBits, f.alphaBits, f.depthBits, f.stencilBits, f.samples);
        appendErrorLog(line);
    }
    return nullptr;
}

// A context just made current: its stencil bits are read and its stencil buffer cleared
// once (the shadow pass counts in it, and a new buffer holds anything).
void prepareNewContext(OpenGLLumora& g) {
    // The stencil bit count is kept on the object for the shadow pass.
    GLint bits = 0;
    glGetIntegerv(GL_STENCIL_BITS, &bits);
    g.stencilBits = bits;
    glClearStencil(0);
    glClear(GL_STENCIL_BUFFER_BIT);
}

// Gives the window a current context: the object's context when it has one (a new one when
// that cannot be made current). False when no context can be made current.
bool makeContextCurrent(OpenGLLumora& g) {
    // True when no context existed before: only a context made here is prepared on the first path.
    const bool made = !g.glContext;
    if (made) g.glContext = createGlContext(g.window);
    if (g.glContext && makeGlContextCurrent(g.window, g.glContext)) {
        if (made) prepareNewContext(g);
        return true;
    }
    // The old context could not be made current, so it is replaced by a new one, which is prepared
    // in turn.
    deleteGlContext(g.glContext);
    g.glContext = createGlContext(g.window);
    if (!g.glContext || !makeGlContextCurrent(g.window, g.glContext)) return false;
    prepareNewContext(g);
    return true;
}

// A display that cannot be used: the window and context go, so the object holds neither.
uint8_t failDisplay(OpenGLLumora& g, const char* why) {
    // destroyDisplayWindow releases the context from the window and destroys it; the context is
    // then deleted, and the 0 lets callers return this result directly.
    appendErrorLog(why);
    destroyDisplayWindow(g);
    deleteGlContext(g.glContext);
    g.glContext = nullptr;
    return 0;
}

// No display to open: said once in the log and on standard error, since the run ends
// without a window that could show anything.
void reportNoDisplay() {
    const std::string line = std::string("no display: ") + videoFailureReason() + "\n";
    appendErrorLog(line.c_str());
    printToStderr(StringValue(line.c_str()));
}

void warnAboutSoftwareRenderer() {
    softwareWarningShown = true;
    appendErrorLog("*** OpenGL Software Emulation - update driver!\n");
    const std::string text = softwareWarningText();
    showMessageBox(WARNING_CAPTION, text.c_str(), MESSAGE_BOX_WARNING);
}

} // namespace

bool extensionListHasWord(const char* list, const char* name) {
    // A null list, a null name or an empty name is never found.
    if (!list || !name || !*name) return false;
    const size_t length = std::strlen(name);
    // The search restarts one character on, so a later whole-word match is still found. With list
    // "GL_EXT_bgra_x GL_EXT_bgra" and name "GL_EXT_bgra" the first hit is followed by '_' and
    // rejected; the second follows a space and ends at '\0', so true.
    for (const char* p = std::strstr(list, name); p; p = std::strstr(p + 1, name)) {
        const bool startsWord = p == list || p[-1] == ' ';
        const bool endsWord = p[length] == ' ' || p[length] == '\0';
        if (startsWord && endsWord) return true;
    }
    return false;
}

bool isExtensionSupported(const char* name) {
    return extensionListHasWord(glText(GL_EXTENSIONS), name);
}

std::string softwareWarningText() {
    char buffer[WARNING_FILE_LIMIT + 1] = {};
    FileReader reader{};
    // At most 2047 bytes are read; a failed read empties the buffer, and an empty text falls back
    // to the built-in warning.
    if (fileReaderOpen(reader, "opengldriver.txt")) {
        int64_t n = fileReaderSize(reader);
        if (n > WARNING_FILE_LIMIT) n = WARNING_FILE_LIMIT;
        if (n > 0 && !fileReaderRead(reader, buffer, n)) buffer[0] = '\0';
        fileReaderClose(reader);
    }
    return buffer[0] != '\0' ? std::string(buffer) : std::string(BUILT_IN_WARNING);
}

void fetchExtensionEntryPoints(const char* extensions) {
    // Cleared first, so a null extension list leaves no swap interval behind.
    glExtensions.wglSwapIntervalEXT = nullptr;
    if (!extensions) return;
    GlExtensionTable& t = glExtensions;
    // The swap interval exists when the driver accepts one.
    if (setSwapInterval(0)) t.wglSwapIntervalEXT = &setSwapInterval;
    // A looked-up name is never null here, so each group also needs the extension that
    // really defines its entry points.
    if (extensionListHasWord(extensions, "GL_ARB_multitexture")) {
        fetch(t.glActiveTextureARB, "glActiveTextureARB", true);
        fetch(t.glMultiTexCoord2fARB, "glMultiTexCoord2fARB", true);
        fetch(t.glClientActiveTextureARB, "glClientActiveTextureARB", true);
        // The buffer-object entry points are fetched only inside the multitexture group.
        const bool buffers = extensionListHasWord(extensions, "GL_ARB_vertex_buffer_object");
        fetch(t.glGenBuffersARB, "glGenBuffersARB", buffers);
        fetch(t.glBindBufferARB, "glBindBufferARB", buffers);
        fetch(t.glBufferDataARB, "glBufferDataARB", buffers);
        fetch(t.glDeleteBuffersARB, "glDeleteBuffersARB", buffers);
        fetch(t.glMapBufferARB, "glMapBufferARB", buffers);
        fetch(t.glUnmapBufferARB, "glUnmapBufferARB", buffers);
        fetch(t.glGetBufferParameterivARB, "glGetBufferParameterivARB", buffers);
    }
    if (extensionListHasWord(extensions, "GL_ARB_fragment_program")) {
        const bool shaders = extensionListHasWord(extensions, "GL_ARB_shader_objects");
        // The vertex attribute entry points need both the shader-object and the vertex-shader
        // extensions.
        const bool vertexShaders =
            shaders && extensionListHasWord(extensions, "GL_ARB_vertex_shader");
        fetch(t.glCreateProgramObjectARB, "glCreateProgramObjectARB", shaders);
        fetch(t.glDeleteObjectARB, "glDeleteObjectARB", shaders);
        fetch(t.glCreateShaderObjectARB, "glCreateShaderObjectARB", shaders);
        fetch(t.glShaderSourceARB, "glShaderSourceARB", shaders);
        fetch(t.glCompileShaderARB, "glCompileShaderARB", shaders);
        fetch(t.glGetObjectParameterivARB, "glGetObjectParameterivARB", shaders);
        fetch(t.glAttachObjectARB, "glAttachObjectARB", shaders);
        fetch(t.glGetInfoLogARB, "glGetInfoLogARB", shaders);
        fetch(t.glLinkProgramARB, "glLinkProgramARB", shaders);
        fetch(t.glUseProgramObjectARB, "glUseProgramObjectARB", shaders);
        fetch(t.glGetUniformLocationARB, "glGetUniformLocationARB", shaders);
        fetch(t.glUniform1fARB, "glUniform1fARB", shaders);
        fetch(t.glUniform1iARB, "glUniform1iARB", shaders);
        fetch(t.glGetAttribLocationARB, "glGetAttribLocationARB", vertexShaders);
        fetch(t.glVertexAttrib1fARB, "glVertexAttrib1fARB", vertexShaders);
    }
}

int32_t chooseMultisamplePixelFormat(int32_t samples) {
    // The multisample formats exist only where the driver lists multisampling.
    if (!isExtensionSupported("GL_ARB_multisample")) return 0;
    if (samples <= 0) return 0;
    PixelFormatRequest format;
    for (;;) {
        format.samples = samples;
        if (pixelFormatWorks(format)) return samples;
        if (samples / 2 == 0) return 0;
        samples >>= 1;
    }
}

uint8_t createDisplay(OpenGLLumora& g, ModuleInstance instance, int32_t width, int32_t height,
                      int32_t bitsPerPixel, int32_t framesPerSecond, int32_t samples) {
    // A swap interval found by an earlier display is reset to 0 first.
    if (glExtensions.wglSwapIntervalEXT) glExtensions.wglSwapIntervalEXT(0);
    g.framePeriod = framePeriodFor(framesPerSecond);
    if (!windowClassRegistered) {
        if (!initVideo()) {
            reportNoDisplay();
            return 0;
        }
        windowClassRegistered = true;
    }
    g.instance = instance;
    appendErrorLog("WIN32 init video\n");
    int desktopBits = 0;
    {
        int w = 0, h = 0;
        getDesktopMode(w, h, desktopBits);
        desktopWidth = w;
        desktopHeight = h;
    }
    // Depth 0 takes the desktop's, or 32 when the desktop reports none.
    if (bitsPerPixel == 0) bitsPerPixel = desktopBits > 0 ? desktopBits : 32;

    g.window = createWindowWithFormat(width, height, bitsPerPixel, 0);
    if (!g.window) return 0;
    int rectWidth = 0, rectHeight = 0;
    getWindowSize(g.window, rectWidth, rectHeight);
    // A zero width or height is taken from the created window, as a positive size.
    if (width == 0) width = rectWidth < 0 ? -rectWidth : rectWidth;
    if (height == 0) height = rectHeight < 0 ? -rectHeight : rectHeight;
    g.fullscreen = 0;
    g.bitsPerPixel = bitsPerPixel;
    g.windowWidth = width;
    g.windowHeight = height;
    // Every GL call below needs this context current.
    if (!makeContextCurrent(g)) return failDisplay(g, "no OpenGL context\n");

    if (samples != 0) {
        const int32_t found = chooseMultisamplePixelFormat(samples);
        if (found != 0) {
            // A multisample format needs a new window, so the first one goes, together with its
            // sprite textures and sizes.
            destroyDisplayWindow(g);
            g.window = createWindowWithFormat(width, height, bitsPerPixel, found);
            // With no new window the context is deleted and the object holds neither.
            if (!g.window) {
                deleteGlContext(g.glContext);
                g.glContext = nullptr;
                return 0;
            }
            // The first context belongs to the old format: it goes before the new one is made.
            deleteGlContext(g.glContext);
            g.glContext = nullptr;
            if (!makeContextCurrent(g)) return failDisplay(g, "no OpenGL context\n");
        }
    }

    if (!softwareWarningShown) {
        const std::string& renderer = currentRendererString();
        const bool known = rendererStringKnown;
        // Only a known renderer string is checked, so a run without one shows no warning.
        if (known &&
            (rendererIsSoftware(renderer.c_str()) || renderer == "Mesa Windows GDI Driver"))
            warnAboutSoftwareRenderer();
    }

    glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
    // Set again because destroyDisplayWindow zeroes the size and the fullscreen flag in the
    // multisample path.
    g.bitsPerPixel = bitsPerPixel;
    g.windowWidth = width;
    g.windowHeight = height;
    g.logicalWidth = 0;
    g.logicalHeight = 0;
    g.fullscreen = 0;

    appendErrorLog("get accurate timer - 1st call\n");
    // Frame pacing starts from now.
    g.nextFrameDue = getTimerMs();
    appendErrorLog("flip - 1st call\n");
    presentFrame(g, nullptr);

    const char* extensions = glText(GL_EXTENSIONS);
    fetchExtensionEntryPoints(extensions);

    g.bgraSupported = 0;
    // A plain substring test, so either name anywhere in the list counts.
    if (extensions && (std::strstr(extensions, "_texture_format_BGRA8888") ||
                       std::strstr(extensions, "GL_EXT_bgra")))
        g.bgraSupported = 1;
    if (g.bgraSupported) {
        appendErrorLog("BGRA ext supported\n");
    } else {
        // The whole extension list is logged when BGRA is missing.
        std::string line = "BGRA ext NOT supported\n";
        line += extensions ? extensions : "";
        line += "\n";
        appendErrorLog(line.c_str());
    }

    GLint maxTextureSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxTextureSize);
    char line[64];
    std::snprintf(line, sizeof line, "Texture size limit: %d\n", maxTextureSize);
    appendErrorLog(line);

    appendErrorLog("init fbo\n");
    loadFramebufferExtensions();

    // The window stays hidden after creation; the display modes frame and show it.
    hideWindow(g.window);

    appendErrorLog("2D VP\n");
    resetRenderState(g);
    appendErrorLog("LUMI init [OK]\n");
    return 1;
}

} // namespace tdl
