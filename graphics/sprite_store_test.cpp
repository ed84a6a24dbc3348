// Sprite store on a real GL context: texture sizes and layout read back, the mip chain, font
// ids, deletion states, regions, loading files; and the pixel filters headless.
#include "graphics/sprite_store.h"

#include "graphics/graphics_fixture_testlib.h"
#include "graphics/render_state.h"
#include "testing/image_builders.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <array>
#include <cstring>
#include <memory>
#include <vector>

namespace tdl {
namespace {

using Pixels = std::vector<uint8_t>;

// Sets every byte through channel(x, y, c), rows stored top first at (y * w + x) * 4 + c. A failed
// resize makes ASSERT_TRUE return from this helper only, so callers go on with whatever the image
// holds.
void fill(ImageBuffer& image, int32_t w, int32_t h, uint8_t (*channel)(int x, int y, int c)) {
    ASSERT_TRUE(resizeImageBuffer(image, w, h));
    for (int y = 0; y < h; ++y)
        for (int x = 0; x < w; ++x)
            for (int c = 0; c < 4; ++c)
                image.pixels[(y * w + x) * 4 + c] = channel(x, y, c);
}

// Level `level` of texture `name` as RGBA rows, texel row 0 first.
Pixels readTexture(uint32_t name, int level, int& w, int& h) {
    // Binding here changes the GL binding behind the render cache's back. For a level that does
    // not exist, both sizes read back as 0, the vector stays empty and glGetTexImage is skipped;
    // the level-5 check below relies on this.
    glBindTexture(GL_TEXTURE_2D, name);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_WIDTH, &w);
    glGetTexLevelParameteriv(GL_TEXTURE_2D, level, GL_TEXTURE_HEIGHT, &h);
    Pixels p(static_cast<size_t>(w) * h * 4);
    // A pack alignment of 1 keeps rows of any width tightly packed, so texel (x, y) sits at (y * w
    // + x) * 4 as every test indexes it.
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    if (!p.empty()) glGetTexImage(GL_TEXTURE_2D, level, GL_RGBA, GL_UNSIGNED_BYTE, p.data());
    return p;
}

// Binds the texture and reads one parameter; v stays 0 if the query writes nothing.
GLint texParameter(uint32_t name, GLenum which) {
    glBindTexture(GL_TEXTURE_2D, name);
    GLint v = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, which, &v);
    return v;
}

// TearDown deletes a fixed list of ids covering every sprite the tests create plus both ends of
// the id range, so textures and records do not carry over between tests.
class SpriteStore : public testing::GraphicsObjectTest {
  protected:
    void TearDown() override {
        for (int id : {0, 1, 2, 7, 65503, 65504, 65535, 65536})
            deleteSprite(*g, id);
    }
};

// Red x * 10 and green y * 10 wrap modulo 256 through the cast (x 29 gives 290 % 256 = 34); blue
// is a constant 77 and alpha is opaque.
uint8_t gradient(int x, int y, int c) {
    return c == 3 ? 255 : static_cast<uint8_t>(c == 0 ? x * 10 : c == 1 ? y * 10 : 77);
}

