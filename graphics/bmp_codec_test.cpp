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

// A palette of 16 distinct colours, entry i stored as blue i, green 16 i, red 255 - i.
Bytes sixteenColours() {
    Bytes palette;
    for (int i = 0; i < 16; ++i)
        palette.insert(palette.end(), {uint8_t(i), uint8_t(16 * i), uint8_t(255 - i), 0});
    return palette;
}

// A run-length image: the headers of layout s (no rows) and then the codes as given.
Bytes runLengthBmp(BmpLayout s, const Bytes& codes) {
    s.rows.clear();
    Bytes bytes = testing::buildBmp(s);
    bytes.insert(bytes.end(), codes.begin(), codes.end());
    return bytes;
}

// Compares the loaded image with the palette indices of its stored rows (bottom first).
void expectIndices(const ImageBuffer& image, const Bytes& palette,
                   const std::vector<std::vector<int>>& storedRows) {
    const int height = static_cast<int>(storedRows.size());
    ASSERT_EQ(image.height, height);
    for (int y = 0; y < height; ++y) {
        const std::vector<int>& row = storedRows[y];
        ASSERT_EQ(image.width, static_cast<int>(row.size()));
        for (size_t x = 0; x < row.size(); ++x) {
            const uint8_t* e = palette.data() + row[x] * 4;
            EXPECT_EQ(pixelAt(image, static_cast<int>(x), height - 1 - y),
                      (Rgba{e[2], e[1], e[0], 255}))
                << "stored row " << y << ", x " << x;
        }
    }
}

TEST(BmpReader, RunLengthEightBitsDecodesEveryCode) {
    BmpLayout s;
    s.width = 6;
    s.height = 4;
    s.bitsPerPixel = 8;
    s.compression = 1;
    s.palette = sixteenColours();
    const Bytes codes = {
        3, 1,              // a run of three 1s
        0, 3, 2, 3, 4, 0,  // three indices as stored, padded to an even count
        0, 0,              // end of row
        2, 5,              // two 5s; the rest of the row is never reached
        0, 2, 1, 1,        // move 1 right and 1 row on: (3, 2)
        9, 6,              // a run cut at the row's end
        0, 0,              // end of row
        0, 4, 7, 8, 9, 10, // four indices, no padding
        0, 1,              // end of image
        5, 5,              // after the end: never read
    };
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, runLengthBmp(s, codes)));
    EXPECT_EQ(image.hasAlpha, 0);
    expectIndices(
        image, s.palette,
        {{1, 1, 1, 2, 3, 4}, {5, 5, 0, 0, 0, 0}, {0, 0, 0, 6, 6, 6}, {7, 8, 9, 10, 0, 0}});

    // The same image stored uncompressed loads into the same buffer.
    BmpLayout plain = s;
    plain.compression = 0;
    plain.rows = {{1, 1, 1, 2, 3, 4}, {5, 5, 0, 0, 0, 0}, {0, 0, 0, 6, 6, 6}, {7, 8, 9, 10, 0, 0}};
    ImageBuffer expected;
    ASSERT_TRUE(loadBytes(expected, testing::buildBmp(plain)));
    EXPECT_EQ(std::memcmp(image.pixels, expected.pixels, 6 * 4 * 4), 0);

    // A few bytes never stand for a large image: past a million pixels, more than 1,024
    // pixels per byte of data are refused.
    BmpLayout large = s;
    large.width = 2048;
    large.height = 1024;
    EXPECT_FALSE(loadBytes(image, runLengthBmp(large, Bytes(2046, 0))));
    EXPECT_TRUE(loadBytes(image, runLengthBmp(large, Bytes(2048, 0))));
    large.height = 512;
    EXPECT_TRUE(loadBytes(image, runLengthBmp(large, {0, 1})));

    // Data that stops without the end code ends the image there; a colour key applies.
    ASSERT_TRUE(loadBytes(image, runLengthBmp(s, {3, 1, 0, 0, 2}), 0xFE | 0x10 << 8 | 1 << 16));
    EXPECT_EQ(pixelAt(image, 0, 3), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 3, 3), (Rgba{255, 0, 0, 255}));
    EXPECT_EQ(pixelAt(image, 0, 2), (Rgba{255, 0, 0, 255}));
}

TEST(BmpReader, RunLengthFourBitsDecodesEveryCode) {
    BmpLayout s;
    s.width = 7;
    s.height = 3;
    s.bitsPerPixel = 4;
    s.compression = 2;
    s.palette = sixteenColours();
    const Bytes codes = {
        5, 0x12,                      // five pixels alternating the nibbles 1 and 2
        0, 3,    0x89, 0xA0,          // three indices; the third is cut at the row's end
        0, 0,                         // end of row
        0, 5,    0x34, 0x56, 0x70, 0, // five indices in three bytes, padded to four
        0, 2,    1,    1,             // move 1 right and 1 row on: (6, 2)
        4, 0xBC,                      // a run cut at the row's end
        0, 1,                         // end of image
    };
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, runLengthBmp(s, codes)));
    expectIndices(image, s.palette,
                  {{1, 2, 1, 2, 1, 8, 9}, {3, 4, 5, 6, 7, 0, 0}, {0, 0, 0, 0, 0, 0, 11}});
}

