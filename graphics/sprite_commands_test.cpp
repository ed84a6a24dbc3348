// Sprite commands on a real GL context: pixel arrays to sprites and back, picture files into
// arrays, the load and save error codes, the zoomed draw, argument forwarding of the drawing
// and collision commands, and ids outside the sprite table.
#include "graphics/sprite_commands.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <cstring>
#include <functional>
#include <vector>

#include "runtime/end_of_run_hooks.h"
#include "graphics/bmp_codec.h"
#include "graphics/pixel_collision.h"
#include "graphics/screens_testlib.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_pixels.h"
#include "graphics/sprite_store.h"
#include "runtime/runtime_errors.h"
#include "testing/image_builders.h"

namespace tdl {
namespace {

// The sprite id most tests use; SPRITE + 1 and SPRITE + 2 serve as a second sprite and as a free
// slot.
constexpr int32_t SPRITE = 3;

// Every channel at its maximum, so every pixel is opaque and collides.
uint32_t opaqueWhite(int, int) {
    return 0xFFFFFFFFu;
}
// 10 x 6 fixture: a distinct opaque colour per pixel.
uint32_t gradient(int x, int y) {
    // Red is 20 + 20x and green 40 + 30y. On 10 x 6 they stay within a byte (at most 200 and 190)
    // and are never 0, so each pixel differs from the black background that drawnBox looks for;
    // gradient(0, 0) = 0xFF002814.
    return 0xFF000000u | uint32_t(40 + y * 30) << 8 | uint32_t(20 + x * 20);
}

// A one-dimensional array holding exactly the values.
void setElements(IntArray& a, const std::vector<int32_t>& values) {
    // The loop below writes data[0] up to data[size - 1], so the array is dimensioned to exactly
    // that many elements first.
    dimIntArrayExact(a, static_cast<int32_t>(values.size()), 0, 0, 0);
    for (size_t i = 0; i < values.size(); ++i)
        a.data[i] = values[i];
}

std::vector<int32_t> elements(const IntArray& a) {
    // Copies dim0 integers from the start of the storage, which for a one-dimensional array is the
    // whole of it.
    return {a.data, a.data + a.dim0};
}

class SpriteCommands : public testing::ScreensTest {
  protected:
    // Every command reaches the graphics object through the global graphicsEngine and does nothing
    // while it is null, so it is pointed at this test's object after the base set-up made it.
    void SetUp() override {
        ScreensTest::SetUp();
        // The pixel comparisons below expect exact sprite colours, and the tests run with
        // smoothing at 0.
        g->smoothing = 0;
        graphicsEngine = g.get();
        // Several tests check lastErrorCode for 0 afterwards, so each starts from a cleared error.
        clearLastError();
    }
    void TearDown() override {
        // The global is set back to null before the base teardown, so it never outlives the object
        // it points at.
        graphicsEngine = nullptr;
        clearLastError();
        ScreensTest::TearDown();
    }

