// BMP reader and writer, saveImageFile's choice of format, and the image buffer rules.
#include "graphics/bmp_codec.h"

#include "graphics/image_buffer.h"
#include "graphics/image_testlib.h"
#include "testing/file_size_limit.h"
#include "testing/image_builders.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <climits>
#include <cstring>
#include <random>

namespace tdl {
namespace {

using testing::BmpLayout;
using testing::Bytes;
using testing::MemoryFile;
using testing::pixelAt;
using testing::Rgba;

bool loadBytes(ImageBuffer& image, const Bytes& bytes, int32_t key = NO_COLOUR_KEY) {
    MemoryFile file(bytes);
    return loadBmpImage(image, file.name.c_str(), key);
}

// A 3 x 2 24-bit image: top row red, green, blue; bottom row white, black, (1, 2, 3).
BmpLayout colourBmp(bool topDown) {
    BmpLayout s;
    s.width = 3;
    s.height = topDown ? -2 : 2;
    const Bytes top = {0, 0, 255, 0, 255, 0, 255, 0, 0};
    const Bytes bottom = {255, 255, 255, 0, 0, 0, 3, 2, 1};
    s.rows = topDown ? std::vector<Bytes>{top, bottom} : std::vector<Bytes>{bottom, top};
    return s;
}

TEST(BmpReader, TopDownAndBottomUpGiveTheSameTopFirstBuffer) {
    ImageBuffer up, down;
    ASSERT_TRUE(loadBytes(up, testing::buildBmp(colourBmp(false))));
    ASSERT_TRUE(loadBytes(down, testing::buildBmp(colourBmp(true))));
    ASSERT_EQ(up.width, 3);
    ASSERT_EQ(up.height, 2);
    EXPECT_EQ(up.hasAlpha, 0);
    EXPECT_EQ(std::memcmp(up.pixels, down.pixels, 3 * 2 * 4), 0);
    EXPECT_EQ(pixelAt(up, 0, 0), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(up, 2, 0), (Rgba{0, 0, 255, 255}));
    EXPECT_EQ(pixelAt(up, 2, 1), (Rgba{1, 2, 3, 255}));
}

TEST(BmpReader, FileAndMemoryFileNameGiveTheSameBuffer) {
    const Bytes bytes = testing::buildBmp(colourBmp(false));
    testing::ScratchFolder scratch;
    const auto path = scratch.root / "colour.bmp";
    testing::writeBytes(path, bytes);
    ImageBuffer fromFile, fromMemory;
    ASSERT_TRUE(loadBmpImage(fromFile, path.c_str(), NO_COLOUR_KEY));
    ASSERT_TRUE(loadBytes(fromMemory, bytes));
    EXPECT_EQ(std::memcmp(fromFile.pixels, fromMemory.pixels, 3 * 2 * 4), 0);
}

// Palettised depths at widths whose stride is not width * bits / 8; each row stored as
// given, palette entries 0 black, 1 (10, 20, 30), 2..15 grey levels.
TEST(BmpReader, PalettisedDepthsUseTheStandardStride) {
    Bytes palette;
    for (int i = 0; i < 256; ++i) {
        const uint8_t v = static_cast<uint8_t>(i * 16);
        if (i == 1)
            palette.insert(palette.end(), {30, 20, 10, 0});
        else
            palette.insert(palette.end(), {v, v, v, 0});
    }
    struct Case {
        uint16_t bpp;
        int32_t width;
        std::vector<Bytes> rows; // two stored rows (bottom first)
        std::vector<int> topIndices, bottomIndices;
    };
    const Case cases[] = {
        {1, 5, {{0b10100000}, {0b01011000}}, {0, 1, 0, 1, 1}, {1, 0, 1, 0, 0}},
        {4, 4, {{0x12, 0x30}, {0x01, 0x23}}, {0, 1, 2, 3}, {1, 2, 3, 0}},
        {8, 3, {{2, 1, 0}, {0, 1, 2}}, {0, 1, 2}, {2, 1, 0}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.bpp);
        BmpLayout s;
        s.width = c.width;
        s.height = 2;
        s.bitsPerPixel = c.bpp;
        s.palette.assign(palette.begin(), palette.begin() + (4 << c.bpp));
        s.rows = c.rows;
        ImageBuffer image;
        ASSERT_TRUE(loadBytes(image, testing::buildBmp(s)));
        for (int x = 0; x < c.width; ++x) {
            auto expect = [&](int index) {
                const uint8_t* e = s.palette.data() + index * 4;
                return Rgba{e[2], e[1], e[0], 255};
            };
            EXPECT_EQ(pixelAt(image, x, 0), expect(c.topIndices[x])) << x;
            EXPECT_EQ(pixelAt(image, x, 1), expect(c.bottomIndices[x])) << x;
        }
    }
}

TEST(BmpReader, DirectColourDepths) {
    // 16 bits, 5-5-5: 0x7FFF white, 0x0001 blue 8, bit 15 ignored, 0x7C00 red.
    BmpLayout s16;
    s16.width = 4;
    s16.height = 1;
    s16.bitsPerPixel = 16;
    s16.rows = {{0xFF, 0x7F, 0x01, 0x00, 0xFF, 0xFF, 0x00, 0x7C}};
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, testing::buildBmp(s16)));
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{0, 0, 8, 255}));
    EXPECT_EQ(pixelAt(image, 2, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 3, 0), (Rgba{255, 0, 0, 255}));

    // 32 bits: the fourth byte (0 here) is ignored; alpha is 255 and hasAlpha 0.
    BmpLayout s32;
    s32.width = 2;
    s32.height = 1;
    s32.bitsPerPixel = 32;
    s32.rows = {{10, 20, 30, 0, 40, 50, 60, 0}};
    ASSERT_TRUE(loadBytes(image, testing::buildBmp(s32)));
    EXPECT_EQ(image.hasAlpha, 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{30, 20, 10, 255}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{60, 50, 40, 255}));

    // 24 bits of width 1 and 4: 4- and 12-byte rows.
    for (int32_t width : {1, 4}) {
        BmpLayout s;
        s.width = width;
        s.height = 2;
        s.rows = {Bytes(width * 3, 7), Bytes(width * 3, 9)};
        const Bytes bytes = testing::buildBmp(s);
        EXPECT_EQ(bytes.size(), 54u + 2 * (width == 1 ? 4 : 12));
        ASSERT_TRUE(loadBytes(image, bytes));
        EXPECT_EQ(pixelAt(image, width - 1, 0), (Rgba{9, 9, 9, 255}));
        EXPECT_EQ(pixelAt(image, width - 1, 1), (Rgba{7, 7, 7, 255}));
    }
}

