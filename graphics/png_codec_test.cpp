// PNG reader and writer: colour types and depths through the transforms, the colour key,
// files and memory-file names alike, damaged data and data too short for its picture, and
// the reader fallback order.
#include "graphics/png_codec.h"

#include "graphics/bmp_codec.h"
#include "graphics/image_testlib.h"
#include "graphics/jpeg_codec.h"
#include "testing/child_process.h"
#include "testing/image_builders.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <zlib.h>

#include <algorithm>
#include <cstring>

namespace tdl {
namespace {

using testing::Bytes;
using testing::MemoryFile;
using testing::pixelAt;
using testing::PngLayout;
using testing::Rgba;

// The bytes are wrapped in a MemoryFile that lives only for this call, and its name goes to
// loadPngImage, so every test using this helper reads through the memory-file path rather than a
// file on disk.
bool loadBytes(ImageBuffer& image, const Bytes& bytes, int32_t key = NO_COLOUR_KEY) {
    MemoryFile file(bytes);
    return loadPngImage(image, file.name.c_str(), key);
}

// A 3 x 2 RGB picture whose corner pixels (0,0) and (2,1) are 255, 0, 128; under key 0x8000FF (red
// in the low byte, blue in the high) exactly those two match the key.
PngLayout rgbSpec() {
    PngLayout s;
    s.width = 3;
    s.height = 2;
    s.colourType = PNG_COLOR_TYPE_RGB;
    s.samples = {255, 0, 128, 1, 2, 3, 4, 5, 6, 10, 20, 30, 40, 50, 60, 255, 0, 128};
    return s;
}

TEST(PngReader, RgbLoadsKeyedWithoutAlpha) {
    ImageBuffer image;
    // Keyed pixels become transparent black, the rest get alpha 255, and hasAlpha stays 0 because
    // the source has 3 channels.
    ASSERT_TRUE(loadBytes(image, testing::buildPng(rgbSpec()), 0x8000FF));
    ASSERT_EQ(image.width, 3);
    ASSERT_EQ(image.height, 2);
    EXPECT_EQ(image.hasAlpha, 0);
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 0}));
    EXPECT_EQ(pixelAt(image, 1, 0), (Rgba{1, 2, 3, 255}));
    EXPECT_EQ(pixelAt(image, 0, 1), (Rgba{10, 20, 30, 255}));
    EXPECT_EQ(pixelAt(image, 2, 1), (Rgba{0, 0, 0, 0}));
}