    // The back buffer as 0xAABBGGRR values, row y = screen row y (top first).
    std::vector<uint32_t> frame() const {
        // 640 x 480 matches the screen size the fixture draws on; each GL_RGBA byte quadruple
        // lands in one uint32_t as 0xAABBGGRR on a little-endian host.
        std::vector<uint32_t> rows(640 * 480);
        glReadBuffer(GL_BACK);
        // Rows are 640 x 4 bytes, a multiple of 4, so this alignment adds no padding between rows.
        glPixelStorei(GL_PACK_ALIGNMENT, 4);
        glReadPixels(0, 0, 640, 480, GL_RGBA, GL_UNSIGNED_BYTE, rows.data());
        // glReadPixels returns the bottom row first, so GL row 479 - y is copied to screen row y.
        std::vector<uint32_t> top(rows.size());
        for (int y = 0; y < 480; ++y)
            std::memcpy(&top[y * 640], &rows[(479 - y) * 640], 640 * 4);
        return top;
    }
    void clearFrame() const {
        glClearColor(0, 0, 0, 1);
        glClear(GL_COLOR_BUFFER_BIT);
    }
    std::string file(const char* name) const { return scratch.at(name); }
};

// The bounding box of the pixels that are not the black background.
struct Box {
    // All zero is the box drawnBox returns when nothing was drawn, which tests compare against
    // Box{}.
    int x = 0, y = 0, w = 0, h = 0;
    bool operator==(const Box&) const = default;
};
std::ostream& operator<<(std::ostream& o, const Box& b) {
    return o << "(" << b.x << ", " << b.y << ", " << b.w << " x " << b.h << ")";
}
// The mask drops alpha, since clearFrame fills with opaque black and only the colour tells drawn
// pixels apart. Example: drawn pixels in columns 95 to 114 give x 95 and w 114 - 95 + 1 = 20.
Box drawnBox(const std::vector<uint32_t>& f) {
    int x0 = INT_MAX, y0 = INT_MAX, x1 = -1, y1 = -1;
    for (int y = 0; y < 480; ++y)
        for (int x = 0; x < 640; ++x)
            if ((f[y * 640 + x] & 0xFFFFFF) != 0) {
                x0 = std::min(x0, x), y0 = std::min(y0, y);
                x1 = std::max(x1, x), y1 = std::max(y1, y);
            }
    // No pixel found leaves x1 at -1, so the empty box is returned.
    if (x1 < 0) return {};
    return {x0, y0, x1 - x0 + 1, y1 - y0 + 1};
}

TEST_F(SpriteCommands, IntegersBecomePixelsAndComeBackExactly) {
    // Bytes lowest first are red, green, blue, alpha: 0xFF0000FF is opaque red, 0 is a fully
    // transparent black pixel, and colours under partial or zero alpha survive.
    const std::vector<int32_t> values = {
        int32_t(0xFF0000FFu), 0,          int32_t(0x80112233u),
        int32_t(0x01FFFFFEu), 0x7F00FF00, int32_t(0x00ABCDEFu),
    };
    IntArray in;
    setElements(in, values);
    // Six integers make a 3 x 2 sprite, matching dim0 = 6.
    ASSERT_EQ(intArrayToSpriteCommand(in, SPRITE, 3, 2), 1);
    int32_t w = 0, h = 0;
    getSpriteSizeIntCommand(SPRITE, w, h);
    EXPECT_EQ(w, 3);
    EXPECT_EQ(h, 2);

    // Storage order: the first three integers are the top row, left to right.
    ImageBuffer image;
    // The pixels are read back from the sprite's texture, not from the array, so this checks what
    // was stored.
    ASSERT_TRUE(readSpriteImage(*g, SPRITE, image));
    EXPECT_EQ(testing::imagePixel(image, 0, 0), 0xFF0000FFu);
    EXPECT_EQ(testing::imagePixel(image, 2, 0), 0x80112233u);
    EXPECT_EQ(testing::imagePixel(image, 0, 1), 0x01FFFFFEu);
    EXPECT_EQ(testing::imagePixel(image, 2, 1), 0x00ABCDEFu);

    // The old contents, shape and extra dimensions of the target array go.
    IntArray out;
    // A two-dimensional 4 x 5 array with a changed element, to show that its shape and contents
    // are replaced.
    dimIntArray(out, 4, 5, 0, 0);
    out.data[0] = 77;
    // The sprite holds 3 x 2 pixels, so out becomes one dimension of six elements.
    ASSERT_EQ(spriteToIntArrayCommand(out, SPRITE), 1);
    EXPECT_EQ(out.ndims, 1);
    EXPECT_EQ(out.dim1, 0);
    EXPECT_EQ(elements(out), values);

    // Only dim0 counts: a second dimension is ignored and storage order is read.
    IntArray wide;
    // dim0 is 2 while storage holds six elements; w 2 x h 1 matches dim0, so only the first two
    // stored elements become pixels: i = 0 gives 0xFF000000 and i = 1 gives 0xFF000028 (40 in
    // red).
    dimIntArray(wide, 2, 3, 0, 0);
    for (int i = 0; i < 6; ++i)
        wide.data[i] = int32_t(0xFF000000u | uint32_t(i * 40));
    ASSERT_EQ(intArrayToSpriteCommand(wide, SPRITE, 2, 1), 1);
    ASSERT_EQ(spriteToIntArrayCommand(out, SPRITE), 1);
    EXPECT_EQ(elements(out), (std::vector<int32_t>{int32_t(0xFF000000u), int32_t(0xFF000028u)}));
    // No error is raised by either conversion.
    EXPECT_EQ(lastErrorCode, 0);
}

TEST_F(SpriteCommands, RefusedArraysLeaveTheSpriteAsItWas) {
    // The texture side limit of this GL context, used to build arrays one pixel too wide or too
    // tall.
    const int32_t side = maxTextureSide();
    struct Case {
        int32_t count, w, h;
        const char* what;
    } cases[] = {
        {12, 3, 5, "dim0 is not w x h"},
        // 65536 x 65536 wraps to 0 in 32 bits, which would take it for an empty array.
        {0, 65536, 65536, "w x h is 0 only in 32 bits"},
        {0, -65536, 65536, "w x h is 0 only in 32 bits, negative"},
        {6, -2, -3, "negative sides with a matching product"},
        {side + 1, side + 1, 1, "wider than the texture limit"},
        {side + 1, 1, side + 1, "taller than the texture limit"},
    };
    // A sprite with known size and texture, to prove that each refused array leaves both alone.
    makeSprite(SPRITE, 10, 6, gradient);
    const uint32_t tex = g->sprites[SPRITE].tex;
    // A non-zero error that a clear would reset, so the final check shows the command leaves it
    // alone.
    lastErrorCode = ERR_NO_SUCH_FILE;
    for (const Case& c : cases) {
        IntArray a;
        // The rows with a count of 0 have dim0 = 0, but their 32-bit product is 0 only by
        // wrap-around (65536 x 65536 is 2 to the power 32), so they must be refused and not taken
        // for the empty-array access.
        setElements(a, std::vector<int32_t>(static_cast<size_t>(c.count), -1));
        EXPECT_EQ(intArrayToSpriteCommand(a, SPRITE, c.w, c.h), 0) << c.what;
        EXPECT_EQ(g->sprites[SPRITE].tex, tex) << c.what;
        EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 10) << c.what;
        EXPECT_EQ(getSpriteSize(*g, SPRITE).h, 6) << c.what;
    }
    // The command neither clears nor raises an error.
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);

