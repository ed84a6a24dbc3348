// Entry-point presence: core functions by the context's version, extension functions by
// whole words of the extension string, unknown names, letter case, and no context.
#include "system/gl_entry_points.h"

#include <gtest/gtest.h>

namespace tdl {
namespace {

TEST(GlEntryPoints, VersionAndExtensionRules) {
    const char* extensions =
        "GL_ARB_multitexture GL_EXT_framebuffer_object_x GL_ARB_shader_objects";
    const struct {
        const char* name;
        int major, minor;
        bool provided;
    } cases[] = {
        {"glBegin", 1, 1, true},
        {"glDrawRangeElements", 1, 1, false},
        {"glDrawRangeElements", 1, 2, true},
        {"glGenFramebuffers", 2, 1, false},
        {"glGenFramebuffers", 3, 0, true},
        {"glGenFramebuffers", 4, 5, true},
        {"glActiveTextureARB", 1, 1, true},
        {"glCreateShaderObjectARB", 1, 1, true},
        {"glGenFramebuffersEXT", 4, 5, false}, // only a longer word is listed
        {"glGenBuffersARB", 4, 5, false},
        {"glbegin", 1, 1, false},
        {"glTdlMadeUpFunction", 4, 6, false},
        {"", 4, 6, false},
        {nullptr, 4, 6, false},
    };
    for (const auto& c : cases)
        EXPECT_EQ(glEntryPointProvided(c.name, extensions, c.major, c.minor), c.provided)
            << (c.name ? c.name : "null") << " " << c.major << "." << c.minor;
    EXPECT_TRUE(glEntryPointProvided("glGenFramebuffersEXT", "GL_EXT_framebuffer_object", 1, 1));
    EXPECT_FALSE(glEntryPointProvided("glGenFramebuffersEXT", nullptr, 1, 1));
}

TEST(GlEntryPoints, NothingWithoutAContext) {
    EXPECT_FALSE(glEntryPointAvailable("glBegin"));
    EXPECT_FALSE(glEntryPointAvailable("glTdlMadeUpFunction"));
}

} // namespace
} // namespace tdl
