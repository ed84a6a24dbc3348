// Tests of the GLSL program slots on a real context (GLSL 1.10 sources with the fixed-
// function built-ins): sources from files and memory blocks, uniforms reaching the pixels,
// the reports and log lines of failed stages, missing entry points, slot numbers outside the
// table, and the frame's reset.
#include "engine3d/shaders.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/commands3d.h"
#include "engine3d/engine3d_steps.h"
#include "engine3d/lumora3d.h"
#include "graphics/display_window.h"
#include "testing/scratch_folder.h"
#include "testing/file_contents.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

using testing::Engine3DExtensionsTest;
using testing::MemoryFile;
using testing::pixelNear;
using testing::readPixel;
using testing::startPixelView;

const char* const VERTEX = "#version 110\nvoid main() { gl_Position = ftransform(); }\n";
// Red from the uniform "level", green one half.
const char* const FRAGMENT_RED = "#version 110\nuniform float level;\nvoid main() { gl_FragColor = "
                                 "vec4(level, 0.5, 0.0, 1.0); }\n";
// Blue from the uniform "level".
const char* const FRAGMENT_BLUE = "#version 110\nuniform float level;\nvoid main() { gl_FragColor "
                                  "= vec4(0.0, 0.0, level, 1.0); }\n";
const char* const BROKEN = "#version 110\nvoid main() { gl_FragColor = missing; }\n";

std::vector<std::string> reports;
void recordReport(const char* text) {
    reports.emplace_back(text);
}

GLint currentProgramInGl() {
    GLint program = -1;
    glGetIntegerv(GL_CURRENT_PROGRAM, &program);
    return program;
}

class Shaders : public Engine3DExtensionsTest {
  protected:
    void SetUp() override {
        Engine3DExtensionsTest::SetUp();
        if (IsSkipped()) return;
        if (!glExtensions.glCreateShaderObjectARB) GTEST_SKIP() << "no shader objects";
        scratch.useAsTemporaryFolder();
        reports.clear();
        startPixelView();
    }
    // The centre pixel of a square drawn over the whole view.
    testing::Pixel drawSquare() {
        glClear(GL_COLOR_BUFFER_BIT);
        glBegin(GL_QUADS);
        glVertex2f(-1, -1);
        glVertex2f(1, -1);
        glVertex2f(1, 1);
        glVertex2f(-1, 1);
        glEnd();
        return readPixel(32, 32);
    }
    std::string log() const { return scratch.read("ErrorLog.txt"); }

    ScratchFolder scratch;
};

// A program from two files and one from two memory blocks; the uniform set on the slot in
// use reaches the pixels.
TEST_F(Shaders, ProgramsFromFilesAndMemoryDrawWithTheirUniform) {
    const std::string vertexFile = scratch.write("v.glsl", VERTEX);
    const std::string fragmentFile = scratch.write("f.glsl", FRAGMENT_RED);
    const MemoryFile vertexBlock(VERTEX), fragmentBlock(FRAGMENT_RED);
    struct Row {
        const char* what;
        std::string vertex, fragment;
    } rows[] = {{"files", vertexFile, fragmentFile},
                {"memory", vertexBlock.name, fragmentBlock.name}};
    for (const Row& row : rows) {
        ASSERT_TRUE(loadShader(*e, 7, row.vertex.c_str(), row.fragment.c_str(), recordReport))
            << row.what;
        EXPECT_NE(e->shaderSlots[7].vertexShader, 0u);
        EXPECT_NE(e->shaderSlots[7].fragmentShader, 0u);
        EXPECT_EQ(e->currentShader, -1) << "loading selects nothing";
        useShader(*e, 7);
        EXPECT_EQ(currentProgramInGl(), GLint(e->shaderSlots[7].program));
        setShaderUniformFloat(*e, "level", 1.0f, recordReport);
        EXPECT_TRUE(pixelNear(drawSquare(), 255, 128, 0, 1)) << row.what;
        setShaderUniformFloat(*e, "level", 0.0f, recordReport);
        EXPECT_TRUE(pixelNear(drawSquare(), 0, 128, 0, 1)) << row.what;
        useShader(*e, static_cast<uint32_t>(-1));
    }
    EXPECT_TRUE(reports.empty());
    useShader(*e, 7);
    setShaderUniformFloat(*e, "nothing", 1.0f, recordReport);
    setShaderUniformInt(*e, "nothing", 1, recordReport);
    EXPECT_EQ(reports, (std::vector<std::string>{"undefined uniform:", "nothing",
                                                 "undefined uniform:", "nothing"}));
}

