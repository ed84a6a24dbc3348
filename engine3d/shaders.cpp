// GLSL program slots (see shaders.h).
#include "engine3d/shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <memory>
#include <new>
#include <string>

#include "engine3d/lumora3d.h"
#include "graphics/gl_extensions.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/runtime_errors.h"

namespace tdl {

bool shaderSupportMessagePending = true;
int32_t (*engine3DDebugModeHook)() = nullptr;

namespace {

constexpr GLenum VERTEX_SHADER = 0x8B31;
constexpr GLenum FRAGMENT_SHADER = 0x8B30;
constexpr GLenum COMPILE_STATUS = 0x8B81;
constexpr GLenum LINK_STATUS = 0x8B82;
constexpr GLenum INFO_LOG_LENGTH = 0x8B84;

const GlExtensionTable& gl() {
    return glExtensions;
}

bool inSlotRange(uint32_t slot) {
    return slot < static_cast<uint32_t>(SHADER_SLOT_COUNT);
}

void report(ShaderErrorCallback callback, const char* text) {
    if (callback != nullptr) callback(text);
}

// The whole source as a terminated text; null when it does not open, reads short, is empty
// or exceeds SHADER_SOURCE_LIMIT.
std::unique_ptr<char[]> readSource(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    FileReader reader{};
    if (!fileReaderOpen(reader, name)) return nullptr;
    const int64_t size = fileReaderSize(reader);
    std::unique_ptr<char[]> text;
    if (size > SHADER_SOURCE_LIMIT) {
        appendErrorLog((std::string("shader source too large: ") + name + "\n").c_str());
    } else if (size > 0) {
        text.reset(new (std::nothrow) char[static_cast<size_t>(size) + 1]);
        if (text && fileReaderRead(reader, text.get(), size))
            text[size] = '\0';
        else
            text.reset();
    }
    fileReaderClose(reader);
    return text;
}

// The object's info log; empty when it has none or the entry points are missing.
std::string infoLogOf(uint32_t object) {
    if (!gl().glGetObjectParameterivARB || !gl().glGetInfoLogARB) return {};
    GLint length = 0;
    gl().glGetObjectParameterivARB(object, INFO_LOG_LENGTH, &length);
    if (length <= 0) return {};
    // The length counts the terminator; one byte more keeps a driver that does not count it
    // inside the buffer, and the last byte is terminated whatever GL wrote.
    std::string log(static_cast<size_t>(length) + 1, '\0');
    GLsizei written = 0;
    gl().glGetInfoLogARB(object, length + 1, &written, log.data());
    log.resize(written >= 0 && written <= length ? static_cast<size_t>(written) : 0);
    return log;
}

GLint statusOf(uint32_t object, GLenum which) {
    GLint status = 0;
    if (gl().glGetObjectParameterivARB) gl().glGetObjectParameterivARB(object, which, &status);
    return status;
}

// A failed compile or link: its info log and the message to the callback and to the log.
void reportFailure(uint32_t object, const char* message, ShaderErrorCallback callback) {
    const std::string log = infoLogOf(object);
    if (!log.empty()) {
        appendErrorLog((log.back() == '\n' ? log : log + "\n").c_str());
        report(callback, log.c_str());
    }
    appendErrorLog((std::string(message) + "\n").c_str());
    report(callback, message);
}

// One stage: a shader object of the type holding the source, compiled. False when it does
// not compile; the object stays in `handle` either way.
bool compileStage(uint32_t& handle, GLenum type, const char* source, const char* failure,
                  ShaderErrorCallback callback) {
    handle = gl().glCreateShaderObjectARB(type);
    const GLcharARB* sources[1] = {source};
    if (gl().glShaderSourceARB) gl().glShaderSourceARB(handle, 1, sources, nullptr);
    gl().glCompileShaderARB(handle);
    if (statusOf(handle, COMPILE_STATUS) != 0) return true;
    reportFailure(handle, failure, callback);
    return false;
}

// The slot's current program, or 0 when there is no current slot or it holds no linked one.
uint32_t currentProgram(const Lumora3D& e) {
    if (e.currentShader < 0 || e.currentShader >= SHADER_SLOT_COUNT) return 0;
    const ShaderSlot& s = e.shaderSlots[e.currentShader];
    return s.linked != 0 ? s.program : 0;
}

void reportUndefined(const char* what, const char* name, ShaderErrorCallback callback) {
    report(callback, what);
    report(callback, name);
}

// A uniform of the current program by name, sent through `send` with its location.
template <typename Send>
void setUniform(const Lumora3D& e, const char* name, ShaderErrorCallback callback, Send send) {
    const uint32_t program = currentProgram(e);
    if (!gl().glGetUniformLocationARB || program == 0 || name == nullptr) return;
    const GLint location = gl().glGetUniformLocationARB(program, name);
    if (location != -1)
        send(location);
    else
        reportUndefined("undefined uniform:", name, callback);
}

} // namespace

bool loadShader(Lumora3D& e, uint32_t slot, const char* vertexName, const char* fragmentName,
                ShaderErrorCallback callback) {
    if (!inSlotRange(slot)) return false;
    if (!gl().glCreateShaderObjectARB || !gl().glCompileShaderARB || !gl().glLinkProgramARB) {
        if (callback != nullptr && shaderSupportMessagePending) {
            callback(NO_SHADER_SUPPORT_TEXT);
            shaderSupportMessagePending = false;
        }
        return false;
    }
    deleteShaderSlot(e, slot);
    ShaderSlot& s = e.shaderSlots[slot];
    bool success = false;
    if (const auto source = readSource(vertexName))
        success = compileStage(s.vertexShader, VERTEX_SHADER, source.get(), "vertex shader failed",
                               callback);
    if (const auto source = readSource(fragmentName))
        success = compileStage(s.fragmentShader, FRAGMENT_SHADER, source.get(),
                               "fragment shader failed", callback);
    if (success && (s.vertexShader != 0 || s.fragmentShader != 0) &&
        gl().glCreateProgramObjectARB) {
        s.program = gl().glCreateProgramObjectARB();
        if (gl().glAttachObjectARB) {
            if (s.vertexShader != 0) gl().glAttachObjectARB(s.program, s.vertexShader);
            if (s.fragmentShader != 0) gl().glAttachObjectARB(s.program, s.fragmentShader);
        }
        gl().glLinkProgramARB(s.program);
        success = statusOf(s.program, LINK_STATUS) != 0;
        if (!success) reportFailure(s.program, "link shader failed", callback);
        s.linked = success ? 1 : 0;
    }
    // The running program was just deleted: the slot's new one (or none) takes its place,
    // so that uniforms set from now on reach what draws.
    if (e.currentShader == static_cast<int32_t>(slot)) useShader(e, slot);
    return success;
}

void useShader(Lumora3D& e, uint32_t slot) {
    if (!gl().glUseProgramObjectARB) return;
    if (inSlotRange(slot)) {
        e.currentShader = static_cast<int32_t>(slot);
        gl().glUseProgramObjectARB(currentProgram(e));
    } else {
        gl().glUseProgramObjectARB(0);
        e.currentShader = -1;
    }
}

void setShaderUniformFloat(Lumora3D& e, const char* name, float value,
                           ShaderErrorCallback callback) {
    if (!gl().glUniform1fARB) return;
    setUniform(e, name, callback, [value](GLint at) { gl().glUniform1fARB(at, value); });
}

void setShaderUniformInt(Lumora3D& e, const char* name, int32_t value,
                         ShaderErrorCallback callback) {
    if (!gl().glUniform1iARB) return;
    setUniform(e, name, callback, [value](GLint at) { gl().glUniform1iARB(at, value); });
}

void setShaderAttribute(Lumora3D& e, const char* name, float value, ShaderErrorCallback callback) {
    const uint32_t program = currentProgram(e);
    if (!gl().glUseProgramObjectARB || !gl().glGetAttribLocationARB || !gl().glVertexAttrib1fARB ||
        program == 0 || name == nullptr)
        return;
    const GLint location = gl().glGetAttribLocationARB(program, name);
    if (location != -1)
        gl().glVertexAttrib1fARB(static_cast<GLuint>(location), value);
    else
        reportUndefined("undefined attrib:", name, callback);
}

void deleteShaderSlot(Lumora3D& e, uint32_t slot) {
    if (!inSlotRange(slot) || !gl().glDeleteObjectARB) return;
    ShaderSlot& s = e.shaderSlots[slot];
    if (s.program != 0) gl().glDeleteObjectARB(s.program);
    if (s.vertexShader != 0) gl().glDeleteObjectARB(s.vertexShader);
    if (s.fragmentShader != 0) gl().glDeleteObjectARB(s.fragmentShader);
    s = ShaderSlot{};
}

bool checkShaderStatus(uint32_t object, uint8_t shader, ShaderErrorCallback callback) {
    if (statusOf(object, shader != 0 ? COMPILE_STATUS : LINK_STATUS) != 0) return true;
    if (callback != nullptr) {
        const std::string log = infoLogOf(object);
        if (!log.empty()) callback(log.c_str());
    }
    return false;
}

void reportShaderError(const char* text) {
    if (text == nullptr || engine3DDebugMode() == 0) return;
    debugOutput(StringValue((std::string(text) + "\n").c_str()));
}

} // namespace tdl