// Writes one bit-field image: masks red, green, blue and the stored rows.
Bytes bitFieldBmp(uint16_t bpp, uint32_t red, uint32_t green, uint32_t blue, int32_t width,
                  std::vector<Bytes> rows, uint32_t compression = 3) {
    BmpLayout s;
    s.width = width;
    s.height = static_cast<int32_t>(rows.size());
    s.bitsPerPixel = bpp;
    s.compression = compression;
    for (uint32_t mask : {red, green, blue})
        for (int i = 0; i < 4; ++i)
            s.palette.push_back(static_cast<uint8_t>(mask >> (8 * i)));
    s.rows = std::move(rows);
    return testing::buildBmp(s);
}

TEST(BmpReader, BitFieldsReadPixelsThroughTheMasks) {
    ImageBuffer image, reference;
    // 5-6-5: (4, 54, 6) is red 4 * 255 / 31, green 54 * 255 / 63, blue 6 * 255 / 31.
    const uint16_t mixed = 4 << 11 | 54 << 5 | 6;
    const uint16_t green = 63 << 5;
    ASSERT_TRUE(loadBytes(image, bitFieldBmp(16, 0xF800, 0x07E0, 0x001F, 3,
                                             {{uint8_t(mixed), uint8_t(mixed >> 8), 0xFF, 0xFF,
                                               uint8_t(green), uint8_t(green >> 8)}})));
    EXPECT_EQ(image.hasAlpha, 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{32, 218, 49, 255}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{255, 255, 255, 255}));
    EXPECT_EQ(pixelAt(image, 2, 0), (Rgba{0, 255, 0, 255}));

    // 32 bits with red in the low byte, and a 10-bit green field scaled down.
    ASSERT_TRUE(loadBytes(image, bitFieldBmp(32, 0x000000FF, 0x0003FF00, 0xFF000000, 2,
                                             {{10, 0xFF, 0x03, 30, 200, 0x00, 0x02, 40}})));
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{10, 255, 30, 255}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{200, 512 * 255 / 1023, 40, 255}));

    // 5-5-5 and the standard blue-green-red masks read as the uncompressed files do.
    const std::vector<Bytes> rows16 = {{0xFF, 0x7F, 0x01, 0x00, 0x45, 0x2A, 0x00, 0x7C}};
    ASSERT_TRUE(loadBytes(image, bitFieldBmp(16, 0x7C00, 0x03E0, 0x001F, 4, rows16)));
    ASSERT_TRUE(loadBytes(reference, bitFieldBmp(16, 0, 0, 0, 4, rows16, 0)));
    EXPECT_EQ(std::memcmp(image.pixels, reference.pixels, 4 * 4), 0);
    const std::vector<Bytes> rows32 = {{10, 20, 30, 40, 50, 60, 70, 80}};
    ASSERT_TRUE(loadBytes(image, bitFieldBmp(32, 0xFF0000, 0xFF00, 0xFF, 2, rows32)));
    ASSERT_TRUE(loadBytes(reference, bitFieldBmp(32, 0, 0, 0, 2, rows32, 0)));
    EXPECT_EQ(std::memcmp(image.pixels, reference.pixels, 2 * 4), 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{30, 20, 10, 255}));
}

TEST(BmpReader, CompressionsThatCannotBeReadAreRefused) {
    BmpLayout rle8 = colourBmp(false); // 24 bits
    rle8.compression = 1;
    BmpLayout rle4 = colourBmp(false);
    rle4.compression = 2;
    BmpLayout fields24 = colourBmp(false);
    fields24.compression = 3;
    fields24.palette = Bytes(12, 0xFF);
    BmpLayout jpeg = colourBmp(false);
    jpeg.compression = 4;
    BmpLayout png = colourBmp(false);
    png.compression = 5;
    BmpLayout noMasks;
    noMasks.width = 1;
    noMasks.height = 1;
    noMasks.bitsPerPixel = 16;
    noMasks.compression = 3;
    noMasks.rows = {{0, 0}};
    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"RLE8 of 24 bits", testing::buildBmp(rle8)},
        {"RLE4 of 24 bits", testing::buildBmp(rle4)},
        {"bit fields of 24 bits", testing::buildBmp(fields24)},
        {"compression 4", testing::buildBmp(jpeg)},
        {"compression 5", testing::buildBmp(png)},
        {"bit fields without masks", testing::buildBmp(noMasks)},
        {"a mask with a gap", bitFieldBmp(16, 0xF00F, 0x07E0, 0x001F, 1, {{0, 0}})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer image;
        EXPECT_FALSE(loadBytes(image, c.bytes));
        EXPECT_EQ(image.pixels, nullptr);
    }
}

// Malformed inputs: every one must fail cleanly, leave the buffer empty and read nothing
// outside its blocks (the sanitizer build checks the last).
TEST(BmpReader, MalformedInputsFailAndLeaveTheBufferEmpty) {
    testing::ScratchFolder scratch;
    scratch.useAsTemporaryFolder(); // the log lines of the oversized cases go there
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
