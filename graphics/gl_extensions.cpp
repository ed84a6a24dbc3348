// The table of OpenGL extension entry points (see gl_extensions.h).
#include "graphics/gl_extensions.h"

namespace tdl {

GlExtensionTable glExtensions;

} // namespace tdl