// Each case gives texW = textureSideFor(w), texH = textureSideFor(h), uMax = w / texW and vMax = h
// / texH. For example, 20 x 3 gives 32 x 16, 20 / 32 = 0.625 and 3 / 16 = 0.1875; 1 x 1 is raised
// to the 16-texel minimum, giving 0.0625.
TEST_F(SpriteStore, TextureSidesAndFlippedLowerLeftLayout) {
    const struct {
        int32_t w, h, texW, texH;
        float uMax, vMax;
    } cases[] = {{1, 1, 16, 16, 0.0625f, 0.0625f},
                 {17, 16, 32, 16, 0.53125f, 1.0f},
                 {20, 3, 32, 16, 0.625f, 0.1875f}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w);
        ImageBuffer image;
        fill(image, c.w, c.h, gradient);
        ASSERT_TRUE(createSpriteFromImage(*g, 1, image, false));
        const SpriteRecord& s = g->sprites[1];
        EXPECT_EQ(s.texW, c.texW);
        EXPECT_EQ(s.texH, c.texH);
        EXPECT_EQ(s.w, c.w);
        EXPECT_EQ(s.h, c.h);
        EXPECT_FLOAT_EQ(s.uMax, c.uMax);
        EXPECT_FLOAT_EQ(s.vMax, c.vMax);
        int tw = 0, th = 0;
        const Pixels tex = readTexture(s.tex, 0, tw, th);
        ASSERT_EQ(tw, c.texW);
        ASSERT_EQ(th, c.texH);
        // Every texel is checked: inside the image it must equal the pixel from the flipped row,
        // and all padding must be transparent black.
        for (int ty = 0; ty < th; ++ty)
            for (int tx = 0; tx < tw; ++tx) {
                const uint8_t* t = &tex[(ty * tw + tx) * 4];
                if (tx < c.w && ty < c.h) {
                    // Texel row ty holds image row h - 1 - ty, so for the 20 x 3 case texel row 0
                    // is image row 2, the bottom row.
                    const uint8_t* p = image.pixels + ((c.h - 1 - ty) * c.w + tx) * 4;
                    ASSERT_EQ(std::memcmp(t, p, 4), 0) << tx << "," << ty;
                } else {
                    ASSERT_EQ(t[0] | t[1] | t[2] | t[3], 0) << tx << "," << ty;
                }
            }
        // User sprites get linear filtering, repeat wrapping and a mip copy.
        EXPECT_EQ(texParameter(s.tex, GL_TEXTURE_MIN_FILTER), GL_LINEAR);
        EXPECT_EQ(texParameter(s.tex, GL_TEXTURE_WRAP_S), GL_REPEAT);
        EXPECT_NE(s.texMip, 0u);
    }
}

// The mip chain recomputed out of place: square by pairwise halving, then the weighted
// reduction, level by level. An in-place error (reading a pixel already overwritten)
// makes the engine's levels differ from these.
std::vector<Pixels> referenceMipChain(Pixels buf, int w, int h) {
    // Reads channel c of pixel (x, y) in a buffer whose rows are stride pixels wide.
    auto px = [](const Pixels& p, int stride, int x, int y, int c) {
        return p[(y * stride + x) * 4 + c];
    };
    // While wider than tall, each pair of horizontal neighbours is averaged with truncation (>>
    // 1); 64 x 16 becomes 32 x 16, then 16 x 16.
    while (w > h) {
        Pixels next(static_cast<size_t>(w / 2) * h * 4);
        for (int y = 0; y < h; ++y)
            for (int x = 0; x < w / 2; ++x)
                for (int c = 0; c < 4; ++c)
                    next[(y * (w / 2) + x) * 4 + c] =
                        (px(buf, w, 2 * x, y, c) + px(buf, w, 2 * x + 1, y, c)) >> 1;
        buf = next;
        w /= 2;
    }
    // Same halving for an image taller than wide, this time averaging vertical pairs.
    while (h > w) {
        Pixels next(static_cast<size_t>(w) * (h / 2) * 4);
        for (int y = 0; y < h / 2; ++y)
            for (int x = 0; x < w; ++x)
                for (int c = 0; c < 4; ++c)
                    next[(y * w + x) * 4 + c] =
                        (px(buf, w, x, 2 * y, c) + px(buf, w, x, 2 * y + 1, c)) >> 1;
        buf = next;
        h /= 2;
    }
    // Level 0 of the expected chain is the squared base, not the original texture.
    std::vector<Pixels> levels{buf};
    // Each level of side S comes from source pixel (2n, 2m) weighted 4, with its right and upper
    // neighbours weighted 2 and the diagonal weighted 1, over 9. On the last column or row, only
    // the neighbours that exist are used, over 3; the corner copies a. At S = 1 both conditions
    // fail, so the 1 x 1 level copies its source's pixel (0, 0).
    for (int S = w / 2; S > 0; S /= 2) {
        const Pixels& big = levels.back();
        Pixels next(static_cast<size_t>(S) * S * 4);
        for (int m = 0; m < S; ++m)
            for (int n = 0; n < S; ++n)
                for (int c = 0; c < 4; ++c) {
                    const int a = px(big, 2 * S, 2 * n, 2 * m, c);
                    const bool right = n < S - 1, up = m < S - 1;
                    int v = a;
                    if (right && up)
                        v = (4 * a + 2 * px(big, 2 * S, 2 * n + 1, 2 * m, c) +
                             2 * px(big, 2 * S, 2 * n, 2 * m + 1, c) +
                             px(big, 2 * S, 2 * n + 1, 2 * m + 1, c)) /
                            9;
                    else if (right)
                        v = (2 * a + px(big, 2 * S, 2 * n + 1, 2 * m, c)) / 3;
                    else if (up)
                        v = (2 * a + px(big, 2 * S, 2 * n, 2 * m + 1, c)) / 3;
                    next[(m * S + n) * 4 + c] = static_cast<uint8_t>(v);
                }
        levels.push_back(next);
    }
    return levels;
}