// One stage alone makes a program; a stage whose source is missing is skipped silently.
TEST_F(Shaders, AProgramMayHaveOneStage) {
    const std::string fragmentFile = scratch.write("f.glsl", FRAGMENT_RED);
    const std::string vertexFile = scratch.write("v.glsl", VERTEX);
    EXPECT_TRUE(
        loadShader(*e, 1, scratch.at("missing.glsl").c_str(), fragmentFile.c_str(), recordReport));
    EXPECT_EQ(e->shaderSlots[1].vertexShader, 0u);
    EXPECT_NE(e->shaderSlots[1].program, 0u);
    EXPECT_TRUE(loadShader(*e, 2, vertexFile.c_str(), nullptr, recordReport));
    EXPECT_EQ(e->shaderSlots[2].fragmentShader, 0u);
    EXPECT_NE(e->shaderSlots[2].program, 0u);
    EXPECT_FALSE(loadShader(*e, 3, "", nullptr, recordReport)) << "nothing to link";
    EXPECT_EQ(e->shaderSlots[3].program, 0u);
    EXPECT_TRUE(reports.empty());
}

// A stage that does not compile: its info log and message reach the callback and the log.
// A broken vertex stage before a good fragment stage still leads to a link, which fails.
TEST_F(Shaders, FailedStagesReportTheirInfoLogAndMessage) {
    const std::string broken = scratch.write("broken.glsl", BROKEN);
    const std::string vertex = scratch.write("v.glsl", VERTEX);
    const std::string fragment = scratch.write("f.glsl", FRAGMENT_RED);
    EXPECT_FALSE(loadShader(*e, 4, vertex.c_str(), broken.c_str(), recordReport));
    ASSERT_EQ(reports.size(), 2u);
    EXPECT_NE(reports[0].find("missing"), std::string::npos) << reports[0];
    EXPECT_EQ(reports[1], "fragment shader failed");
    EXPECT_EQ(e->shaderSlots[4].program, 0u) << "no link after a failed fragment stage";
    EXPECT_NE(log().find(reports[0]), std::string::npos) << log();
    EXPECT_NE(log().find("fragment shader failed\n"), std::string::npos);

    reports.clear();
    EXPECT_FALSE(loadShader(*e, 4, broken.c_str(), fragment.c_str(), recordReport));
    ASSERT_EQ(reports.size(), 4u);
    EXPECT_EQ(reports[1], "vertex shader failed");
    EXPECT_EQ(reports[3], "link shader failed");
    EXPECT_NE(log().find("link shader failed\n"), std::string::npos);
    // The unlinked program is never made current, nor are uniforms sent to it.
    useShader(*e, 4);
    EXPECT_EQ(currentProgramInGl(), 0);
    reports.clear();
    setShaderUniformFloat(*e, "level", 1.0f, recordReport);
    setShaderAttribute(*e, "level", 1.0f, recordReport);
    EXPECT_TRUE(reports.empty());
    EXPECT_FALSE(checkShaderStatus(e->shaderSlots[4].program, 0, recordReport));
    EXPECT_TRUE(checkShaderStatus(e->shaderSlots[4].fragmentShader, 1, recordReport));
}

