// JPEG reader and writer: pixel layout of decoded grey and colour files (compared with a
// tolerance), the writer's byte order, failures that must not end the process, and files
// whose data ends before their picture does.
#include "graphics/jpeg_codec.h"

#include "graphics/image_testlib.h"
#include "testing/child_process.h"
#include "testing/image_builders.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <jpeglib.h>

#include <cmath>
#include <cstddef>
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

// Sets the size the frame header states (the first SOFn marker segment's fields).
void setFrameSize(Bytes& file, uint16_t width, uint16_t height) {
    for (size_t at = 2; at + 9 < file.size();) {
        const uint8_t marker = file[at + 1];
        if (marker >= 0xC0 && marker <= 0xCF && marker != 0xC4 && marker != 0xC8 &&
            marker != 0xCC) {
            file[at + 5] = static_cast<uint8_t>(height >> 8);
            file[at + 6] = static_cast<uint8_t>(height);
            file[at + 7] = static_cast<uint8_t>(width >> 8);
            file[at + 8] = static_cast<uint8_t>(width);
            return;
        }
        at += 2 + (file[at + 2] << 8 | file[at + 3]);
    }
    ADD_FAILURE() << "no frame header";
}

Bytes noise(size_t n, uint32_t seed) {
    Bytes bytes(n);
    for (uint8_t& b : bytes) {
        seed = seed * 1103515245u + 12345u;
        b = static_cast<uint8_t>(seed >> 24);
    }
    return bytes;
}

// Whole 8 x 8 pictures whose frame headers state 8192 x 8192: the data cannot hold the
// first scan of that, so the load fails as a file that ends early, before a buffer of the
// stated size is made (the process's address space hardly grows; a decode takes 450 MB).
TEST_F(JpegCodec, FilesFarShorterThanTheirStatedPictureAreRefusedBeforeItIsMade) {
    if (testing::ranInFreshProcess()) return;
    const Bytes colour = noise(8 * 8 * 3, 5);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"baseline.jpg", testing::buildSavedJpeg(8, 8, 3, colour, {95, false, false})},
        {"progressive.jpg", testing::buildSavedJpeg(8, 8, 3, colour, {95, true, false})},
        {"grey.jpg", testing::buildSavedJpeg(8, 8, 1, noise(64, 9), {95, false, true})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        Bytes file = c.file;
        setFrameSize(file, 8192, 8192);
        const std::string path = fixture(c.name, file);
        const size_t logBefore = testing::readErrorLog().size();
        ImageBuffer image;
        ::testing::internal::CaptureStderr();
        const int64_t growth = testing::addressSpaceGrowthDuring(
            [&] { EXPECT_FALSE(loadJpegImage(image, path.c_str())); });
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Premature end of JPEG file\n");
        EXPECT_LT(growth, int64_t{16} << 20);
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(testing::readErrorLog().substr(logBefore), "JPEG: Premature end of JPEG file\n");
    }
}

// Arithmetic-coded files are refused with libjpeg's message for them, whatever size they
// state: a whole 8 x 8 picture, and the same bytes stating 8192 x 8192 (which a decoder
// would fill with zeros from a few hundred bytes).
TEST_F(JpegCodec, ArithmeticCodedFilesAreRefused) {
    Bytes file = testing::buildSavedJpeg(8, 8, 3, noise(8 * 8 * 3, 7), {95, false, false, true});
    for (const uint32_t side : {8u, 8192u}) {
        SCOPED_TRACE(side);
        setFrameSize(file, side, side);
        const std::string path = fixture("arithmetic.jpg", file);
        const size_t logBefore = testing::readErrorLog().size();
        ImageBuffer image;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadJpegImage(image, path.c_str()));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(),
                  "Sorry, arithmetic coding is not implemented\n");
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(testing::readErrorLog().substr(logBefore),
                  "JPEG: Sorry, arithmetic coding is not implemented\n");
    }
}

