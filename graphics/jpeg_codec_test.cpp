// JPEG reader and writer: pixel layout of decoded grey and colour files (compared with a
// tolerance), the writer's byte order, and failures that must not end the process.
#include "graphics/jpeg_codec.h"

#include "testing/image_builders.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <cstring>

namespace tdl {
namespace {

using testing::Bytes;

class JpegCodec : public ::testing::Test {
  protected:
    void SetUp() override { scratch.useAsTemporaryFolder(); }
    testing::ScratchFolder scratch;
    std::filesystem::path dir = scratch.root;

    std::string fixture(const char* name, const Bytes& bytes) {
        const auto path = dir / name;
        testing::writeBytes(path, bytes);
        return path.string();
    }
};

void expectNear(const uint8_t* got, const uint8_t* want, size_t n, int tolerance) {
    for (size_t i = 0; i < n; ++i)
        EXPECT_NEAR(got[i], want[i], tolerance) << "byte " << i;
}

TEST_F(JpegCodec, GreyFileDecodesToOneBytePerPixelRowsTopFirst) {
    Bytes grey(40);
    for (int i = 0; i < 40; ++i)
        grey[i] = static_cast<uint8_t>(i < 10 ? 20 : i < 20 ? 90 : i < 30 ? 160 : 230);
    const std::string path = fixture("grey.jpg", testing::buildJpeg(10, 4, 1, grey));

    int32_t w = 0, h = 0, c = 0;
    uint8_t* pixels = nullptr;
    ASSERT_TRUE(readJpegFile(path.c_str(), w, h, c, pixels));
    EXPECT_EQ(w, 10);
    EXPECT_EQ(h, 4);
    EXPECT_EQ(c, 1);
    expectNear(pixels, grey.data(), 40, 4);
    std::free(pixels);

    ImageBuffer image;
    ASSERT_TRUE(loadJpegImage(image, path.c_str()));
    EXPECT_EQ(image.hasAlpha, 0);
    for (int i = 0; i < 40; ++i) {
        const uint8_t* p = image.pixels + i * 4;
        EXPECT_EQ(p[0], p[1]);
        EXPECT_EQ(p[1], p[2]);
        EXPECT_EQ(p[3], 255);
        EXPECT_NEAR(p[0], grey[i], 4);
    }
}

TEST_F(JpegCodec, ColourFileLoadsAsRgb) {
    Bytes rgb;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 8; ++x)
            rgb.insert(rgb.end(), {200, 40, 90});
    const std::string path = fixture("colour.jpg", testing::buildJpeg(8, 8, 3, rgb));
    ImageBuffer image;
    ASSERT_TRUE(loadJpegImage(image, path.c_str()));
    ASSERT_EQ(image.width, 8);
    const uint8_t want[4] = {200, 40, 90, 255};
    expectNear(image.pixels + (3 * 8 + 5) * 4, want, 4, 4);
}

TEST_F(JpegCodec, WriterTakesBlueGreenRedOrder) {
    // Two pixels of 4 bytes each: blue, green, red, ignored.
    const uint8_t source[8] = {30, 60, 220, 0, 30, 60, 220, 99};
    const auto path = dir / "written.jpg";
    ASSERT_TRUE(writeJpegFile(path.c_str(), source, 2, 1));
    ImageBuffer image;
    ASSERT_TRUE(loadJpegImage(image, path.c_str()));
    ASSERT_EQ(image.width, 2);
    ASSERT_EQ(image.height, 1);
    const uint8_t want[4] = {220, 60, 30, 255};
    // Quality 80 with chroma subsampling: a flat colour stays within a few levels.
    expectNear(image.pixels, want, 4, 8);
    expectNear(image.pixels + 4, want, 4, 8);
}

// Four-component files load as RGB: each colour is the stored (ink-free) level of C, M or
// Y times that of K over 255, rounded, as computed here; alpha 255 and hasAlpha 0.
TEST_F(JpegCodec, FourComponentFilesLoadAsRgbWithoutAlpha) {
    // Three flat 8 x 8 blocks side by side, so quality 100 keeps them within a level or two.
    const uint8_t blocks[3][4] = {{200, 100, 50, 128}, {255, 255, 255, 255}, {30, 220, 160, 3}};
    Bytes samples;
    for (int y = 0; y < 8; ++y)
        for (int x = 0; x < 24; ++x)
            samples.insert(samples.end(), blocks[x / 8], blocks[x / 8] + 4);
    const struct {
        const char* name;
        bool ycck, adobe;
    } cases[] = {{"cmyk.jpg", false, true}, {"ycck.jpg", true, true}, {"plain.jpg", false, false}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path =
            fixture(c.name, testing::buildFourComponentJpeg(24, 8, samples, c.ycck, c.adobe));
        ImageBuffer image;
        ASSERT_TRUE(loadJpegImage(image, path.c_str()));
        ASSERT_EQ(image.width, 24);
        ASSERT_EQ(image.height, 8);
        EXPECT_EQ(image.hasAlpha, 0);
        for (int b = 0; b < 3; ++b) {
            // Without the Adobe marker the stored values are ink levels: inverted first.
            int level[4];
            for (int k = 0; k < 4; ++k)
                level[k] = c.adobe ? blocks[b][k] : 255 - blocks[b][k];
            uint8_t want[4];
            for (int k = 0; k < 3; ++k)
                want[k] = static_cast<uint8_t>(std::lround(level[k] * level[3] / 255.0));
            want[3] = 255;
            SCOPED_TRACE(b);
            expectNear(image.pixels + (4 * 24 + b * 8 + 3) * 4, want, 4, 2);
        }
    }
}

TEST_F(JpegCodec, BadInputsFailAndAreLogged) {
    const Bytes good = testing::buildJpeg(16, 16, 1, Bytes(256, 128));
    const std::string headerOnly = fixture("header.jpg", Bytes(good.begin(), good.begin() + 30));
    const std::string badMarker = fixture("marker.jpg", Bytes{0xFF, 0xD8, 0x00, 0x00, 0x00});
    for (const std::string& path : {headerOnly, badMarker}) {
        SCOPED_TRACE(path);
        const size_t before = testing::readErrorLog().size();
        ImageBuffer image;
        EXPECT_FALSE(loadJpegImage(image, path.c_str()));
        EXPECT_EQ(image.pixels, nullptr);
        const std::string log = testing::readErrorLog();
        ASSERT_GT(log.size(), before);
        EXPECT_EQ(log.compare(before, 6, "JPEG: "), 0);
    }
}

// Files of another kind never reach libjpeg: false with nothing on stderr or in the log.
TEST_F(JpegCodec, OtherFilesAreRefusedQuietly) {
    const Bytes good = testing::buildJpeg(16, 16, 1, Bytes(256, 128));
    const std::string text =
        fixture("text.jpg", Bytes{'n', 'o', 't', ' ', 'a', ' ', 'j', 'p', 'g'});
    const std::string bmp =
        fixture("bmp124.jpg", Bytes{'B', 'M', 0, 0, 0, 0, 0, 0, 0, 0, 138, 0, 0, 0, 124});
    const std::string png = fixture("png.jpg", Bytes{0x89, 'P', 'N', 'G', '\r', '\n', 0x1A});
    const std::string empty = fixture("empty.jpg", Bytes());
    const std::string oneByte = fixture("one.jpg", Bytes{0xFF});
    testing::MemoryFile mem(good);
    for (const std::string& path : {text, bmp, png, empty, oneByte, mem.name,
                                    (dir / "missing.jpg").string(), dir.string(), std::string()}) {
        SCOPED_TRACE(path);
        const size_t before = testing::readErrorLog().size();
        ImageBuffer image;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadJpegImage(image, path.c_str()));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(testing::readErrorLog().size(), before);
    }
}