TEST(BmpReader, ColourKeyClearsMatchingPixels) {
    BmpLayout s;
    s.width = 2;
    s.height = 1;
    s.rows = {{128, 0, 255, 128, 0, 254}};
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, testing::buildBmp(s), 0x8000FF));
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{254, 0, 128, 255}));
    ASSERT_TRUE(loadBytes(image, testing::buildBmp(s), NO_COLOUR_KEY));
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{255, 0, 128, 255}));
}

TEST(BmpReader, Os2HeaderWithThreeBytePalette) {
    BmpLayout s;
    s.headerSize = 12;
    s.width = 2;
    s.height = 1;
    s.bitsPerPixel = 8;
    for (int i = 0; i < 256; ++i)
        s.palette.insert(s.palette.end(), {uint8_t(i), 0, uint8_t(255 - i)});
    s.rows = {{3, 200}};
    // The OS/2 palette is read only when the data offset lies beyond 54.
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, testing::buildBmp(s)));
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{252, 0, 3, 255}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{55, 0, 200, 255}));
}

TEST(BmpReader, CompressedImagesAreDecodedAsStored) {
    BmpLayout s = colourBmp(false);
    s.compression = 1;
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, testing::buildBmp(s)));
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{255, 0, 0, 255}));
    s.truncateTo = 54 + 12 + 5; // run-length data shorter than height * stride
    EXPECT_FALSE(loadBytes(image, testing::buildBmp(s)));
}

