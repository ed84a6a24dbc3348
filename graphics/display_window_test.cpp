// Window creation on SDL's offscreen driver (llvmpipe): the steps and log lines of
// createDisplay, the extension table, the multisample search and the software warning.
#include "graphics/display_window.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <memory>

#include "graphics/gl_context_testlib.h"
#include "graphics/render_state.h"
#include "testing/child_process.h"
#include "testing/file_contents.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

// A private temporary folder keeps each test's log apart. The video layer, the GL driver's
// extension override and the software warning are taken once per process, so the tests
// of a first display run in a process of their own.
class DisplayWindow : public ::testing::Test {
  protected:
    // Points the temporary folder at this test's scratch folder, so the error log that log() reads
    // holds only this test's lines. It also saves the global extension table, because the tests
    // below overwrite it.
    void SetUp() override {
        scratch.useAsTemporaryFolder();
        savedExtensions = glExtensions;
    }
    // Restores the saved table, so later tests in the same process still find the entry points
    // that the shared context filled.
    void TearDown() override { glExtensions = savedExtensions; }
    std::string log() { return testing::readErrorLog(); }
    testing::ScratchFolder scratch;
    std::filesystem::path folder = scratch.root;
    GlExtensionTable savedExtensions;
};

// Builds exactly the text that logFailedEntryPoint appends. The text has no line break, so two
// failures in a row join into one string, and the paired search below depends on that.
std::string failedLine(const char* name) {
    char line[128];
    std::snprintf(line, sizeof line, "ext: %-35s   [FAILED]", name);
    return line;
}

// Each false case fails the word test a different way. "GL_ARB_multitexture_plus" has '_' after
// the name, not a blank. "XGL_..." does not start at a blank or at the list start. The fifth list
// first holds a longer name and then the real one, followed by a trailing blank.
TEST(ExtensionWords, WholeWordsOnly) {
    struct Case {
        const char* list;
        const char* name;
        bool expected;
    };
    const Case cases[] = {
        {"GL_ARB_multitexture GL_EXT_bgra", "GL_ARB_multitexture", true},
        {"GL_EXT_bgra GL_ARB_multitexture", "GL_ARB_multitexture", true},
        {"GL_ARB_multitexture_plus GL_EXT_bgra", "GL_ARB_multitexture", false},
        {"XGL_ARB_multitexture", "GL_ARB_multitexture", false},
        {"GL_ARB_multitexturex GL_ARB_multitexture ", "GL_ARB_multitexture", true},
        {"", "GL_EXT_bgra", false},
        {nullptr, "GL_EXT_bgra", false},
        {"GL_EXT_bgra", "", false},
    };
    // A null list is printed as "null", because streaming a null char pointer is undefined.
    for (const Case& c : cases)
        EXPECT_EQ(extensionListHasWord(c.list, c.name), c.expected) << (c.list ? c.list : "null");
}