// Data that ends inside the picture, at the end of the file or at a marker, fails the load
// with libjpeg's message for it; only the end marker missing after the last row harms no
// pixel and loads as the whole file does.
TEST_F(JpegCodec, DataEndingInsideThePictureIsRefused) {
    const Bytes grey = noise(64 * 64, 3);
    const Bytes baseline = testing::buildJpeg(64, 64, 1, grey);
    const Bytes progressive = testing::buildSavedJpeg(64, 64, 1, grey, {95, true, false});
    const auto cut = [](const Bytes& file, size_t size, bool endMarker) {
        Bytes part(file.begin(), file.begin() + static_cast<std::ptrdiff_t>(size));
        if (endMarker) part.insert(part.end(), {0xFF, 0xD9});
        return part;
    };
    // The last scan of the progressive file starts at its last SOS marker.
    size_t lastScan = 0;
    for (size_t i = 0; i + 1 < progressive.size(); ++i)
        if (progressive[i] == 0xFF && progressive[i + 1] == 0xDA) lastScan = i;
    ASSERT_GT(lastScan, 0u);
    // Cut inside the entropy-coded data, libjpeg meets a marker (the source's own at the end
    // of the file) where it needs the next bits; cut between two scans, the file ends
    // before its end marker.
    const char* const marker = "JPEG: Corrupt JPEG data: premature end of data segment\n";
    const char* const ended = "JPEG: Premature end of JPEG file\n";
    const struct {
        const char* name;
        Bytes file;
        const char* log;
    } cases[] = {
        {"cut.jpg", cut(baseline, baseline.size() / 2, false), marker},
        {"cut_marker.jpg", cut(baseline, baseline.size() / 2, true), marker},
        {"cut_progressive.jpg", cut(progressive, (lastScan + progressive.size()) / 2, false),
         marker},
        {"cut_progressive_marker.jpg", cut(progressive, progressive.size() / 3, true), marker},
        {"cut_between_scans.jpg", cut(progressive, lastScan, false), ended},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name, c.file);
        const size_t before = testing::readErrorLog().size();
        ImageBuffer image;
        ::testing::internal::CaptureStderr();
        EXPECT_FALSE(loadJpegImage(image, path.c_str()));
        EXPECT_EQ(::testing::internal::GetCapturedStderr(), std::string(c.log).substr(6));
        EXPECT_EQ(image.pixels, nullptr);
        EXPECT_EQ(testing::readErrorLog().substr(before), c.log);
    }

    ImageBuffer whole, withoutEnd;
    ASSERT_TRUE(loadJpegImage(whole, fixture("whole.jpg", baseline).c_str()));
    ::testing::internal::CaptureStderr();
    ASSERT_TRUE(loadJpegImage(
        withoutEnd, fixture("no_end.jpg", cut(baseline, baseline.size() - 2, false)).c_str()));
    EXPECT_EQ(::testing::internal::GetCapturedStderr(), "Premature end of JPEG file\n");
    ASSERT_EQ(withoutEnd.width, 64);
    EXPECT_EQ(std::memcmp(whole.pixels, withoutEnd.pixels, 64 * 64 * 4), 0);
}

// The file decoded by libjpeg alone, with the reader's settings: its bytes, or empty.
Bytes decodeWithLibjpeg(const Bytes& file) {
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_mem_src(&cinfo, file.data(), static_cast<unsigned long>(file.size()));
    jpeg_read_header(&cinfo, TRUE);
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    Bytes pixels(rowBytes * cinfo.output_height);
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels.data() + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    return pixels;
}

// Saved files as small as their pictures allow (flat, with tables made for the picture:
// two bits a block, what the refusal above takes as the floor), with the library's default
// tables, progressive and of sizes that are not whole blocks, decode as libjpeg does alone.
TEST_F(JpegCodec, SavedFilesDecodeExactlyAsLibjpegDecodesThem) {
    const Bytes flatGrey(1024 * 1024, 128), flatColour(1024 * 1024 * 3, 128);
    const Bytes tightest = testing::buildSavedJpeg(1024, 1024, 1, flatGrey, {80, false, true});
    // 16,384 blocks at two bits each, and the headers.
    EXPECT_LT(tightest.size(), 16384 / 4 + 400u);
    const struct {
        const char* name;
        Bytes file;
    } cases[] = {
        {"flat_grey_optimised.jpg", tightest},
        {"flat_colour_optimised.jpg",
         testing::buildSavedJpeg(1024, 1024, 3, flatColour, {80, false, true})},
        {"flat_colour.jpg", testing::buildSavedJpeg(1024, 1024, 3, flatColour, {80})},
        {"flat_progressive.jpg",
         testing::buildSavedJpeg(1024, 1024, 3, flatColour, {80, true, false})},
        {"flat_odd.jpg",
         testing::buildSavedJpeg(1001, 999, 3, Bytes(1001 * 999 * 3, 40), {80, false, true})},
        {"noise_progressive.jpg",
         testing::buildSavedJpeg(333, 217, 3, noise(333 * 217 * 3, 1), {90, true, false})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string path = fixture(c.name, c.file);
        int32_t w = 0, h = 0, components = 0;
        uint8_t* pixels = nullptr;
        ASSERT_TRUE(readJpegFile(path.c_str(), w, h, components, pixels));
        const Bytes expected = decodeWithLibjpeg(c.file);
        ASSERT_EQ(expected.size(), static_cast<size_t>(w) * h * components);
        EXPECT_EQ(std::memcmp(pixels, expected.data(), expected.size()), 0);
        std::free(pixels);
    }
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