    // Ids without a record make nothing.
    IntArray a;
    setElements(a, {-1, -1});
    // -1, the first id past the table and the extremes of int32_t have no record.
    for (int32_t id : {-1, SPRITE_TABLE_SIZE, INT_MAX, INT_MIN})
        EXPECT_EQ(intArrayToSpriteCommand(a, id, 2, 1), 0) << id;
}

TEST_F(SpriteCommands, EmptyArrayWithNoPixelsIsAnOutOfBoundsAccess) {
    // While the end of the run is under way endApplication returns, so the command must
    // carry on safely: error 9 recorded, nothing made, the sprite untouched.
    makeSprite(SPRITE, 10, 6, gradient);
    const bool previous = endOfRunUnderWay;
    // With the end of the run under way, the out-of-bounds access returns instead of exiting, so
    // both calls below run to completion.
    endOfRunUnderWay = true;
    ::testing::internal::CaptureStdout();
    ::testing::internal::CaptureStderr();
    // An array never dimensioned has dim0 0, and 0 x 5 is 0, so the command reads element 0 of an
    // empty array.
    IntArray never;
    const int32_t made = intArrayToSpriteCommand(never, SPRITE, 0, 5);
    IntArray dimmedEmpty;
    // dim0 0 with w 3 and h 0 gives the same 0 = 0 match and the same access.
    dimIntArray(dimmedEmpty, 0, 0, 0, 0);
    const int32_t made2 = intArrayToSpriteCommand(dimmedEmpty, SPRITE, 3, 0);
    // Each failing access prints "error: 9" on stdout and the bounds and index on stderr, hence
    // two lines on stdout.
    const std::string out = ::testing::internal::GetCapturedStdout();
    const std::string err = ::testing::internal::GetCapturedStderr();
    // The flag is restored before any check, so later tests see the value it had.
    endOfRunUnderWay = previous;
    EXPECT_EQ(made, 0);
    EXPECT_EQ(made2, 0);
    EXPECT_EQ(lastErrorCode, ERR_OUT_OF_BOUNDS);
    EXPECT_EQ(out, "error: 9\nerror: 9\n");
    EXPECT_NE(err.find("bounds: [   0]\naccess: [   0]\n"), std::string::npos) << err;
    EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 10);
}

TEST_F(SpriteCommands, EmptyArrayWithNoPixelsEndsTheRun) {
    // EXPECT_EXIT runs the block in a child process; there the flag is not set, so the access ends
    // the run with code 0. std::exit(3) is reached only if the command returned, and that fails
    // the exit-code match.
    EXPECT_EXIT(
        {
            IntArray never;
            intArrayToSpriteCommand(never, SPRITE, 0, 0);
            std::exit(3); // the run went on
        },
        ::testing::ExitedWithCode(0), "bounds: \\[   0\\]\naccess: \\[   0\\]\n");
}