// Uses a 64 x 16 image, already power-of-two sized, so the texture has no padding. Alpha falls
// with x, so it is averaged like the colours. The scattered channel values make any read of an
// already overwritten pixel change the result.
TEST_F(SpriteStore, MipCopyIsSquareAndRunsDownToOneTexel) {
    ImageBuffer image;
    fill(image, 64, 16, [](int x, int y, int c) {
        return static_cast<uint8_t>(c == 3 ? 255 - x : (x * 37 + y * 91 + c * 53) % 256);
    });
    ASSERT_TRUE(createSpriteFromImage(*g, 2, image, false));
    const SpriteRecord& s = g->sprites[2];
    ASSERT_NE(s.texMip, 0u);
    EXPECT_EQ(texParameter(s.texMip, GL_TEXTURE_MIN_FILTER), GL_LINEAR_MIPMAP_LINEAR);
    EXPECT_EQ(texParameter(s.texMip, GL_TEXTURE_MAG_FILTER), GL_LINEAR);

    int tw = 0, th = 0;
    // The expected chain is built from the texture as read back, so the comparison covers only the
    // mip reduction and not the upload.
    const Pixels base = readTexture(s.tex, 0, tw, th);
    const std::vector<Pixels> expected = referenceMipChain(base, tw, th);
    ASSERT_EQ(expected.size(), 5u); // 16, 8, 4, 2, 1
    for (int level = 0; level < 5; ++level) {
        SCOPED_TRACE(level);
        int w = 0, h = 0;
        const Pixels got = readTexture(s.texMip, level, w, h);
        EXPECT_EQ(w, 16 >> level);
        EXPECT_EQ(h, 16 >> level);
        EXPECT_EQ(got, expected[level]);
    }
    // Level 5 would be smaller than one texel; its width must read back as 0, showing the chain
    // stops at 1 x 1.
    int w = -1, h = -1;
    readTexture(s.texMip, 5, w, h);
    EXPECT_EQ(w, 0);
}