// Malformed inputs: every one must fail cleanly, leave the buffer empty and read nothing
// outside its blocks (the sanitizer build checks the last).
TEST(BmpReader, MalformedInputsFailAndLeaveTheBufferEmpty) {
    auto with = [](auto change) {
        BmpLayout s = colourBmp(false);
        change(s);
        return testing::buildBmp(s);
    };
    Bytes badSignature = testing::buildBmp(colourBmp(false));
    badSignature[1] = 'A';
    Bytes os2NoPalette = with([](BmpLayout& s) {
        s.headerSize = 12;
        s.bitsPerPixel = 8;
        s.rows = {{0, 0}, {0, 0}};
        s.width = 2;
    });
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"empty file", {}},
        {"text", Bytes{'h', 'e', 'l', 'l', 'o', ' ', 'w', 'o', 'r', 'l', 'd', '\n'}},
        {"signature", badSignature},
        {"only the file header", Bytes(badSignature.begin(), badSignature.begin() + 14)},
        {"header size 108", with([](BmpLayout& s) { s.headerSize = 108; })},
        {"header size 124", with([](BmpLayout& s) { s.headerSize = 124; })},
        {"header size 0", with([](BmpLayout& s) { s.headerSize = 0; })},
        {"bits per pixel 2", with([](BmpLayout& s) { s.bitsPerPixel = 2; })},
        {"bits per pixel 0", with([](BmpLayout& s) { s.bitsPerPixel = 0; })},
        {"offset below the header", with([](BmpLayout& s) { s.dataOffsetOverride = 40; })},
        {"offset below 18", with([](BmpLayout& s) { s.dataOffsetOverride = 3; })},
        {"offset past the stream", with([](BmpLayout& s) { s.dataOffsetOverride = 0xFFFFFFF0; })},
        {"pixel data cut", with([](BmpLayout& s) { s.truncateTo = 54 + 12 + 11; })},
        {"info header cut", with([](BmpLayout& s) { s.truncateTo = 30; })},
        {"height INT_MIN", with([](BmpLayout& s) { s.height = INT_MIN; })},
        {"width negative", with([](BmpLayout& s) { s.width = -3; })},
        {"width huge", with([](BmpLayout& s) { s.width = 0x7FFFFFFF; })},
        {"area beyond the cap", with([](BmpLayout& s) {
             s.width = 16000;
             s.height = -16000;
         })},
        {"palette missing", os2NoPalette},
        {"index beyond the palette", with([](BmpLayout& s) {
             s.bitsPerPixel = 8;
             s.palette = Bytes(8, 0); // two entries
             s.rows = {{0, 1, 2}, {0, 0, 0}};
         })},
        {"OS/2 with 24 bits and a palette", with([](BmpLayout& s) {
             s.headerSize = 12;
             s.dataOffsetOverride = 60;
         })},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer image;
        ASSERT_TRUE(resizeImageBuffer(image, 2, 2));
        image.hasAlpha = 0;
        EXPECT_FALSE(loadBytes(image, c.bytes));
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(image.width, 0);
        EXPECT_EQ(image.height, 0);
        EXPECT_EQ(image.capacity, 0);
        EXPECT_EQ(image.hasAlpha, 1);
    }
}

TEST(BmpReader, MissingNamesFail) {
    ImageBuffer image;
    EXPECT_FALSE(loadBmpImage(image, "", NO_COLOUR_KEY));
    EXPECT_FALSE(loadBmpImage(image, nullptr, NO_COLOUR_KEY));
    testing::ScratchFolder scratch;
    const auto dir = scratch.root;
    EXPECT_FALSE(loadBmpImage(image, (dir / "none.bmp").c_str(), NO_COLOUR_KEY));
    EXPECT_FALSE(loadBmpImage(image, dir.c_str(), NO_COLOUR_KEY));
}

TEST(ImageBuffer, ResizeKeepsALargerBlockAndZeroesIt) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 4, 4));
    uint8_t* block = image.pixels;
    image.hasAlpha = 0;
    std::memset(image.pixels, 0xAB, 64);
    ASSERT_TRUE(resizeImageBuffer(image, 2, 3));
    EXPECT_EQ(image.pixels, block);
    EXPECT_EQ(image.capacity, 64);
    EXPECT_EQ(image.hasAlpha, 0); // the same block serves: nothing was released
    EXPECT_EQ(image.width, 2);
    EXPECT_EQ(image.height, 3);
    for (int i = 0; i < 24; ++i)
        EXPECT_EQ(image.pixels[i], 0);
    ASSERT_TRUE(resizeImageBuffer(image, 8, 8));
    EXPECT_EQ(image.hasAlpha, 1);
    EXPECT_EQ(image.capacity, 256);
    EXPECT_FALSE(resizeImageBuffer(image, -1, 4));
    EXPECT_EQ(image.pixels, nullptr);
    EXPECT_FALSE(resizeImageBuffer(image, 1 << 15, 1 << 15));
}

class ImageSaving : public ::testing::Test {
  protected:
    testing::ScratchFolder scratch;
    std::filesystem::path dir = scratch.root;
};