TEST_F(SpriteCommands, PictureFilesBecomeArrays) {
    // A 4 x 2 BMP keyed with the transparent colour, and an RGBA PNG whose alpha is kept.
    ImageBuffer bmp;
    ASSERT_TRUE(resizeImageBuffer(bmp, 4, 2));
    // ImageBuffer bytes run red, green, blue, alpha, so pixel i reads back as 0xFF << 24 | (200 -
    // i) << 16 | 7 << 8 | i x 30. Example: i = 1 gives 0xFFC7071E.
    for (int i = 0; i < 8; ++i) {
        bmp.pixels[i * 4] = uint8_t(i * 30), bmp.pixels[i * 4 + 1] = 7;
        bmp.pixels[i * 4 + 2] = uint8_t(200 - i), bmp.pixels[i * 4 + 3] = 255;
    }
    std::memcpy(bmp.pixels + 5 * 4, "\xFF\x00\x80\xFF", 4); // the default key
    ASSERT_TRUE(writeBmpFile(file("key.bmp").c_str(), bmp));
    testing::PngLayout png;
    // PNG colour type 6 is RGBA with 8-bit samples, so the twelve samples are three pixels of four
    // bytes each: 1, 2, 3, 4 reads as 0x04030201.
    png.width = 3, png.height = 1, png.colourType = 6;
    png.samples = {1, 2, 3, 4, 250, 0, 9, 128, 0, 0, 0, 0};
    testing::writeBytes(file("alpha.png"), testing::buildPng(png));

    struct Case {
        const char* name;
        int32_t w, h;
        std::vector<int32_t> values;
    } cases[] = {
        {"key.bmp",
         4,
         2,
         {int32_t(0xFFC80700u), int32_t(0xFFC7071Eu), int32_t(0xFFC6073Cu), int32_t(0xFFC5075Au),
          int32_t(0xFFC40778u), 0 /* keyed: transparent, colour filled black */,
          int32_t(0xFFC207B4u), int32_t(0xFFC107D2u)}},
        {"alpha.png", 3, 1, {0x04030201, int32_t(0x800900FAu), 0}},
    };
    for (const Case& c : cases) {
        // Set before each call to show that the command neither clears it nor raises on success.
        lastErrorCode = ERR_OUT_OF_MEMORY; // kept: the command does not clear
        IntArray a;
        // -1 shows that w and h are written by the command.
        int32_t w = -1, h = -1;
        EXPECT_EQ(pictureToIntArrayCommand(StringValue(file(c.name).c_str()), w, h, a), 1)
            << c.name;
        EXPECT_EQ(w, c.w);
        EXPECT_EQ(h, c.h);
        // The array is one dimension of w x h elements, here 8 and 3.
        EXPECT_EQ(a.dim0, c.w * c.h);
        EXPECT_EQ(elements(a), c.values) << c.name;
        EXPECT_EQ(lastErrorCode, ERR_OUT_OF_MEMORY);
    }

    // Another key: the BMP's pure blue pixel 0 becomes transparent instead.
    std::memcpy(bmp.pixels, "\x00\x00\xFF\xFF", 4);
    ASSERT_TRUE(writeBmpFile(file("blue.bmp").c_str(), bmp));
    // The colour key is 0x00BBGGRR, so 0xFF0000 is blue at full; the font key takes the same
    // value.
    setTransparentColourCommand(0xFF0000);
    EXPECT_EQ(g->fontColourKey, 0xFF0000u);
    IntArray a;
    int32_t w = 0, h = 0;
    ASSERT_EQ(pictureToIntArrayCommand(StringValue(file("blue.bmp").c_str()), w, h, a), 1);
    // Pixel 0, the pure blue one, now has alpha 0.
    EXPECT_EQ(uint32_t(a.data[0]) >> 24, 0u);
    // Pixel 5, keyed away before, now comes back opaque with its own colour.
    EXPECT_EQ(uint32_t(a.data[5]), 0xFF8000FFu);
}

TEST_F(SpriteCommands, PicturesThatCannotBeRead) {
    // The file exists, so the name resolves, but it holds no image any reader takes.
    scratch.write("not_an_image.bmp", "plain text, no image header");
    IntArray a;
    setElements(a, {5, 6});
    int32_t w = 9, h = 9;
    // Not resolved: error 3, sizes untouched.
    EXPECT_EQ(pictureToIntArrayCommand(StringValue(file("missing.png").c_str()), w, h, a), 0);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(w, 9);
    // Resolved but no reader takes it: 0 without an error.
    clearLastError();
    EXPECT_EQ(pictureToIntArrayCommand(StringValue(file("not_an_image.bmp").c_str()), w, h, a), 0);
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(w, 9);
    // A failed read leaves the array's contents and shape as they were.
    EXPECT_EQ(elements(a), (std::vector<int32_t>{5, 6}));

    // A sprite without an image leaves the array alone.
    for (int32_t id : {SPRITE, -1, SPRITE_TABLE_SIZE, INT_MIN})
        EXPECT_EQ(spriteToIntArrayCommand(a, id), 0) << id;
    EXPECT_EQ(elements(a), (std::vector<int32_t>{5, 6}));
}

