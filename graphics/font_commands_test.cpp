// Font, text and picture commands: error codes and fallbacks of the font commands, the
// background picture command, the timed picture and the start-up font steps on a real GL
// context.
#include "graphics/font_commands.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <fstream>
#include <memory>
#include <vector>

#include "graphics/backgrounds.h"
#include "graphics/fonts.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/graphics_steps.h"
#include "graphics/image_testlib.h"
#include "graphics/primitives.h"
#include "graphics/render_state.h"
#include "graphics/sprite_store.h"
#include "runtime/runtime_errors.h"
#include "runtime/timer.h"
#include "storage/packed_archive.h"
#include "testing/archive_writer.h"
#include "testing/file_contents.h"

namespace tdl {
namespace {

int framesShown = 0;
std::vector<double> frameStarts, frameEnds; // the engine's clock at each frame's start and end
void countFrame() {
    ++framesShown;
    frameStarts.push_back(getTimerMsSinceStart());
    sleepMs(5);
    frameEnds.push_back(getTimerMsSinceStart());
}

class FontCommands : public testing::GraphicsObjectTest {
  protected:
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        graphicsEngine = g.get();
        currentFont = 0;
        clearLastError();
        framesShown = 0;
        pictureFrameStep = countFrame;
    }
    void TearDown() override {
        for (int n = 0; n < FONT_COUNT; ++n)
            deleteSprite(*g, FONT_SPRITE_BASE + n);
        for (int s = 0; s < BACKGROUND_SLOT_COUNT; ++s)
            deleteBackground(*g, s);
        graphicsEngine = nullptr;
        pictureFrameStep = savedStep;
    }
    // A 64 x 32 BMP picture in one colour.
    std::string picture(uint8_t r, uint8_t gr, uint8_t b) {
        return testing::writeOneColourBmp(dir / "picture.bmp", 64, 32, r, gr, b);
    }
    PictureFrameStep savedStep = pictureFrameStep;
};

TEST_F(FontCommands, CurrentFontAndItsRange) {
    setCurrentFont(4, 2.5);
    EXPECT_EQ(getCurrentFontCommand(), 4);
    EXPECT_FLOAT_EQ(g->fontScale[4], 2.5f);
    for (int32_t slot : {32, -1}) {
        clearLastError();
        setCurrentFont(slot, 1.0);
        EXPECT_EQ(lastErrorCode, ERR_OUT_OF_MEMORY);
        EXPECT_EQ(currentFont, 4);
    }
    clearLastError();
    loadFontCommand(StringValue("x.png"), 32);
    EXPECT_EQ(lastErrorCode, ERR_OUT_OF_MEMORY);
    EXPECT_EQ(currentFont, 4);
}

TEST_F(FontCommands, LoadFallsBackToTheBuiltInFontAndEmptyNameFrees) {
    loadFontCommand(StringValue((dir / "missing.png").c_str()), 3);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(currentFont, 3);
    EXPECT_FLOAT_EQ(g->fontScale[3], 4.0f);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 3].w, 128);
    double w = 0, h = 0;
    getFontSizeCommand(w, h);
    EXPECT_DOUBLE_EQ(w, 32.0);
    EXPECT_DOUBLE_EQ(h, 32.0);
    int32_t wi = 0, hi = 0;
    getFontSizeIntCommand(wi, hi);
    EXPECT_EQ(wi, 32);
    EXPECT_EQ(hi, 32);
    const StringValue text("ab");
    EXPECT_EQ(getTextWidthCommand(text, 0), 64);
    EXPECT_EQ(getTextWidthAliasCommand(text, 1), getTextWidthCommand(text, 1));

    // A BMP picture loads as a font; a file that resolves but is no image falls back.
    loadFontCommand(StringValue(picture(1, 2, 3).c_str()), 5);
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_FLOAT_EQ(g->fontScale[5], 1.0f);
    const auto junk = dir / "junk.png";
    testing::writeBytes(junk, testing::Bytes(40, 7));
    loadFontCommand(StringValue(junk.c_str()), 5);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_FLOAT_EQ(g->fontScale[5], 4.0f);

    setCurrentFont(0, 1.0);
    loadFontCommand(StringValue(""), 3);
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(currentFont, 0);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE + 3].w, 0);
    EXPECT_EQ(findFreeFontCommand(), 31);
}