TEST(PngReader, LayoutsAreTransformedToEightBits) {
    PngLayout rgba;
    rgba.width = 2;
    rgba.height = 1;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.samples = {255, 0, 128, 255, 9, 8, 7, 6};

    PngLayout grey2;
    grey2.width = 4;
    grey2.height = 1;
    grey2.colourType = PNG_COLOR_TYPE_GRAY;
    grey2.bitDepth = 2;
    // 2-bit grey scales to 8 bits by 85 per step: sample 1 gives 85 and sample 3 gives 255.
    grey2.samples = {0, 1, 2, 3};

    PngLayout rgb16 = rgbSpec();
    // Multiplying by 257 repeats each byte (128 becomes 0x8080), so stripping to 8 bits gives back
    // the rgbSpec values and the key still matches pixel 0.
    rgb16.bitDepth = 16;
    for (uint32_t& v : rgb16.samples)
        v = v * 257;

    PngLayout paletteKeyed;
    paletteKeyed.width = 2;
    paletteKeyed.height = 1;
    paletteKeyed.colourType = PNG_COLOR_TYPE_PALETTE;
    // Entry 0 equals the key colour and entry 1 does not, so without tRNS the palette image is
    // keyed like RGB.
    paletteKeyed.palette = {255, 0, 128, 7, 8, 9};
    paletteKeyed.samples = {0, 1};

    PngLayout paletteAlpha = paletteKeyed;
    // tRNS gives entry 1 alpha 40; with alpha present the image is never keyed, so entry 0 stays
    // opaque.
    paletteAlpha.trns = {255, 40};

    PngLayout interlaced = rgbSpec();
    interlaced.interlaced = true;
    // 9 x 9 leaves pixels in each of the seven Adam7 passes; sample i is i, 255 - i, i / 2, so
    // pixel (8,0) is 8, 247, 4.
    interlaced.width = 9;
    interlaced.height = 9;
    interlaced.samples.clear();
    for (uint32_t i = 0; i < 81; ++i)
        interlaced.samples.insert(interlaced.samples.end(), {i, 255 - i, i / 2});

    const struct {
        const char* what;
        PngLayout layout;
        uint8_t hasAlpha;
        std::vector<std::pair<int, Rgba>> pixels; // x on row 0, expected pixel
    } cases[] = {
        {"RGBA is never keyed", rgba, 1, {{0, {255, 0, 128, 255}}, {1, {9, 8, 7, 6}}}},
        {"2-bit grey",
         grey2,
         0,
         {{0, {0, 0, 0, 255}}, {1, {85, 85, 85, 255}}, {3, {255, 255, 255, 255}}}},
        {"16-bit RGB", rgb16, 0, {{0, {0, 0, 0, 0}}, {1, {1, 2, 3, 255}}}},
        {"palette without tRNS is keyed",
         paletteKeyed,
         0,
         {{0, {0, 0, 0, 0}}, {1, {7, 8, 9, 255}}}},
        {"palette with tRNS has alpha",
         paletteAlpha,
         1,
         {{0, {255, 0, 128, 255}}, {1, {7, 8, 9, 40}}}},
        {"interlaced", interlaced, 0, {{0, {0, 255, 0, 255}}, {8, {8, 247, 4, 255}}}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer image;
        ASSERT_TRUE(loadBytes(image, testing::buildPng(c.layout), 0x8000FF));
        EXPECT_EQ(image.width, static_cast<int32_t>(c.layout.width));
        EXPECT_EQ(image.hasAlpha, c.hasAlpha);
        for (const auto& [x, expected] : c.pixels)
            EXPECT_EQ(pixelAt(image, x, 0), expected) << x;
    }
    // Every row of the interlaced image arrives, not only the first pass.
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, testing::buildPng(interlaced)));
    // Pixel (5,7) is i = 7 * 9 + 5 = 68, giving 68, 187, 34; row 7 is filled only by the last
    // Adam7 pass.
    EXPECT_EQ(pixelAt(image, 5, 7), (Rgba{68, 187, 34, 255}));
}

TEST(PngReader, GreyIsNeverKeyed) {
    PngLayout grey;
    grey.width = 1;
    grey.height = 1;
    grey.colourType = PNG_COLOR_TYPE_GRAY;
    grey.samples = {0};
    ImageBuffer image;
    ASSERT_TRUE(loadBytes(image, testing::buildPng(grey), 0));
    // Grey 0 under key 0 stays opaque black, because grey sources skip the key test.
    EXPECT_EQ(pixelAt(image, 0, 0), (Rgba{0, 0, 0, 255}));
}

TEST(PngReader, FileAndMemoryFileNameGiveTheSameBuffer) {
    const Bytes bytes = testing::buildPng(rgbSpec());
    testing::ScratchFolder scratch;
    const auto path = scratch.root / "rgb.png";
    testing::writeBytes(path, bytes);
    ImageBuffer fromFile, fromMemory;
    ASSERT_TRUE(loadPngImage(fromFile, path.c_str(), 0x8000FF));
    ASSERT_TRUE(loadBytes(fromMemory, bytes, 0x8000FF));
    // 3 * 2 * 4 bytes is the whole RGBA buffer of the 3 x 2 picture.
    EXPECT_EQ(std::memcmp(fromFile.pixels, fromMemory.pixels, 3 * 2 * 4), 0);
}