TEST_F(SpriteCommands, LoadCommandsAndTheirErrors) {
    ImageBuffer image;
    // A 32 x 16 image of one opaque colour with only the top-left pixel set to the key.
    ASSERT_TRUE(resizeImageBuffer(image, 32, 16));
    for (int i = 0; i < 32 * 16; ++i)
        std::memcpy(image.pixels + i * 4, "\x40\x50\xFF\xFF", 4);
    std::memcpy(image.pixels, "\xFF\x00\x80\xFF", 4); // keyed top-left pixel
    const std::string picture = file("picture.bmp");
    ASSERT_TRUE(writeBmpFile(picture.c_str(), image));

    // A non-zero error before the load shows that loading clears it.
    lastErrorCode = ERR_OUT_OF_MEMORY;
    loadSpriteCommand(StringValue(picture.c_str()), SPRITE);
    EXPECT_EQ(lastErrorCode, 0);
    ASSERT_EQ(getSpriteSize(*g, SPRITE).w, 32);
    ImageBuffer back;
    ASSERT_TRUE(readSpriteImage(*g, SPRITE, back));
    // The keyed corner pixel is stored with alpha 0.
    EXPECT_EQ(testing::imagePixel(back, 0, 0) >> 24, 0u);
    EXPECT_EQ(testing::imagePixel(back, 1, 0), 0xFFFF5040u);

    // An empty name deletes the sprite without an error.
    lastErrorCode = ERR_OUT_OF_MEMORY;
    // The name is empty, so the sprite is deleted and nothing is loaded.
    loadSpriteCommand(StringValue(""), SPRITE);
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(g->sprites[SPRITE].tex, 0u);
    EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 0);

    // The normal map: a flat blue height field points straight up.
    loadSpriteNormalMapCommand(StringValue(picture.c_str()), SPRITE);
    EXPECT_EQ(lastErrorCode, 0);
    ASSERT_TRUE(readSpriteImage(*g, SPRITE, back));
    // Pixel (10, 8) is away from the keyed corner, so it shows the flat field; alpha is masked
    // off.
    EXPECT_EQ(testing::imagePixel(back, 10, 8) & 0xFFFFFF, 0xFF7F7Fu);
    // ... where an empty name is an error like any other.
    loadSpriteNormalMapCommand(StringValue(""), SPRITE);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 0);

    // The animation load sets the cells of a loaded sprite only.
    loadSpriteAnimCommand(StringValue(picture.c_str()), SPRITE, 8, 4);
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(g->sprites[SPRITE].cellW, 8);
    EXPECT_EQ(g->sprites[SPRITE].cellH, 4);
    // The file does not resolve, so the sprite is deleted and the 16 x 16 cell size is never
    // applied.
    loadSpriteAnimCommand(StringValue(file("missing.bmp").c_str()), SPRITE, 16, 16);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 0);
    EXPECT_EQ(g->sprites[SPRITE].cellW, 8); // deleting keeps the old cells; none were set

    // A file that exists but is no image, and ids without a record.
    const std::string text = scratch.write("text.bmp", "no image");
    struct Case {
        std::string name;
        int32_t id;
    } failing[] = {{text, SPRITE}, {picture, -1}, {picture, SPRITE_TABLE_SIZE}, {picture, INT_MIN}};
    for (const Case& c : failing) {
        clearLastError();
        loadSpriteCommand(StringValue(c.name.c_str()), c.id);
        EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE) << c.name << " " << c.id;
    }
    // The sprite stays deleted through all the failed loads.
    EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 0);
}

