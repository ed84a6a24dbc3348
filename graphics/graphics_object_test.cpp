// Graphics object: defaults, sprite-size lookup, backup file and a teardown without context.
#include "graphics/graphics_object.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <memory>

#include "graphics/gl_context_testlib.h"

namespace tdl {
namespace {

// The state right after construction, with no display: the text buffer's step 128 and minimum 512
// come from its member initialiser, drawAlpha starts at 0 rather than the 2D default of 1, and
// every table starts empty.
TEST(GraphicsObject, ConstructorDefaults) {
    auto g = std::make_unique<OpenGLLumora>();
    EXPECT_EQ(g->textVertices.data, nullptr);
    EXPECT_EQ(g->textVertices.count, 0u);
    EXPECT_EQ(g->textVertices.growthStep, 128u);
    EXPECT_EQ(g->textVertices.minimumCapacity, 512u);
    ASSERT_NE(g->sprites, nullptr);
    EXPECT_EQ(g->drawAlpha, 0.0f);
    EXPECT_EQ(g->clearColourEachFrame, 1);
    EXPECT_EQ(g->clearDepthNextFrame, 1);
    EXPECT_EQ(g->bgraSupported, 0);
    // Each of the 32 screen records must equal the empty record {0, 0, -1, 0, 0, -1} that
    // constructOpenGLLumora assigns.
    for (const OffscreenScreen& s : g->screens) {
        EXPECT_EQ(s.framebuffer, 0);
        EXPECT_EQ(s.depthRenderbuffer, 0);
        EXPECT_EQ(s.bindingToRestore, -1);
        EXPECT_EQ(s.width, 0);
        EXPECT_EQ(s.height, 0);
        EXPECT_EQ(s.spriteId, -1);
    }
    EXPECT_EQ(g->currentScreen, -1);
    // The first and last of the 65537 masks are sampled.
    EXPECT_EQ(g->alphaMasks[0], nullptr);
    EXPECT_EQ(g->alphaMasks[SPRITE_TABLE_SIZE - 1], nullptr);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
    EXPECT_EQ(g->backgrounds[7].tex[63], 0u);
    EXPECT_EQ(g->fonts[31][255].width, 0);
    EXPECT_EQ(g->smoothing, 1);
    EXPECT_EQ(g->window, nullptr);
    EXPECT_EQ(g->windowWidth, 0);
    EXPECT_EQ(g->logicalHeight, 0);
    EXPECT_EQ(g->orientation, 0);
    EXPECT_EQ(g->transparentColour, 0x8000FFu);
    EXPECT_EQ(g->fontColourKey, 0u);
    EXPECT_EQ(g->lumora3D, nullptr);
    EXPECT_EQ(g->glContext, nullptr);
}

TEST(GraphicsObject, SpriteSizeReadsTheRecordAndRefusesIdsOutsideTheTable) {
    auto g = std::make_unique<OpenGLLumora>();
    EXPECT_EQ(getSpriteSize(*g, 0).w, 0); // a never-used record reads (0, 0)
    EXPECT_EQ(getSpriteSize(*g, 0).h, 0);
    // Id 65536 is the table's last entry, SPRITE_TABLE_SIZE being 65537; the int16_t width -3 must
    // come back as the int32_t -3.
    g->sprites[65536].w = -3; // widened with its sign
    g->sprites[65536].h = 700;
    EXPECT_EQ(getSpriteSize(*g, 65536).w, -3);
    EXPECT_EQ(getSpriteSize(*g, 65536).h, 700);
    // Just below and above the table, and the int32 extremes: a zero size and a null record,
    // refused by the range test before the table is indexed.
    for (int32_t id : {-1, 65537, INT32_MIN, INT32_MAX}) {
        EXPECT_EQ(getSpriteSize(*g, id).w, 0) << id;
        EXPECT_EQ(spriteRecordOf(*g, id), nullptr) << id;
    }
    EXPECT_EQ(spriteRecordOf(*g, 5), &g->sprites[5]);
}

TEST(GraphicsObject, BackupNameIsFixedPerProcessAndTheFileIsRemoved) {
    auto g = std::make_unique<OpenGLLumora>();
    const std::string name = textureBackupFileName(*g);
    EXPECT_NE(name.find("tdltxs"), std::string::npos);
    EXPECT_EQ(name.substr(name.size() - 4), ".bin");
    {
        auto other = std::make_unique<OpenGLLumora>();
        // The value is cached process-wide on first use, so an object at another address still
        // gets the same name.
        EXPECT_EQ(textureBackupFileName(*other), name); // the value is taken once
    }
    // A stale backup is written at that name so the next construction, which calls
    // deleteTextureBackupFile, can be seen removing it.
    std::FILE* f = std::fopen(name.c_str(), "wb");
    ASSERT_NE(f, nullptr);
    std::fputs("old backup", f);
    std::fclose(f);
    {
        auto fresh = std::make_unique<OpenGLLumora>();
        EXPECT_FALSE(std::filesystem::exists(name));
    }
    // An empty folder of that name is removed too; a file left by the object's life is gone.
    std::filesystem::create_directory(name);
    // Destroying g runs destroyOpenGLLumora, whose first step removes the now empty folder of the
    // backup name.
    g.reset();
    EXPECT_FALSE(std::filesystem::exists(name));
}

TEST(GraphicsObject, TeardownWithoutContextMakesNoGlCall) {
    // A current test context lets the viewport be read back afterwards.
    auto& ctx = testing::testGlContext();
    ASSERT_NE(ctx.context, nullptr);
    glViewport(1, 2, 3, 4);
    glClearColor(0.25f, 0.5f, 0.75f, 1.0f);
    {
        // glContext stays null, so the destructor takes the branch that only empties the screen
        // records; a viewport still at 1, 2, 3, 4 afterwards shows no call changed it.
        auto g = std::make_unique<OpenGLLumora>();
        g->windowWidth = 640;
        g->windowHeight = 480;
        g->screens[3].width = 64; // records are emptied without GL
    }
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[0], 1);
    EXPECT_EQ(viewport[1], 2);
    EXPECT_EQ(viewport[2], 3);
    EXPECT_EQ(viewport[3], 4);
}

} // namespace
} // namespace tdl