TEST_F(ImageSaving, BmpRowsAreBottomUpPaddedAndNonOpaquePixelsUseTheDefaultKey) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 11, 2));
    for (int i = 0; i < 22; ++i) {
        uint8_t* p = image.pixels + i * 4;
        p[0] = static_cast<uint8_t>(i);
        p[1] = 100;
        p[2] = 200;
        p[3] = 255;
    }
    image.pixels[10 * 4 + 3] = 128; // pixel (10, 0)
    const auto path = dir / "out.bmp";
    ASSERT_TRUE(saveImageFile(image, path.c_str()));
    const Bytes bytes = testing::readBytes(path);
    const size_t row = 36; // 33 bytes of pixels, 3 of padding
    ASSERT_EQ(bytes.size(), 54 + row * 2);
    EXPECT_EQ(bytes[2] | bytes[3] << 8, static_cast<int>(54 + row * 2));
    EXPECT_EQ(bytes[28], 24);
    // The top image row is the file's last row.
    const uint8_t* last = bytes.data() + 54 + row;
    EXPECT_EQ(last[10 * 3 + 0], 128);
    EXPECT_EQ(last[10 * 3 + 1], 0);
    EXPECT_EQ(last[10 * 3 + 2], 255);
    EXPECT_EQ(last[0], 200); // pixel (0, 0) as blue, green, red
    EXPECT_EQ(last[2], 0);
    // The file reads back as the buffer, the non-opaque pixel in the default key colour.
    ImageBuffer back;
    ASSERT_TRUE(loadBmpImage(back, path.c_str(), NO_COLOUR_KEY));
    EXPECT_EQ(pixelAt(back, 10, 0), (Rgba{255, 0, 128, 255}));
    EXPECT_EQ(pixelAt(back, 3, 1), (Rgba{14, 100, 200, 255}));
}

TEST_F(ImageSaving, ThreePixelWideBmpHasTwelveByteRows) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 3, 5));
    const auto path = dir / "narrow.bmp";
    ASSERT_TRUE(saveImageFile(image, path.c_str()));
    EXPECT_EQ(testing::readBytes(path).size(), 54u + 12 * 5);
}

TEST_F(ImageSaving, ExtensionChoosesTheFormat) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 2, 1));
    image.pixels[0] = 1;
    image.pixels[2] = 3;
    image.pixels[3] = image.pixels[7] = 255;
    const struct {
        const char* name;
        uint8_t first, second; // the file's first two bytes
    } cases[] = {
        {"a.PnG", 0x89, 'P'},
        {"b.jpg", 0xFF, 0xD8},
        {"c.gif", 'B', 'M'},
        {".png", 'B', 'M'},
    };
    // Relative names, so that a name of exactly four characters reaches the rule.
    const testing::ScopedCurrentFolder inDir(dir);
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(saveImageFile(image, c.name));
        const Bytes bytes = testing::readBytes(dir / c.name);
        ASSERT_GE(bytes.size(), 2u);
        EXPECT_EQ(bytes[0], c.first);
        EXPECT_EQ(bytes[1], c.second);
    }
    // The JPEG save left red and blue exchanged in the buffer.
    EXPECT_EQ(image.pixels[0], 3);
    EXPECT_EQ(image.pixels[2], 1);
}

// A save that cannot be written whole (a full disk) leaves the old image as it was, in
// every format, and no partial or temporary file beside it.
TEST_F(ImageSaving, ASaveOntoAFullDiskKeepsTheOldFile) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 128, 128));
    std::mt19937 noise(7); // noise: no format packs it below the limit
    for (int32_t i = 0; i < 128 * 128 * 4; ++i)
        image.pixels[i] = static_cast<uint8_t>(noise());
    for (int32_t i = 3; i < 128 * 128 * 4; i += 4)
        image.pixels[i] = 255;
    for (const char* name : {"full.bmp", "full.png", "full.jpg"}) {
        SCOPED_TRACE(name);
        EXPECT_TRUE(tdl::testing::failedSaveKeepsOldFile(
            (dir / name).string(), 4096,
            [&](const char* path) { return saveImageFile(image, path); }));
    }
}

TEST_F(ImageSaving, RefusedTargetsFail) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 2, 2));
    MemoryFile mem(Bytes(16, 0));
    for (const std::string& name :
         {mem.name, (dir / "no/such/x.bmp").string(), (dir / "no/such/x.png").string(),
          (dir / "no/such/x.jpg").string()}) {
        SCOPED_TRACE(name);
        EXPECT_FALSE(saveImageFile(image, name.c_str()));
    }
}

} // namespace
} // namespace tdl