// A current context must exist before any entry point is looked up.
TEST_F(DisplayWindow, EntryPointGroupsNeedTheirDefiningExtension) {
    ASSERT_NE(testing::testGlContext().context, nullptr);
    // Emptying the table first means each expectation shows only what this one call filled.
    glExtensions = GlExtensionTable{};
    fetchExtensionEntryPoints("GL_ARB_multitexture GL_ARB_vertex_buffer_object");
    EXPECT_NE(glExtensions.glActiveTextureARB, nullptr);
    EXPECT_NE(glExtensions.glGenBuffersARB, nullptr);
    EXPECT_NE(glExtensions.glGetBufferParameterivARB, nullptr);
    EXPECT_EQ(glExtensions.glCreateShaderObjectARB, nullptr);
    // The swap-interval entry point is filled even though neither listed extension names it. With
    // a null list, further down, it ends up empty.
    EXPECT_NE(glExtensions.wglSwapIntervalEXT, nullptr);
    EXPECT_EQ(log().find("[FAILED]"), std::string::npos);

    // Here GL_ARB_vertex_buffer_object is left out. Its group's entry points are logged as FAILED
    // one after another, glGenBuffersARB directly followed by glBindBufferARB.
    glExtensions = GlExtensionTable{};
    fetchExtensionEntryPoints("GL_ARB_multitexture GL_ARB_fragment_program GL_ARB_shader_objects");
    EXPECT_NE(glExtensions.glClientActiveTextureARB, nullptr);
    EXPECT_EQ(glExtensions.glBindBufferARB, nullptr);
    EXPECT_NE(glExtensions.glUseProgramObjectARB, nullptr);
    EXPECT_EQ(glExtensions.glGetAttribLocationARB, nullptr); // needs GL_ARB_vertex_shader
    const std::string text = log();
    EXPECT_NE(text.find(failedLine("glGenBuffersARB") + failedLine("glBindBufferARB")),
              std::string::npos);
    // The vertex-shader group's entry points also fail without GL_ARB_vertex_shader in the list.
    EXPECT_NE(text.find(failedLine("glVertexAttrib1fARB")), std::string::npos);

    glExtensions = GlExtensionTable{};
    // Each name here only extends a real extension name, so the whole-word test rejects both.
    // Neither the multitexture group nor the shader-object group is filled.
    fetchExtensionEntryPoints("GL_ARB_fragment_program_shadow GL_ARB_multitexture_x");
    EXPECT_EQ(glExtensions.glActiveTextureARB, nullptr);
    EXPECT_EQ(glExtensions.glCreateProgramObjectARB, nullptr);
    fetchExtensionEntryPoints(nullptr);
    EXPECT_EQ(glExtensions.wglSwapIntervalEXT, nullptr);
}

// Video start-up and the software warning happen once per process. The body therefore runs only in
// a process where no display was made yet; the launching process returns here.
TEST_F(DisplayWindow, CreateDisplayStepsAndLog) {
    if (testing::ranInFreshProcess()) return;
    auto g = std::make_unique<OpenGLLumora>();
    // bitsPerPixel 0 takes the desktop depth. framesPerSecond 0 gives a frame period of 2.0.
    // samples 0 skips the multisample search.
    ASSERT_EQ(createDisplay(*g, nullptr, 320, 240, 0, 0, 0), 1);
    EXPECT_NE(g->window, nullptr);
    EXPECT_NE(g->glContext, nullptr);
    EXPECT_EQ(g->windowWidth, 320);
    EXPECT_EQ(g->windowHeight, 240);
    EXPECT_EQ(g->bitsPerPixel, 32); // the desktop's depth
    EXPECT_EQ(g->framePeriod, 2.0);
    EXPECT_EQ(g->fullscreen, 0);
    EXPECT_EQ(g->bgraSupported, 1);
    EXPECT_EQ(g->drawAlpha, 1.0f); // the 2D defaults were applied
    EXPECT_EQ(g->stencilBits, 8);  // as the pixel format asks, read back from GL
    EXPECT_EQ(g->logicalWidth, 320);
    EXPECT_TRUE(glIsEnabled(GL_BLEND));
    EXPECT_EQ(renderStateCache.state[CAP_DEPTH_TEST], 0);
    EXPECT_NE(glExtensions.glActiveTextureARB, nullptr);
    EXPECT_NE(glExtensions.glCreateProgramObjectARB, nullptr);
    EXPECT_TRUE(softwareWarningShown); // llvmpipe is a software renderer
    GLint maxSize = 0;
    glGetIntegerv(GL_MAX_TEXTURE_SIZE, &maxSize);
    // The expected log lists the start-up steps in order. The texture limit is read from the same
    // context, so the expected line matches whatever the driver reports.
    const std::string expected =
        "WIN32 init video\n*** OpenGL Software Emulation - update driver!\n"
        "get accurate timer - 1st call\nflip - 1st call\nBGRA ext supported\n"
        "Texture size limit: " +
        std::to_string(maxSize) + "\ninit fbo\n2D VP\nLUMI init [OK]\n";
    EXPECT_EQ(log(), expected);

    // A second display in one process neither starts video again nor warns again.
    auto second = std::make_unique<OpenGLLumora>();
    // The second display uses size 0, 16 bits and 60 fps: 16 is kept, the size becomes the new
    // window's 1, and the frame period is 1000/60, about 16.67 ms.
    ASSERT_EQ(createDisplay(*second, nullptr, 0, 0, 16, 60, 0), 1);
    EXPECT_EQ(second->bitsPerPixel, 16);
    EXPECT_EQ(second->windowWidth, 1); // size 0 takes the new window's size
    EXPECT_DOUBLE_EQ(second->framePeriod, 1000.0 / 60);
    const std::string text = log();
    // Only the text after the first "LUMI init" is searched, so the first display's warning does
    // not count.
    EXPECT_EQ(text.find("Software Emulation", text.find("LUMI init")), std::string::npos);
    second.reset();
    g.reset();
}