TEST_F(JpegCodec, TruncatedScanDataStillGivesAWholeImage) {
    Bytes grey(64 * 64);
    for (size_t i = 0; i < grey.size(); ++i)
        grey[i] = static_cast<uint8_t>(i * 7);
    const Bytes good = testing::buildJpeg(64, 64, 1, grey);
    const std::string path =
        fixture("cut.jpg", Bytes(good.begin(), good.begin() + good.size() / 2));
    ImageBuffer image;
    ASSERT_TRUE(loadJpegImage(image, path.c_str()));
    EXPECT_EQ(image.width, 64);
    EXPECT_EQ(image.height, 64);
}

TEST_F(JpegCodec, WriterRefusesEmptyImagesAndBadTargets) {
    const uint8_t pixel[4] = {1, 2, 3, 4};
    const auto emptyPath = dir / "empty_out.jpg";
    EXPECT_FALSE(writeJpegFile(emptyPath.c_str(), pixel, 0, 0)); // libjpeg refuses; no exit
    EXPECT_FALSE(writeJpegFile((dir / "missing/out.jpg").c_str(), pixel, 1, 1));
    testing::MemoryFile mem(Bytes(4, 0));
    EXPECT_FALSE(writeJpegFile(mem.name.c_str(), pixel, 1, 1));
}

} // namespace
} // namespace tdl
