// Start-up, frame and shutdown steps of frame/subsystem_steps on the objects they make: the
// sound device and slots, the 3D object and its shadow pass, the archive slots and the
// start-up font.
#include "frame/subsystem_steps.h"

#include <gtest/gtest.h>

#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "audio/sound_device.h"
#include "audio/wav_testlib.h"
#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "frame/end_of_run.h"
#include "graphics/font_commands.h"
#include "graphics/fonts.h"
#include "graphics/graphics_fixture_testlib.h"
#include "graphics/image_testlib.h"
#include "graphics/sprite_store.h"
#include "platform/audio.h"
#include "runtime/runtime_errors.h"
#include "storage/packed_archive.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

TEST(SoundObjectSteps, StartUpAndShutdownStepsMakeAndFreeTheTable) {
    createSoundObjects(nullptr);
    ASSERT_NE(soundDevice, nullptr);
    ASSERT_NE(soundSlots, nullptr);
    EXPECT_NE(soundDevice->device, nullptr);
    for (int32_t i = 0; i < SOUND_SLOT_COUNT; ++i)
        ASSERT_EQ(soundSlots[i].voiceCount, 0);
    MemoryWav wav(riffFile({pcmFormat(1, 22050, 16), dataChunk(Bytes(128, 1))}));
    ASSERT_TRUE(loadSound(soundSlots[4095], soundDevice, wav.fileName(), 4));
    destroySoundObjects();
    EXPECT_EQ(soundDevice, nullptr);
    EXPECT_EQ(soundSlots, nullptr);
    EXPECT_FALSE(audioDeviceIsOpen());
}

std::vector<std::pair<Lumora3D*, uint8_t>> shadowCalls;
void recordShadowPass(Lumora3D& engine, uint8_t on) {
    shadowCalls.push_back({&engine, on});
}

// Start-up creates the one 3D object on the graphics object; the frame step closes its shadow
// pass; shutdown destroys it after the graphics object.
TEST(Engine3DLifecycle, StartupCreatesAndShutdownDestroysTheObject) {
    if (!testing::makeEngine3DTestContext()) GTEST_SKIP() << "no GL context";
    ScratchFolder scratch;
    scratch.useAsTemporaryFolder();
    const testing::ScopedCurrentFolder keep; // shutdown makes the program's folder current
    ASSERT_EQ(engine3D, nullptr);
    endShadowPass(); // no 3D object yet: nothing to close
    graphicsEngine = new OpenGLLumora();
    ASSERT_TRUE(createEngine3D(*graphicsEngine));
    ASSERT_NE(engine3D, nullptr);
    EXPECT_EQ(graphicsEngine->lumora3D, engine3D);
    EXPECT_EQ(engine3D->slots.count, 4096u);

    setShadowPassHook = recordShadowPass;
    shadowCalls.clear();
    endShadowPass();
    setShadowPassHook = nullptr;
    ASSERT_EQ(shadowCalls.size(), 1u);
    EXPECT_EQ(shadowCalls[0].first, engine3D);
    EXPECT_EQ(shadowCalls[0].second, 0);

    shutdownEngine();
    EXPECT_EQ(graphicsEngine, nullptr);
    EXPECT_EQ(engine3D, nullptr);
}

TEST(ArchiveSlotSteps, StartUpMakesBothSlotsAndShutdownFreesThem) {
    createArchiveSlots();
    ASSERT_NE(mediaArchiveSlot, nullptr);
    ASSERT_NE(movieArchiveSlot, nullptr);
    EXPECT_NE(mediaArchiveSlot, movieArchiveSlot);
    destroyArchiveSlots();
    EXPECT_EQ(mediaArchiveSlot, nullptr);
    EXPECT_EQ(movieArchiveSlot, nullptr);
}

// The start-up font steps on a fresh graphics object, with picture files in its scratch folder.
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
        return testing::writeOneColourBmp(dir / "picture.bmp", 64, 32, r, gr, b);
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

} // namespace
} // namespace tdl