TEST_F(DisplayWindow, MultisampleWindowIsMadeAnew) {
    ASSERT_NE(testing::testGlContext().context, nullptr);
    // On this renderer the search from 4 succeeds at once. createDisplay then builds a multisample
    // window, whose context reports 4 samples.
    EXPECT_EQ(chooseMultisamplePixelFormat(4), 4);
    auto g = std::make_unique<OpenGLLumora>();
    ASSERT_EQ(createDisplay(*g, nullptr, 64, 64, 0, 60, 4), 1);
    GLint samples = 0;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 4);
    EXPECT_EQ(g->windowWidth, 64);
    EXPECT_EQ(g->windowHeight, 64);
}

TEST_F(DisplayWindow, NoMultisampleWithoutTheExtension) {
    testing::ChildTestRun run;
    // The leading minus removes each extension from the driver's list. Without GL_ARB_multisample,
    // the search from 8 finds nothing and the window has 0 samples. Without
    // GL_ARB_fragment_program, the program-object entry point stays empty.
    run.environment = {"MESA_EXTENSION_OVERRIDE=-GL_ARB_multisample -GL_ARB_fragment_program"};
    if (testing::ranInFreshProcess(run)) return;
    auto g = std::make_unique<OpenGLLumora>();
    ASSERT_EQ(createDisplay(*g, nullptr, 64, 64, 0, 60, 8), 1);
    // Starting at -1 means a query that writes nothing cannot pass as 0.
    GLint samples = -1;
    glGetIntegerv(GL_SAMPLES, &samples);
    EXPECT_EQ(samples, 0);
    EXPECT_EQ(chooseMultisamplePixelFormat(8), 0);
    EXPECT_EQ(glExtensions.glCreateProgramObjectARB, nullptr);
}

TEST_F(DisplayWindow, FailureIsReportedAndLeavesNoWindow) {
    testing::ChildTestRun run;
    run.environment = {"SDL_VIDEODRIVER=dummy"}; // no OpenGL on the dummy driver
    if (testing::ranInFreshProcess(run)) return;
    auto g = std::make_unique<OpenGLLumora>();
    // A failed start returns 0 and leaves both the window and the context null.
    EXPECT_EQ(createDisplay(*g, nullptr, 64, 64, 0, 60, 0), 0);
    EXPECT_EQ(g->window, nullptr);
    EXPECT_EQ(g->glContext, nullptr);
    g.reset(); // the teardown makes no GL call without a context
}

TEST_F(DisplayWindow, WarningTextFromTheDriverFile) {
    // softwareWarningText reads "opengldriver.txt" from the current folder, so the test switches
    // into the scratch folder for its duration.
    const testing::ScopedCurrentFolder inFolder(folder);
    const std::string builtIn = softwareWarningText();
    // rfind with position 0 tests only for the prefix.
    EXPECT_EQ(builtIn.rfind("Please update your GFX adapter's driver\n", 0), 0u);
    EXPECT_NE(builtIn.find("unterst\xFCtzt!"), std::string::npos);
    {
        std::ofstream out("opengldriver.txt", std::ios::binary);
        // 3000 bytes are written, and only the first 2047 come back.
        out << std::string(3000, 'x');
    }
    EXPECT_EQ(softwareWarningText(), std::string(2047, 'x'));
    {
        std::ofstream out("opengldriver.txt", std::ios::binary | std::ios::trunc);
        // A leading zero byte makes the read text empty, so the built-in text is used.
        out << '\0' << "hidden";
    }
    EXPECT_EQ(softwareWarningText(), builtIn); // a text starting with a zero byte is empty
}

} // namespace
} // namespace tdl
