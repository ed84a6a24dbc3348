// GLSL program slots of the 3D engine: loading a vertex and a fragment source (files, memory-
// file names) into one of 255 slots, switching a slot on for the drawing that follows, float
// and integer uniforms and float attributes by name, and status checks. Everything goes
// through the shader-object entry points fetched with the context; an operation whose entry
// points are missing does nothing. Failures are texts to a caller's callback. Main thread.
#pragma once

#include <cstdint>

#include "engine3d/engine3d_globals.h"

namespace tdl {

class Lumora3D;

// Receives one report text; null reports nothing.
using ShaderErrorCallback = void (*)(const char* text);

// Sources longer than this are refused as unreadable (GLSL sources are a few KiB).
inline constexpr int64_t SHADER_SOURCE_LIMIT = 16 * 1024 * 1024;
inline constexpr const char* NO_SHADER_SUPPORT_TEXT = "No OpenGL 2.0 Shader Support";

// Loads slot 0..254 (anything else: false, nothing touched): the slot's old objects are
// deleted, each named source that opens and reads whole is compiled, and the shaders made are
// linked into a program. True when a program was linked. A stage that fails reports its info
// log and "vertex shader failed" / "fragment shader failed" ("link shader failed" for the
// link) to the callback and to the diagnostic log. A slot in use is made current again.
bool loadShader(Lumora3D& e, uint32_t slot, const char* vertexName, const char* fragmentName,
                ShaderErrorCallback callback);
// Slot 0..254 becomes current (an empty or unlinked slot draws with the fixed-function
// pipeline); any other value switches programs off and makes currentShader -1.
void useShader(Lumora3D& e, uint32_t slot);
// A uniform of the current slot's program; an unknown name reports "undefined uniform:" and
// then the name. Nothing without a current program.
void setShaderUniformFloat(Lumora3D& e, const char* name, float value,
                           ShaderErrorCallback callback);
void setShaderUniformInt(Lumora3D& e, const char* name, int32_t value,
                         ShaderErrorCallback callback);
// A float vertex attribute of the current program; an unknown name reports "undefined
// attrib:" and then the name. Nothing without a current program.
void setShaderAttribute(Lumora3D& e, const char* name, float value, ShaderErrorCallback callback);
// Deletes the slot's program and shader objects (slot 0..254 only).
void deleteShaderSlot(Lumora3D& e, uint32_t slot);
// Compile status (shader non-zero) or link status of a GL object; when it is 0 the info log
// goes to the callback. True when compiled or linked.
bool checkShaderStatus(uint32_t object, uint8_t shader, ShaderErrorCallback callback);

// The 3D commands' callback: in debug mode the text and "\n" to the debugger output.
void reportShaderError(const char* text);

} // namespace tdl
