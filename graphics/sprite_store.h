// The sprite store: the rule by which an ImageBuffer becomes a power-of-two texture (image
// bottom row in texel row 0, an optional square mip-mapped copy), loading image files into
// sprites, the colour fill of transparent pixels, height-to-normal-map conversion, deleting
// sprites and the two colour keys. Main thread only, with the GL context current.
#pragma once

#include "graphics/graphics_object.h"
#include "graphics/image_buffer.h"

#include <cstdint>

namespace tdl {

// Ids up to SCRATCH_SPRITE are user sprites (SCRATCH_SPRITE is also the off-screen
// emulation's scratch sprite); FONT_SPRITE_BASE + n is the texture of font n.
inline constexpr int32_t SCRATCH_SPRITE = 65503;
inline constexpr int32_t FONT_SPRITE_BASE = 0xFFE0;
// Smallest side of a texture made from an image.
inline constexpr int32_t MIN_TEXTURE_SIDE = 16;

// The smallest power of two that is at least MIN_TEXTURE_SIDE and at least size.
int32_t textureSideFor(int32_t size);

// The usable maximum texture side: GL_MAX_TEXTURE_SIZE, kept within IMAGE_MAX_SIDE so every
// side fits the records' 16-bit fields.
int32_t maxTextureSide();

// Sets both transparentColour and fontColourKey; returns the colour.
uint32_t setTransparentColour(OpenGLLumora& g, uint32_t colour);

// Frees the sprite's alpha mask (a std::malloc block) and clears its alphaMasks entry,
// unbinds sprite textures, deletes tex and texMip and leaves the record deleted (tex 0,
// texMip 0, uMax = vMax = 1, texW = texH = -1, w = h = 0, cell size kept). Ids outside
// 0..65536 are ignored.
void deleteSprite(OpenGLLumora& g, int32_t id);

// Makes record.tex a texture holding the region (x, y, width, height) of the image (width or
// height 0: up to the image's right or bottom edge), rows flipped, each side of the texture
// textureSideFor of the region clamped to maxTextureSide(); with mipName also a square
// mip-mapped copy under a new name stored there. Does not write the record's sizes. False,
// with nothing changed, for an empty region or when memory runs out. Leaves the last texture
// it made bound.
bool uploadImageTexture(const ImageBuffer& image, int32_t x, int32_t y, int32_t width,
                        int32_t height, SpriteRecord& record, uint32_t* mipName, bool normalMap,
                        bool nearest);

// Replaces sprite id by the image: user ids get a mip copy and linear filtering, font ids
// (65504 up) neither and nearest filtering, and never a normal map. False, with the id
// deleted, for an empty image, one larger than the texture limit, an id outside the table or
// a failed upload.
bool createSpriteFromImage(OpenGLLumora& g, int32_t id, const ImageBuffer& image, bool normalMap);

// Reads an image file, tried as BMP, PNG, then JPEG, with colourKey (NO_COLOUR_KEY for
// none); a keyed image gets its transparent pixels' colours filled. False, the image
// released, when no reader takes the file.
bool loadKeyedImageFile(ImageBuffer& image, const char* path, int32_t colourKey);

// Replaces sprite id by the image file of loadKeyedImageFile.
bool loadSpriteFile(OpenGLLumora& g, int32_t id, const char* path, int32_t colourKey,
                    bool normalMap);

// Gives each pixel of alpha 0 the mean colour of its opaque neighbours that lie off the
// image's outermost rows and columns (black when there are none). Alpha is unchanged.
void fillTransparentPixelColour(ImageBuffer& image);

// Replaces the pixels by a normal map of the blue channel taken as a height field, the
// edges wrapping around; alpha is kept. A flat field gives 127, 127, 255.
void convertToNormalMap(ImageBuffer& image);

// Doubles the image in both directions, each pixel becoming a 2 x 2 block. An image whose
// double would exceed the image limits, or when memory runs out, is left unchanged.
void doubleImageSize(ImageBuffer& image);

} // namespace tdl