// Font ids ignore the normal-map request: the bottom-left texel must still equal the image's
// bottom-left pixel, which starts at byte 3 * 4 * 4 (row 3 of the 4 x 4 image).
TEST_F(SpriteStore, FontIdsGetNearestFilteringAndNoMipOrNormalMap) {
    ImageBuffer image;
    fill(image, 4, 4, gradient);
    for (int id : {65504, 65535}) {
        SCOPED_TRACE(id);
        ASSERT_TRUE(createSpriteFromImage(*g, id, image, true));
        const SpriteRecord& s = g->sprites[id];
        EXPECT_EQ(s.texMip, 0u);
        EXPECT_EQ(texParameter(s.tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST);
        EXPECT_EQ(texParameter(s.tex, GL_TEXTURE_MAG_FILTER), GL_NEAREST);
        int tw = 0, th = 0;
        const Pixels tex = readTexture(s.tex, 0, tw, th);
        EXPECT_EQ(std::memcmp(&tex[0], image.pixels + 3 * 4 * 4, 4), 0); // bottom-left, unmapped
    }
    // A user sprite asked for a normal map gets one over the whole texture, padding included:
    // the flat padding maps to 127, 127, 255, the image's edge slopes.
    ASSERT_TRUE(createSpriteFromImage(*g, 7, image, true));
    int tw = 0, th = 0;
    const Pixels tex = readTexture(g->sprites[7].tex, 0, tw, th);
    // The 4 x 4 image sits in a 16 x 16 texture, so texel (8, 8) lies in the padding.
    const uint8_t* padding = &tex[(8 * tw + 8) * 4];
    EXPECT_EQ(padding[0], 127);
    EXPECT_EQ(padding[1], 127);
    EXPECT_EQ(padding[2], 255);
    EXPECT_GT(tex[4 * 4 + 0], 127); // texel (4, 0), right of the image: height falls to the left
}

TEST_F(SpriteStore, DeletedAndNeverUsedRecords) {
    // A record that was never used holds texW 0 and uMax 0. This is distinct from the deleted
    // state that deleteSprite leaves (-1, and 1.0).
    const SpriteRecord& s = g->sprites[1];
    EXPECT_EQ(s.texW, 0);
    EXPECT_EQ(s.uMax, 0.0f);
    ImageBuffer image;
    fill(image, 8, 8, gradient);
    ASSERT_TRUE(createSpriteFromImage(*g, 1, image, false));
    // Sets a cell size and a malloc'd mask so the test can check that deletion keeps the first and
    // frees and nulls the second.
    g->sprites[1].cellW = 4;
    g->sprites[1].cellH = 2;
    g->alphaMasks[1] = static_cast<uint8_t*>(std::malloc(64));
    // Keeps the texture name so the test can check afterwards that GL no longer knows it.
    const uint32_t tex = s.tex;
    deleteSprite(*g, 1);
    EXPECT_EQ(s.tex, 0u);
    EXPECT_EQ(s.texMip, 0u);
    EXPECT_EQ(s.texW, -1);
    EXPECT_EQ(s.texH, -1);
    EXPECT_EQ(s.w, 0);
    EXPECT_EQ(s.h, 0);
    EXPECT_EQ(s.uMax, 1.0f);
    EXPECT_EQ(s.vMax, 1.0f);
    EXPECT_EQ(s.cellW, 4);
    EXPECT_EQ(s.cellH, 2);
    EXPECT_EQ(g->alphaMasks[1], nullptr);
    EXPECT_EQ(glIsTexture(tex), GL_FALSE);
    EXPECT_EQ(g->boundSprite, -1);
    // Out-of-table ids change nothing and read nothing outside the table.
    deleteSprite(*g, -5);
    deleteSprite(*g, 65537);
    EXPECT_FALSE(createSpriteFromImage(*g, 65537, image, false));
    EXPECT_FALSE(createSpriteFromImage(*g, -1, image, false));
    // A load into an id far outside the table must fail, whatever the path.
    EXPECT_FALSE(loadSpriteFile(*g, 70000, "x.bmp", NO_COLOUR_KEY, false));
}

TEST_F(SpriteStore, EmptyAndOversizedImagesLeaveTheIdDeleted) {
    ImageBuffer image;
    fill(image, 8, 8, gradient);
    // Starts from a live sprite so the test can observe the failed calls deleting it.
    ASSERT_TRUE(createSpriteFromImage(*g, 0, image, false));
    ImageBuffer empty;
    EXPECT_FALSE(createSpriteFromImage(*g, 0, empty, false));
    EXPECT_EQ(g->sprites[0].texW, -1);
    EXPECT_EQ(g->sprites[0].tex, 0u);
    const int32_t m = maxTextureSide();
    ImageBuffer wide;
    // The wide image is built only when the image limits allow one column more than the texture
    // limit; otherwise that half of the test is skipped.
    if (imageSizeAllowed(m + 1, 1)) {
        ASSERT_TRUE(resizeImageBuffer(wide, m + 1, 1));
        EXPECT_FALSE(createSpriteFromImage(*g, 0, wide, false));
        EXPECT_EQ(g->sprites[0].w, 0);
    }
}

TEST_F(SpriteStore, RegionsStartInsideOrLeftOfTheImage) {
    ImageBuffer image;
    fill(image, 30, 20, gradient);
    SpriteRecord record{};
    // x 10 with width and height 0 takes the region to the right and bottom edges: 20 x 20, so a
    // 32 x 32 texture. The last argument asks for nearest filtering.
    ASSERT_TRUE(uploadImageTexture(image, 10, 0, 0, 0, record, nullptr, false, true));
    int tw = 0, th = 0;
    Pixels tex = readTexture(record.tex, 0, tw, th);
    EXPECT_EQ(tw, 32); // 20 columns
    EXPECT_EQ(th, 32);
    // Texel (0, 0) is the region's bottom-left, image pixel (10, 19): red 10 * 10 = 100, green 19
    // * 10 = 190.
    EXPECT_EQ(tex[0], 100); // texel (0, 0) is image pixel (10, 19)
    EXPECT_EQ(tex[1], 190);
    EXPECT_EQ(tex[(19 * 32 + 19) * 4], 290 % 256); // image pixel (29, 0)
    EXPECT_EQ(tex[(0 * 32 + 20) * 4 + 3], 0);      // column 20 lies outside the region
    EXPECT_EQ(texParameter(record.tex, GL_TEXTURE_MIN_FILTER), GL_NEAREST);

    // Starting at x -4: the first four columns stay transparent black. The name is reused.
    const uint32_t name = record.tex;
    // The region starts at x -4 with width 8 and height 4, so the texture has the 16-texel minimum
    // side. Texel columns 0..3 have no image pixel; column 4 is image column 0 (red 0, alpha 255).
    // Because the record already holds a name, that name is reused.
    ASSERT_TRUE(uploadImageTexture(image, -4, 0, 8, 4, record, nullptr, false, false));
    EXPECT_EQ(record.tex, name);
    tex = readTexture(record.tex, 0, tw, th);
    EXPECT_EQ(tw, 16);
    for (int x = 0; x < 4; ++x)
        EXPECT_EQ(tex[x * 4 + 3], 0) << x;
    EXPECT_EQ(tex[4 * 4 + 3], 255);
    EXPECT_EQ(tex[4 * 4 + 0], 0); // image column 0

    SpriteRecord untouched{};
    // x 30 is the image's right edge, so the region is empty. A negative width must also fail, and
    // both calls leave the record's tex at 0.
    EXPECT_FALSE(uploadImageTexture(image, 30, 0, 0, 0, untouched, nullptr, false, false));
    EXPECT_FALSE(uploadImageTexture(image, 0, 0, -1, 5, untouched, nullptr, false, false));
    EXPECT_EQ(untouched.tex, 0u);
    // This record is not in the sprite table, so TearDown would not free it; the test deletes its
    // texture itself.
    glDeleteTextures(1, &record.tex);
}

TEST_F(SpriteStore, LoadingFilesKeysAndFillsAndFailuresLeaveTheIdDeleted) {
    scratch.useAsTemporaryFolder();
    // 4 x 3 BMP, all (0, 200, 0) except the key colour (255, 0, 128) at (1, 1).
    testing::BmpLayout layout;
    layout.width = 4;
    layout.height = 3;
    // Each pixel is written blue, green, red. Only row 1, column 1 holds the key colour.
    for (int r = 0; r < 3; ++r) {
        testing::Bytes row;
        for (int x = 0; x < 4; ++x) {
            if (r == 1 && x == 1)
                row.insert(row.end(), {128, 0, 255});
            else
                row.insert(row.end(), {0, 200, 0});
        }
        layout.rows.push_back(row);
    }
    const auto path = dir / "keyed.bmp";
    testing::writeBytes(path, testing::buildBmp(layout));
    // The key passed is the object's own transparent colour, so the pixel written with those bytes
    // must come out transparent.
    ASSERT_TRUE(
        loadSpriteFile(*g, 0, path.c_str(), static_cast<int32_t>(g->transparentColour), false));
    EXPECT_EQ(g->sprites[0].w, 4);
    EXPECT_EQ(g->sprites[0].h, 3);
    int tw = 0, th = 0;
    const Pixels tex = readTexture(g->sprites[0].tex, 0, tw, th);
    // Image row 1 is the middle of three rows, so flipping leaves it at texel row 1.
    const uint8_t* keyed = &tex[(1 * tw + 1) * 4]; // image (1, 1) is texel row 1
    EXPECT_EQ(keyed[3], 0);
    // Of the keyed pixel's neighbours, only (2, 1) lies off the outermost rows and columns, so the
    // fill copies its green 200.
    EXPECT_EQ(keyed[1], 200); // filled from its one interior opaque neighbour (2, 1)

    // No reader accepts plain text, so the load fails and the earlier sprite 0 is left deleted
    // (texW -1).
    const auto text = dir / "notes.txt";
    testing::writeBytes(text, testing::Bytes{'h', 'e', 'l', 'l', 'o'});
    EXPECT_FALSE(loadSpriteFile(*g, 0, text.c_str(), NO_COLOUR_KEY, false));
    EXPECT_EQ(g->sprites[0].texW, -1);
    // A missing file, an empty path and a null path must each fail without crashing.
    EXPECT_FALSE(loadSpriteFile(*g, 0, (dir / "missing.png").c_str(), NO_COLOUR_KEY, false));
    EXPECT_FALSE(loadSpriteFile(*g, 0, "", NO_COLOUR_KEY, false));
    EXPECT_FALSE(loadSpriteFile(*g, 0, nullptr, NO_COLOUR_KEY, false));
}

TEST_F(SpriteStore, TransparentColourSetsBothKeys) {
    // These are the fixture's starting keys: the transparent colour is set and the font key is 0.
    EXPECT_EQ(g->transparentColour, 0x8000FFu);
    EXPECT_EQ(g->fontColourKey, 0u);
    EXPECT_EQ(setTransparentColour(*g, 0x00FF00), 0x00FF00u);
    EXPECT_EQ(g->transparentColour, 0x00FF00u);
    EXPECT_EQ(g->fontColourKey, 0x00FF00u);
}

// opaque lists each opaque pixel by index y * 5 + x in a 5 x 5 image, with its RGBA value;
// expected is the colour the centre pixel (2, 2) should take.
struct FillCase {
    const char* what;
    std::vector<std::pair<int, std::array<uint8_t, 4>>> opaque; // pixel index in a 5 x 5 image
    std::array<uint8_t, 3> expected;                            // colour of pixel (2, 2)
};

TEST(PixelFilters, TransparentPixelsTakeTheMeanOfInteriorOpaqueNeighbours) {
    // The first case's neighbours (1, 1), (3, 1) and (2, 3) are all interior. The means are red
    // (30 + 60 + 0) / 3 = 30, green 0 and blue (0 + 90 + 0) / 3 = 30.
    const FillCase cases[] = {
        {"three interior neighbours",
         {{1 * 5 + 1, {30, 0, 0, 255}}, {1 * 5 + 3, {60, 0, 90, 255}}, {3 * 5 + 2, {0, 0, 0, 255}}},
         {30, 0, 30}},
        {"none opaque", {}, {0, 0, 0}},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        ImageBuffer image;
        ASSERT_TRUE(resizeImageBuffer(image, 5, 5));
        // Red 99 in every pixel shows any pixel the fill fails to write. With no opaque
        // neighbours, the centre must become black.
        for (int i = 0; i < 25; ++i)
            image.pixels[i * 4] = 99; // colour to be overwritten
        for (const auto& [index, px] : c.opaque)
            std::memcpy(image.pixels + index * 4, px.data(), 4);
        fillTransparentPixelColour(image);
        const uint8_t* p = image.pixels + 12 * 4;
        EXPECT_EQ(p[0], c.expected[0]);
        EXPECT_EQ(p[1], c.expected[1]);
        EXPECT_EQ(p[2], c.expected[2]);
        EXPECT_EQ(p[3], 0);
    }
    // Opaque neighbours on the border are never counted; opaque pixels never change.
    ImageBuffer image;
    // In this 3 x 3 image, every neighbour of the transparent centre lies on the border. The
    // centre therefore gets black despite eight opaque red-200 neighbours, while corner pixel 0
    // keeps its 200.
    ASSERT_TRUE(resizeImageBuffer(image, 3, 3));
    for (int i = 0; i < 9; ++i) {
        image.pixels[i * 4] = 200;
        image.pixels[i * 4 + 3] = i == 4 ? 0 : 255;
    }
    fillTransparentPixelColour(image);
    EXPECT_EQ(image.pixels[4 * 4], 0);
    EXPECT_EQ(image.pixels[0], 200);
}

TEST(PixelFilters, NormalMapOfTheBlueChannelWrapsAtTheEdges) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 3, 3));
    for (int i = 0; i < 9; ++i)
        image.pixels[i * 4 + 3] = static_cast<uint8_t>(i * 10);
    image.pixels[(1 * 3 + 2) * 4 + 2] = 255; // height 255 at (2, 1)
    convertToNormalMap(image);
    const uint8_t* centre = image.pixels + (1 * 3 + 1) * 4; // slope down to the right
    // The peak lies right of the centre, giving red 13. Its left neighbour at x 0 sees the same
    // peak through wrap-around on its left, giving the mirror value 241 (127 - 114 and 127 + 114).
    EXPECT_EQ(centre[0], 13);
    EXPECT_EQ(centre[1], 127);
    EXPECT_EQ(centre[2], 184);
    EXPECT_EQ(centre[3], 40);
    const uint8_t* left = image.pixels + (1 * 3 + 0) * 4; // its left neighbour wraps to x 2
    EXPECT_EQ(left[0], 241);
    EXPECT_EQ(left[2], 184);
    // (2, 0) has the peak directly below it, so its horizontal slope is zero and red stays at 127.
    const uint8_t* flat = image.pixels + (0 * 3 + 2) * 4; // (2, 0): only ny sees the peak
    EXPECT_EQ(flat[0], 127);
}

TEST(PixelFilters, DoubleImageSizeMakesTwoByTwoBlocks) {
    ImageBuffer image;
    ASSERT_TRUE(resizeImageBuffer(image, 2, 1));
    const uint8_t px[8] = {1, 2, 3, 4, 5, 6, 7, 8};
    std::memcpy(image.pixels, px, 8);
    // The 2 x 1 image becomes 4 x 2, and output pixel (x, y) must equal source pixel (x / 2, 0) in
    // both rows.
    doubleImageSize(image);
    ASSERT_EQ(image.width, 4);
    ASSERT_EQ(image.height, 2);
    for (int y = 0; y < 2; ++y)
        for (int x = 0; x < 4; ++x)
            EXPECT_EQ(std::memcmp(image.pixels + (y * 4 + x) * 4, px + (x / 2) * 4, 4), 0)
                << x << "," << y;
}

} // namespace
} // namespace tdl