TEST_F(SpriteCommands, SaveCommandsRaiseWhenTheFileCannotBeWritten) {
    makeSprite(SPRITE, 10, 6, gradient);
    // The folder does not exist, so writing the file fails.
    const std::string impossible = file("no_such_folder/out.bmp");

    // Pre-set so the 0 after a successful save shows that the save clears the error.
    lastErrorCode = ERR_OUT_OF_MEMORY;
    saveSpriteCommand(StringValue(file("sprite.png").c_str()), SPRITE);
    EXPECT_EQ(lastErrorCode, 0);
    saveSpriteCommand(StringValue(impossible.c_str()), SPRITE);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    // SPRITE + 1 has no image, and the other two ids have no record; all fail like an unwritable
    // file.
    for (int32_t id : {SPRITE + 1, -1, SPRITE_TABLE_SIZE}) {
        clearLastError();
        saveSpriteCommand(StringValue(file("free.png").c_str()), id);
        EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE) << id;
    }
    IntArray a;
    int32_t w = 0, h = 0;
    ASSERT_EQ(pictureToIntArrayCommand(StringValue(file("sprite.png").c_str()), w, h, a), 1);
    EXPECT_EQ(w, 10);
    // Index 9 + 5 x 10 = 59 is the bottom-right pixel, gradient(9, 5) = 0xFF00BEC8, so the saved
    // file keeps both colour and row order.
    EXPECT_EQ(uint32_t(a.data[9 + 5 * 10]), gradient(9, 5));

    lastErrorCode = ERR_OUT_OF_MEMORY;
    saveScreenCommand(StringValue(file("screen.bmp").c_str()));
    EXPECT_EQ(lastErrorCode, 0);
    ASSERT_EQ(pictureToIntArrayCommand(StringValue(file("screen.bmp").c_str()), w, h, a), 1);
    // Saving the screen writes the whole 640 x 480 back buffer.
    EXPECT_EQ(w, 640);
    EXPECT_EQ(h, 480);
    saveScreenCommand(StringValue(impossible.c_str()));
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
}

TEST_F(SpriteCommands, ZoomedDrawGrowsAboutTheCentre) {
    makeSprite(SPRITE, 10, 6, gradient);
    struct Case {
        double zx, zy;
        Box box;
    } cases[] = {
        {2, 2, {95, 47, 20, 12}},
        {1, 1, {100, 50, 10, 6}},
        // 0.3 x 10 is 2.99999... in extended precision: 2 wide, not 3.
        {0.3, 0.5, {103, 51, 2, 3}},
        {-1, 1, {100, 50, 10, 6}},     // mirrored in place
        {1.55, 0.99, {98, 50, 15, 5}}, // 15.5 - 10 halves to 2; 5.94 - 6 to 0
    };
    for (const Case& c : cases) {
        clearFrame();
        // The zoom is about the sprite's centre (105, 53). Example: zoom 2 gives 20 x 12, so the
        // left edge is 105 - 10 = 95 and the top edge 53 - 6 = 47.
        drawSpriteZoomedCommand(SPRITE, 100, 50, c.zx, c.zy);
        const std::vector<uint32_t> f = frame();
        EXPECT_EQ(drawnBox(f), c.box) << c.zx << " " << c.zy;
        // At zoom 2 the top-left and bottom-right screen pixels hold the sprite's corner colours
        // unchanged and unflipped.
        if (c.zx == 2) {
            EXPECT_EQ(f[47 * 640 + 95], gradient(0, 0));
            EXPECT_EQ(f[58 * 640 + 114], gradient(9, 5));
        }
        // Mirrored, the leftmost screen column shows the sprite's last column.
        if (c.zx == -1) {
            EXPECT_EQ(f[50 * 640 + 100], gradient(9, 0));
        }
    }
}