TEST(PngReader, RejectedAndDamagedFilesFailWithoutTouchingTheBuffer) {
    PngLayout greyAlpha;
    greyAlpha.width = 2;
    greyAlpha.height = 1;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    greyAlpha.samples = {1, 2, 3, 4};
    PngLayout greyTrns;
    greyTrns.width = 2;
    greyTrns.height = 1;
    greyTrns.colourType = PNG_COLOR_TYPE_GRAY;
    greyTrns.samples = {1, 2};
    greyTrns.trns = {1};

    const Bytes good = testing::buildPng(rgbSpec());
    Bytes firstByte = good;
    firstByte[0] = 0x88;
    Bytes badCrc = good;
    // The IHDR data starts at offset 16, so byte 20 is the first byte of the height; flipping it
    // leaves the stored CRC wrong.
    badCrc[20] ^= 0xFF; // inside IHDR
    // Dropping 20 bytes removes the 12-byte IEND chunk and the end of the last IDAT.
    Bytes cutInData(good.begin(), good.end() - 20);
    // The first 20 bytes hold the signature and only part of the IHDR chunk.
    Bytes cutInHeader(good.begin(), good.begin() + 20);
    Bytes noSignature = good;
    noSignature[2] = 'X';

    PngLayout tall;
    tall.width = 1;
    tall.height = 20000; // beyond the texture limit
    tall.colourType = PNG_COLOR_TYPE_GRAY;
    tall.samples.assign(20000, 9);

    const struct {
        const char* what;
        Bytes bytes;
    } cases[] = {
        {"grey with alpha", testing::buildPng(greyAlpha)},
        {"grey with tRNS", testing::buildPng(greyTrns)},
        {"first byte not 0x89", firstByte},
        {"bytes 1 to 3 not PNG", noSignature},
        {"damaged header CRC", badCrc},
        {"cut in the image data", cutInData},
        {"cut in the header", cutInHeader},
        {"too tall", testing::buildPng(tall)},
        {"empty", {}},
        {"three bytes", {0x89, 'P', 'N'}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer image;
        // The 1 x 1 buffer is marked with 77 and hasAlpha 0, so any write by a failed load shows
        // in the checks below.
        ASSERT_TRUE(resizeImageBuffer(image, 1, 1));
        image.pixels[0] = 77;
        image.hasAlpha = 0;
        EXPECT_FALSE(loadBytes(image, c.bytes));
        EXPECT_EQ(image.width, 1);
        EXPECT_EQ(image.pixels[0], 77);
        EXPECT_EQ(image.hasAlpha, 0);
        // Nothing of the failed load is left open.
        EXPECT_EQ(pngReadState.png, nullptr);
        // A failure must also leave the stream freed, so that the next reader can open the same
        // name.
        EXPECT_EQ(pngReadState.stream, nullptr);
    }
}

// Sets the size in the IHDR chunk (which follows the signature) and its CRC.
void setPngSize(Bytes& file, uint32_t width, uint32_t height) {
    // 33 bytes are the 8-byte signature plus IHDR: 4 length, 4 type, 13 data and 4 CRC.
    ASSERT_GE(file.size(), 33u);
    for (int i = 0; i < 4; ++i) {
        // The width and height are written big-endian at offsets 16 and 20, most significant byte
        // first.
        file[16 + i] = static_cast<uint8_t>(width >> (24 - 8 * i));
        file[20 + i] = static_cast<uint8_t>(height >> (24 - 8 * i));
    }
    // The chunk CRC covers the type and the data, 4 + 13 = 17 bytes from offset 12, and is stored
    // at offset 29.
    const uint32_t crc = static_cast<uint32_t>(crc32(0, file.data() + 12, 17));
    for (int i = 0; i < 4; ++i)
        file[29 + i] = static_cast<uint8_t>(crc >> (24 - 8 * i));
}

// One-pixel images whose headers state 8192 x 8192 (or 8192 x 4096 at 16 bits): their few
// compressed bytes cannot inflate to the stated rows, so the load fails before a buffer
// of the picture's size is made (the process's address space hardly grows; the rows alone
// are 256 MB).
TEST(PngReader, StatedPictureTheDataCannotHoldIsRefusedBeforeItsBuffer) {
    if (testing::ranInFreshProcess()) return;
    PngLayout rgba;
    rgba.width = rgba.height = 1;
    rgba.colourType = PNG_COLOR_TYPE_RGB_ALPHA;
    rgba.samples = {1, 2, 3, 4};
    PngLayout interlaced = rgba;
    interlaced.interlaced = true;
    PngLayout deep;
    deep.width = deep.height = 1;
    deep.colourType = PNG_COLOR_TYPE_RGB;
    deep.bitDepth = 16;
    deep.samples = {1000, 2000, 3000};
    const struct {
        const char* what;
        PngLayout layout;
        uint32_t height;
    } cases[] = {{"rgba", rgba, 8192}, {"interlaced", interlaced, 8192}, {"16-bit", deep, 4096}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Bytes file = testing::buildPng(c.layout);
        setPngSize(file, 8192, c.height);
        ImageBuffer image;
        const int64_t growth =
            testing::addressSpaceGrowthDuring([&] { EXPECT_FALSE(loadBytes(image, file)); });
        // A growth below 16 MB (16 << 20 bytes) shows that no buffer of the stated size was made.
        EXPECT_LT(growth, int64_t{16} << 20);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(pngReadState.stream, nullptr);
    }
}

// Flat pictures compress about as far as the deflate format allows (zlib reaches 1028 of
// its 1032 bytes per byte): they load whole, their data spread over several IDAT chunks,
// from a memory-file name and from a file alike.
TEST(PngReader, PicturesAtTheLimitOfCompressionLoad) {
    testing::ScratchFolder scratch;
    const struct {
        const char* what;
        uint32_t width, height;
        int colourType;
        bool interlaced;
    } cases[] = {{"rgba", 1024, 1024, PNG_COLOR_TYPE_RGB_ALPHA, false},
                 {"grey, interlaced", 999, 1001, PNG_COLOR_TYPE_GRAY, true}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        PngLayout layout;
        layout.width = c.width;
        layout.height = c.height;
        layout.colourType = c.colourType;
        layout.interlaced = c.interlaced;
        // Splitting the data into 256-byte IDAT chunks makes the reader cross many chunk
        // boundaries.
        layout.idatSize = 256;
        const uint32_t channels = c.colourType == PNG_COLOR_TYPE_GRAY ? 1 : 4;
        layout.samples.assign(size_t{c.width} * c.height * channels, 0);
        const Bytes file = testing::buildPng(layout);
        // The file must be smaller than the raw samples / 900, which only holds near the deflate
        // limit.
        ASSERT_LT(file.size(), size_t{c.width} * c.height * channels / 900);
        const auto path = scratch.root / "flat.png";
        testing::writeBytes(path, file);
        ImageBuffer fromMemory, fromFile;
        ASSERT_TRUE(loadBytes(fromMemory, file));
        ASSERT_TRUE(loadPngImage(fromFile, path.c_str(), NO_COLOUR_KEY));
        for (const ImageBuffer* image : {&fromMemory, &fromFile}) {
            ASSERT_EQ(image->width, static_cast<int32_t>(c.width));
            ASSERT_EQ(image->height, static_cast<int32_t>(c.height));
            // All-zero grey loads as opaque black, while all-zero RGBA keeps its alpha of 0.
            const Rgba expected = channels == 1 ? Rgba{0, 0, 0, 255} : Rgba{0, 0, 0, 0};
            EXPECT_EQ(pixelAt(*image, 0, 0), expected);
            // The last pixel is checked so that the whole picture is known to have arrived.
            EXPECT_EQ(pixelAt(*image, c.width - 1, c.height - 1), expected);
        }
    }
}

TEST(PngReader, FailedLoadLeavesTheFileFreeForTheNextReader) {
    PngLayout greyAlpha;
    greyAlpha.width = 1;
    greyAlpha.height = 1;
    greyAlpha.colourType = PNG_COLOR_TYPE_GRAY_ALPHA;
    // Grey with alpha is a layout the PNG reader refuses, so all three loaders fail on this file.
    greyAlpha.samples = {1, 2};
    testing::ScratchFolder scratch;
    const auto path = scratch.root / "ga.png";
    testing::writeBytes(path, testing::buildPng(greyAlpha));
    scratch.useAsTemporaryFolder();
    // The loader order of every caller: BMP, PNG, JPEG. All fail, the process goes on, and
    // the JPEG reader refuses the PNG quietly: no library message, no log line.
    ImageBuffer image;
    EXPECT_FALSE(loadBmpImage(image, path.c_str(), NO_COLOUR_KEY));
    EXPECT_FALSE(loadPngImage(image, path.c_str(), NO_COLOUR_KEY));
    // The log size is taken just before the JPEG attempt, so only that reader's additions are
    // counted.
    const size_t logBefore = testing::readErrorLog().size();
    ::testing::internal::CaptureStderr();
    EXPECT_FALSE(loadJpegImage(image, path.c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "");
    EXPECT_EQ(testing::readErrorLog().size(), logBefore) << testing::readErrorLog();
    EXPECT_EQ(image.pixels, nullptr);
}

// An image refused for its size, in the loader order BMP, PNG, JPEG, leaves one log line
// naming the file and its size: over the side limit in each format, and over the memory
// limit (9000 x 8000 pixels are 275 MB) with sides that are allowed.
TEST(ImageLimits, AnImageRefusedForItsSizeIsLoggedOnce) {
    testing::ScratchFolder scratch;
    scratch.useAsTemporaryFolder();
    testing::BmpLayout wideBmp;
    wideBmp.width = 16385;
    wideBmp.height = 1;
    testing::BmpLayout bigBmp;
    bigBmp.width = 9000;
    // The expected size "9000 x 8000" shows the negative BMP height reported as its magnitude;
    // 9000 * 8000 * 4 bytes is 275 MB.
    bigBmp.height = -8000;
    PngLayout widePng;
    widePng.width = 20000;
    widePng.height = 1;
    widePng.colourType = PNG_COLOR_TYPE_GRAY;
    widePng.samples.assign(20000, 7);
    const struct {
        const char* name;
        Bytes bytes;
        const char* size;
    } cases[] = {
        {"wide.bmp", testing::buildBmp(wideBmp), "16385 x 1"},
        {"big.bmp", testing::buildBmp(bigBmp), "9000 x 8000"},
        {"wide.png", testing::buildPng(widePng), "20000 x 1"},
        {"wide.jpg", testing::buildJpeg(20000, 1, 1, Bytes(20000, 7)), "20000 x 1"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const auto path = scratch.root / c.name;
        testing::writeBytes(path, c.bytes);
        const size_t before = testing::readErrorLog().size();
        ImageBuffer image;
        // The || stops at the first loader that succeeds, so a failure runs all three in the BMP,
        // PNG, JPEG order.
        EXPECT_FALSE(loadBmpImage(image, path.c_str(), NO_COLOUR_KEY) ||
                     loadPngImage(image, path.c_str(), NO_COLOUR_KEY) ||
                     loadJpegImage(image, path.c_str()));
        const std::string added = testing::readErrorLog().substr(before);
        // Exactly one newline across the whole chain means only one of the three loaders logged
        // the size.
        EXPECT_EQ(std::count(added.begin(), added.end(), '\n'), 1) << added;
        EXPECT_NE(added.find(path.string()), std::string::npos) << added;
        EXPECT_NE(added.find(c.size), std::string::npos) << added;
    }
}

TEST(PngWriter, RoundTripsRgbaAndRefusesBadTargets) {
    testing::ScratchFolder scratch;
    const auto dir = scratch.root;
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 5, 3));
    // 60 bytes are the 5 x 3 RGBA pixels; i * 4 + 1 stays below 256 for every i.
    for (int i = 0; i < 60; ++i)
        image.pixels[i] = static_cast<uint8_t>(i * 4 + 1);
    const auto path = dir / "out.png";
    ASSERT_TRUE(writePngFile(path.c_str(), image.pixels, 5, 3));

    // A failed load in between does not disturb a later save.
    ImageBuffer other;
    // A file cut after the signature fails partway through the read, between two writes of the
    // same pixels.
    EXPECT_FALSE(loadBytes(other, {0x89, 'P', 'N', 'G', 0, 0}));
    const auto second = dir / "second.png";
    ASSERT_TRUE(writePngFile(second.c_str(), image.pixels, 5, 3));
    // Byte-identical output shows the failed read left nothing that changes a later write.
    EXPECT_EQ(testing::readBytes(path), testing::readBytes(second));

    ImageBuffer back;
    ASSERT_TRUE(loadPngImage(back, path.c_str(), NO_COLOUR_KEY));
    // The file is written as 8-bit RGBA, so it reads back with 4 channels and hasAlpha 1.
    EXPECT_EQ(back.hasAlpha, 1);
    ASSERT_EQ(back.width, 5);
    EXPECT_EQ(std::memcmp(back.pixels, image.pixels, 60), 0);

    MemoryFile mem(Bytes(8, 0));
    // Memory-file names are refused for writing even when the memory file exists.
    EXPECT_FALSE(writePngFile(mem.name.c_str(), image.pixels, 5, 3));
    EXPECT_FALSE(writePngFile((dir / "missing/out.png").c_str(), image.pixels, 5, 3));
    // A width of 0 fails, like a missing directory on the line above.
    EXPECT_FALSE(writePngFile((dir / "empty.png").c_str(), image.pixels, 0, 3));
}

} // namespace
} // namespace tdl
