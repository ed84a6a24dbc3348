// The engine window and its OpenGL context: createDisplay, the multisample format search,
// the software-renderer warning, and the fetching of the OpenGL extension entry points
// (graphics/gl_extensions.h).
#pragma once

#include "graphics/graphics_globals.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cstdint>
#include <string>

#include "graphics/gl_extensions.h"
#include "graphics/graphics_object.h"

namespace tdl {

// Makes the window (hidden), its pixel format and context, fetches the extensions, warns
// about a software renderer, presents once and applies the 2D defaults. 1 when a usable
// window with a current context exists; 0 when video, the window, its pixel format, the
// context or making it current fails (start-up then stops).
uint8_t createDisplay(OpenGLLumora& g, ModuleInstance instance, int32_t width, int32_t height,
                      int32_t bitsPerPixel, int32_t framesPerSecond, int32_t samples);

// The largest sample count, from `samples` down by halving, for which a multisample window
// can be made; 0 when none (or the driver lists no multisample support).
int32_t chooseMultisamplePixelFormat(int32_t samples);

// The name occurs in the current context's extension string as a whole word.
bool isExtensionSupported(const char* name);
// Whole-word test on a blank-separated list: at the start or after a blank, and followed by
// a blank or the end. False for a null list or an empty name.
bool extensionListHasWord(const char* list, const char* name);

// Appends "ext: <name padded to 35>   [FAILED]" (no line break) for a missing entry point.
void logFailedEntryPoint(const char* name);

// Fills glExtensions from the extension string by the gating rules, logging one FAILED line
// for each entry point of a listed group whose companion extension is missing.
void fetchExtensionEntryPoints(const char* extensions);

// Text of the software-renderer warning: the first 2047 bytes of "opengldriver.txt" in the
// current folder when it has any, else the built-in text.
std::string softwareWarningText();

} // namespace tdl