TEST_F(SpriteCommands, DrawingCommandsForwardTheirArguments) {
    makeSprite(SPRITE, 10, 6, gradient);
    // Red is x x 8 + 1, never 0, so every pixel of any cell shows in drawnBox.
    makeSprite(SPRITE + 1, 32, 16, [](int x, int y) {
        return 0xFF000000u | uint32_t(x * 8 + 1) | uint32_t(y * 16) << 8;
    });
    // 8 x 8 cells on 32 x 16 give 4 x 2 = 8 frames, so frames 5, 6 and 2 all exist.
    setSpriteCellSize(*g, SPRITE + 1, 8, 8);
    // A second name for SPRITE + 1 that the capture-free command lambdas can use.
    const int32_t cells = SPRITE + 1;
    struct Case {
        const char* what;
        std::function<void()> command, operation;
    } cases[] = {
        {"plain", [] { drawSpriteCommand(SPRITE, 30, 70); },
         [this] { drawSprite(*g, SPRITE, 30, 70); }},
        {"stretched", [] { drawSpriteStretchedCommand(SPRITE, 30, 70, 25, 9); },
         [this] { drawSpriteStretched(*g, SPRITE, 30, 70, 25, 9); }},
        {"rotated", [] { drawSpriteRotatedCommand(SPRITE, 30, 70, 30.0); },
         [this] { drawSpriteRotoZoom(*g, SPRITE, 30, 70, 30.0f, 1.0f); }},
        {"roto-zoom", [] { drawSpriteRotoZoomCommand(SPRITE, 30, 70, 45.0, 2.5); },
         [this] { drawSpriteRotoZoom(*g, SPRITE, 30, 70, 45.0f, 2.5f); }},
        {"frame", [] { drawSpriteFrameCommand(cells, 5, 30, 70); },
         [this] { drawSpriteFrame(*g, cells, 5, 30, 70); }},
        {"frame roto-zoom", [] { drawSpriteFrameRotoZoomCommand(cells, 6, 30, 70, 20.0, 3.0); },
         [this] { drawSpriteFrameRotoZoom(*g, cells, 6, 30, 70, 20.0f, 3.0f); }},
        {"frame stretched", [] { drawSpriteFrameStretchedCommand(cells, 2, 30, 70, 40, 12); },
         [this] { drawSpriteFrameStretched(*g, cells, 2, 30, 70, 40, 12); }},
    };
    for (const Case& c : cases) {
        clearFrame();
        // Each command draws on a cleared frame and is compared with its graphics operation drawn
        // the same way.
        c.command();
        const std::vector<uint32_t> byCommand = frame();
        clearFrame();
        c.operation();
        // The command must have drawn something, so the equality below does not pass on two empty
        // frames.
        EXPECT_NE(drawnBox(byCommand), Box{}) << c.what;
        EXPECT_TRUE(byCommand == frame()) << c.what;
    }
}

TEST_F(SpriteCommands, CellSizesAndCollisions) {
    makeSprite(SPRITE, 4, 4, opaqueWhite);
    // 16 x 8 with the left half opaque and the right half transparent.
    makeSprite(SPRITE + 1, 16, 8, [](int x, int) { return x < 8 ? 0xFFFFFFFFu : 0u; });
    // 8 x 8 cells split the sprite so that frame 0 is the solid half and frame 1 the transparent
    // one.
    setSpriteCellSizeCommand(SPRITE + 1, 8, 8);
    EXPECT_EQ(g->sprites[SPRITE + 1].cellW, 8);
    // SPRITE + 2 holds no image, so its cell width stays 0.
    setSpriteCellSizeCommand(SPRITE + 2, 8, 8); // no image: no cells
    EXPECT_EQ(g->sprites[SPRITE + 2].cellW, 0);
    // Ids without a record are ignored by the cell-size command.
    setSpriteCellSizeCommand(SPRITE_TABLE_SIZE, 8, 8);
    setSpriteCellSizeCommand(-1, 8, 8);

    struct Case {
        int32_t x2, y2, expected;
    } wholes[] = {{3, 3, 1}, {4, 0, 0}, {3, 40, 0}, {40, 3, 0}, {10, 0, 0}};
    for (const Case& c : wholes)
        EXPECT_EQ(spritesCollideCommand(SPRITE, 0, 0, SPRITE + 1, c.x2, c.y2), c.expected)
            << c.x2 << "," << c.y2;
    // Frame 0 is solid, frame 1 empty; the first sprite has no cells and never collides.
    EXPECT_EQ(spriteFramesCollideCommand(SPRITE + 1, 0, 0, 0, SPRITE + 1, 0, 5, 5), 1);
    // Frame 1 has no opaque pixel, so nothing can collide.
    EXPECT_EQ(spriteFramesCollideCommand(SPRITE + 1, 1, 0, 0, SPRITE + 1, 0, 5, 5), 0);
    EXPECT_EQ(spriteFramesCollideCommand(SPRITE + 1, 0, 0, 0, SPRITE + 1, 0, 5, 50), 0);
    // Both frames moved down by 50 overlap as at (0, 0) and (5, 5).
    EXPECT_EQ(spriteFramesCollideCommand(SPRITE + 1, 0, 0, 50, SPRITE + 1, 0, 5, 50), 1);
    // Ids without a record give 0.
    EXPECT_EQ(spritesCollideCommand(-1, 0, 0, SPRITE_TABLE_SIZE, 0, 0), 0);
}