// Reloading the slot in use makes the new program the running one, so uniforms set after
// the reload reach what draws.
TEST_F(Shaders, ReloadingTheSlotInUseRunsTheNewProgram) {
    const std::string vertex = scratch.write("v.glsl", VERTEX);
    const std::string red = scratch.write("red.glsl", FRAGMENT_RED);
    const std::string blue = scratch.write("blue.glsl", FRAGMENT_BLUE);
    ASSERT_TRUE(loadShader(*e, 9, vertex.c_str(), red.c_str(), recordReport));
    useShader(*e, 9);
    ASSERT_TRUE(loadShader(*e, 9, vertex.c_str(), blue.c_str(), recordReport));
    EXPECT_EQ(currentProgramInGl(), GLint(e->shaderSlots[9].program));
    setShaderUniformFloat(*e, "level", 1.0f, recordReport);
    EXPECT_TRUE(pixelNear(drawSquare(), 0, 0, 255, 1));
}

// Slot numbers outside 0..254 name no slot; a selected empty slot means no shader for
// uniforms and attributes; the frame's reset leaves no program current and the texture mode
// at 0.
TEST_F(Shaders, SlotNumbersOutsideTheTableAndEmptySlots) {
    const std::string vertex = scratch.write("v.glsl", VERTEX);
    const std::string fragment = scratch.write("f.glsl", FRAGMENT_RED);
    ASSERT_TRUE(loadShader(*e, 254, vertex.c_str(), fragment.c_str(), recordReport));
    useShader(*e, 254);
    EXPECT_EQ(e->currentShader, 254);
    const ShaderSlot before = e->shaderSlots[254];
    for (const uint32_t slot : {255u, static_cast<uint32_t>(-1)}) {
        EXPECT_FALSE(loadShader(*e, slot, vertex.c_str(), fragment.c_str(), recordReport));
        deleteShaderSlot(*e, slot);
        EXPECT_EQ(e->shaderSlots[254].program, before.program) << slot;
        EXPECT_EQ(e->currentShader, 254) << slot;
    }
    useShader(*e, 255);
    EXPECT_EQ(e->currentShader, -1);
    EXPECT_EQ(currentProgramInGl(), 0);

    useShader(*e, 5); // empty: the fixed-function pipeline
    EXPECT_EQ(e->currentShader, 5);
    EXPECT_EQ(currentProgramInGl(), 0);
    setShaderUniformFloat(*e, "level", 1.0f, recordReport);
    setShaderUniformInt(*e, "level", 1, recordReport);
    setShaderAttribute(*e, "level", 1.0f, recordReport);
    EXPECT_TRUE(reports.empty());

    useShader(*e, 254);
    set3DTextureMode(1);
    engine3D = e.get();
    reset3DTextureModeAndShaders();
    engine3D = nullptr;
    EXPECT_EQ(currentProgramInGl(), 0);
    EXPECT_EQ(e->currentShader, -1);
    EXPECT_EQ(texture3DMode, 0);
    setShaderUniformFloat(*e, "nothing", 1.0f, recordReport);
    EXPECT_TRUE(reports.empty()) << "no uniform is looked up without a current shader";
}

// Without the shader entry points loading fails, and the support message comes once a run.
TEST_F(Shaders, WithoutShaderSupportTheMessageComesOnce) {
    glExtensions.glCreateShaderObjectARB = nullptr;
    shaderSupportMessagePending = true;
    EXPECT_FALSE(loadShader(*e, 0, "a", "b", nullptr));
    EXPECT_TRUE(shaderSupportMessagePending) << "no callback, no message given";
    EXPECT_FALSE(loadShader(*e, 0, "a", "b", recordReport));
    EXPECT_FALSE(loadShader(*e, 1, "a", "b", recordReport));
    EXPECT_EQ(reports, std::vector<std::string>{NO_SHADER_SUPPORT_TEXT});
}

} // namespace
} // namespace tdl