TEST_F(FontCommands, BackgroundPictureAndItsFailure) {
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
    loadBackgroundPictureCommand(StringValue(picture(0, 200, 0).c_str()));
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(g->backgrounds[0].columns, 1);
    EXPECT_EQ(readScreenPixel(*g, 10, 10), 0x00C800u); // drawn at once

    g->clearColourEachFrame = 0;
    loadBackgroundPictureCommand(StringValue((dir / "none.bmp").c_str()));
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
    EXPECT_EQ(g->clearColourEachFrame, 1);

    setClearColourCommand(-1);
    EXPECT_EQ(g->clearColourEachFrame, 0);
    grabScreenToBackgroundCommand();
    EXPECT_EQ(g->backgrounds[0].columns, 1);
    setClearColourCommand(0);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
}

TEST_F(FontCommands, PicturesLoadFromTheArchiveOfTheProgramFile) {
    const std::string bmp = testing::readText(picture(0, 0, 180));
    const auto carrier = dir / "game.exe";
    std::ofstream(carrier, std::ios::binary)
        << testing::buildArchive("program", {{"title.bmp", testing::packLzoBlock(bmp)}});
    movieArchiveSlot = newArchiveSlot();
    mediaArchiveSlot = newArchiveSlot();
    resetArchiveSlots(carrier.c_str(), carrier.c_str());

    loadBackgroundPictureCommand(StringValue((dir / "media/Title.BMP").c_str()));
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(readScreenPixel(*g, 10, 10), 0xB40000u);
    loadBackgroundPictureCommand(StringValue("media/other.bmp"));
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);

    deleteArchiveSlot(movieArchiveSlot);
    movieArchiveSlot = nullptr;
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

TEST_F(FontCommands, PictureShownForATimeBecomesTheBackground) {
    const std::string file = picture(0, 0, 250);
    for (int32_t time : {0, -5}) {
        framesShown = 0;
        showPictureFading(StringValue(file.c_str()), time);
        EXPECT_EQ(framesShown, 2) << time; // one pass and the final frame
    }
    EXPECT_EQ(g->backgrounds[0].columns, 1);
    EXPECT_EQ(g->backgrounds[1].columns, 0);
    EXPECT_EQ(g->backgrounds[2].columns, 0);
    glClear(GL_COLOR_BUFFER_BIT);
    drawBackground(*g, 0);
    EXPECT_EQ(readScreenPixel(*g, 5, 5), 0xFA0000u);

    framesShown = 0;
    frameStarts.clear();
    frameEnds.clear();
    const double start = getTimerMsSinceStart();
    showPictureFading(StringValue(file.c_str()), 100);
    // Passes repeat until the clock says the time is over, then the final frame: how many
    // fit depends on the machine's load, when the loop stops does not. The end is set
    // before the first pass starts, so every pass that was followed by another ended
    // before the first start plus the time, and the final frame comes after the end.
    ASSERT_GE(framesShown, 2);
    ASSERT_EQ(frameStarts.size(), static_cast<size_t>(framesShown));
    for (size_t i = 0; i + 2 < frameEnds.size(); ++i)
        EXPECT_LT(frameEnds[i], frameStarts[0] + 100.0) << "pass " << i << " of " << framesShown;
    EXPECT_GE(frameStarts.back(), start + 100.0);
    EXPECT_LE(framesShown, 100 / 5 + 2) << "each pass sleeps 5 ms";

    framesShown = 0;
    showPictureFading(StringValue((dir / "none.png").c_str()), 100);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(framesShown, 0);
    EXPECT_EQ(g->backgrounds[0].columns, 0);
}

// The start-up font steps (graphics_steps.h): the built-in font, then the first default name
// that resolves, and font 0 current at scale 1 either way.
TEST_F(FontCommands, StartupFontIsTheFirstNameFoundOrTheBuiltInOne) {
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

} // namespace
} // namespace tdl