TEST_F(SpriteCommands, GrabFindAndGettersRangeCheckIds) {
    // In a fresh fixture no sprite above SPRITE is used, so the search starts at 65503 and finds
    // it free.
    EXPECT_EQ(findFreeSpriteCommand(), 65503);
    // Grabbing a 12 x 7 screen rectangle fills id 65503, so the next search moves down one.
    EXPECT_EQ(grabSpriteCommand(65503, 5, 5, 12, 7), 1);
    EXPECT_EQ(findFreeSpriteCommand(), 65502);
    int32_t w = 0, h = 0;
    getSpriteSizeIntCommand(65503, w, h);
    EXPECT_EQ(w, 12);
    EXPECT_EQ(h, 7);
    EXPECT_EQ(getSpriteTextureCommand(65503), int32_t(g->sprites[65503].tex));
    EXPECT_NE(getSpriteTextureCommand(65503), 0);

    double rw = 0, rh = 0;
    // 65503.9 truncates to 65503, the grabbed sprite, and its size comes back as doubles.
    getSpriteSizeCommand(65503.9, rw, rh); // truncated toward zero
    EXPECT_EQ(rw, 12.0);
    EXPECT_EQ(rh, 7.0);

    // SPRITE is free in this test, and the others have no record; all give zero size and texture
    // 0.
    for (int32_t id : {SPRITE, -1, SPRITE_TABLE_SIZE, INT_MAX, INT_MIN}) {
        w = h = 5;
        getSpriteSizeIntCommand(id, w, h);
        EXPECT_EQ(w, 0) << id;
        EXPECT_EQ(h, 0) << id;
        EXPECT_EQ(getSpriteTextureCommand(id), 0) << id;
    }
    // Values far out of range, NaN and 65537.0 (past 0..65536) all count as ids without a record.
    for (double id : {-0.5e10, 1e10, std::nan(""), 65537.0}) {
        rw = rh = 5;
        getSpriteSizeCommand(id, rw, rh);
        EXPECT_EQ(rw, 0.0) << id;
        EXPECT_EQ(rh, 0.0) << id;
    }
    // Drawing an id without a record does nothing.
    clearFrame();
    drawSpriteCommand(SPRITE_TABLE_SIZE, 10, 10);
    drawSpriteZoomedCommand(-1, 10, 10, 2.0, 2.0);
    // Ids without a record draw nothing, whatever the zoom.
    drawSpriteZoomedCommand(INT_MIN, 10, 10, 1e300, -1e300);
    EXPECT_EQ(drawnBox(frame()), Box{});
}

TEST_F(SpriteCommands, WithoutAGraphicsObjectNothingHappens) {
    makeSprite(SPRITE, 4, 4, opaqueWhite);
    // The fixture still holds g, so the checks below can look at its state after every command ran
    // without it.
    graphicsEngine = nullptr;
    IntArray a;
    setElements(a, {1, 2, 3, 4});
    int32_t w = 7, h = 7;
    lastErrorCode = ERR_OUT_OF_MEMORY;
    // The error is cleared before the missing graphics object stops the command.
    loadSpriteCommand(StringValue(""), SPRITE);
    EXPECT_EQ(lastErrorCode, 0); // cleared all the same
    saveSpriteCommand(StringValue(file("x.bmp").c_str()), SPRITE);
    saveScreenCommand(StringValue(file("x.bmp").c_str()));
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(intArrayToSpriteCommand(a, SPRITE, 2, 2), 0);
    EXPECT_EQ(spriteToIntArrayCommand(a, SPRITE), 0);
    EXPECT_EQ(pictureToIntArrayCommand(StringValue(file("x.bmp").c_str()), w, h, a), 0);
    EXPECT_EQ(grabSpriteCommand(SPRITE, 0, 0, 4, 4), 0);
    // Without a graphics object there is no table to search, so -1.
    EXPECT_EQ(findFreeSpriteCommand(), -1);
    EXPECT_EQ(getSpriteTextureCommand(SPRITE), 0);
    EXPECT_EQ(spritesCollideCommand(SPRITE, 0, 0, SPRITE, 0, 0), 0);
    setTransparentColourCommand(0x123456);
    // The key stays at its default, so the colour command also needs the graphics object.
    EXPECT_EQ(g->transparentColour, DEFAULT_TRANSPARENT_COLOUR);
    EXPECT_EQ(getSpriteSize(*g, SPRITE).w, 4);
    // Neither conversion touched the array.
    EXPECT_EQ(elements(a), (std::vector<int32_t>{1, 2, 3, 4}));
}

} // namespace
} // namespace tdl
