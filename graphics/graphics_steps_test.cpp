// The start-up font steps on a fresh graphics object, with picture files in its scratch
// folder, and the shutdown step of the graphics object.
#include "graphics/graphics_steps.h"

#include <gtest/gtest.h>

#include <string>

#include "graphics/font_commands.h"
#include "graphics/fonts.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/image_testlib.h"
#include "graphics/sprite_store.h"
#include "runtime/runtime_errors.h"

namespace tdl {
namespace {

class StartupFontSteps : public testing::GraphicsObjectTest {
  protected:
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        graphicsEngine = g.get();
        currentFont = 0;
        clearLastError();
    }
    void TearDown() override {
        for (int n = 0; n < FONT_COUNT; ++n)
            deleteSprite(*g, FONT_SPRITE_BASE + n);
        graphicsEngine = nullptr;
    }
    // A 64 x 32 BMP picture in one colour.
    std::string picture(uint8_t r, uint8_t gr, uint8_t b) {
        return test::writeOneColourBmp(dir / "picture.bmp", 64, 32, r, gr, b);
    }
};

TEST_F(StartupFontSteps, StartupFontIsTheFirstNameFoundOrTheBuiltInOne) {
    installStartupFont(*g);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE].w, 128);
    const std::string missing = (dir / "Media/smalfont.png").string();
    const std::string present = picture(9, 9, 9);
    const char* none[] = {missing.c_str()};
    currentFont = 7;
    loadDefaultFont(*g, none, 1);
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(currentFont, 0);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE].w, 128); // the built-in font stays
    EXPECT_FLOAT_EQ(g->fontScale[0], 1.0f);

    const char* names[] = {missing.c_str(), present.c_str(), missing.c_str()};
    loadDefaultFont(*g, names, 3);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE].w, 64);
    EXPECT_FLOAT_EQ(g->fontScale[0], 1.0f);
}

TEST(GraphicsObjectSteps, StartUpMakesTheObjectAndShutdownDestroysIt) {
    ASSERT_EQ(graphicsEngine, nullptr);
    createGraphicsObject();
    ASSERT_NE(graphicsEngine, nullptr);
    EXPECT_EQ(graphicsEngine->window, nullptr); // the display is made by the next step
    destroyGraphicsObject();
    EXPECT_EQ(graphicsEngine, nullptr);
    destroyGraphicsObject(); // a second shutdown finds none
}

} // namespace
} // namespace tdl
