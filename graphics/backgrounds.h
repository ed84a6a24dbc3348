// Tiled backgrounds: a picture (or the screen) held as a grid of square textures in one of
// the graphics object's eight background slots, drawn from the screen's top-left corner.
// Slot 0 is the frame background that the frame clear draws. Main thread, GL context current.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "graphics/graphics_object.h"
#include "graphics/image_buffer.h"

namespace tdl {

// The largest tile side of a loaded picture.
inline constexpr int32_t BACKGROUND_TILE_LIMIT = 512;
// Tile columns and rows a slot can hold.
inline constexpr int32_t BACKGROUND_GRID_SIDE = 8;

// How a picture or window of width x height is cut into tiles: the tile side and the
// numbers of tile columns and rows, each at most 8 (tiles beyond the eighth are not made).
struct TileLayout {
    int32_t tileSide = 0;
    int32_t columns = 0;
    int32_t rows = 0;
};
// A loaded picture: tiles of min(maxTextureSize, BACKGROUND_TILE_LIMIT).
TileLayout pictureTileLayout(int32_t width, int32_t height, int32_t maxTextureSize);
// A screen grab: the tile side starts at 128 and doubles while below the larger window side
// and below maxTextureSize; a window up to that size in both directions is one tile.
TileLayout grabTileLayout(int32_t width, int32_t height, int32_t maxTextureSize);

// Returns backgroundGrabBuffer, the read-back buffer of grabs on drivers without BGRA, to
// the empty state; on the exit list from the buffer's first use.
void freeBackgroundGrabBuffer();

// Replaces the slot by the picture in a BMP, PNG or JPEG file (no colour key), cut into
// tiles. False, with the slot untouched, for an unreadable or empty picture; false with the
// slot partly filled when an upload fails.
bool loadBackgroundImage(OpenGLLumora& g, int32_t slot, const char* path);
// Copies the window's contents (the current read buffer) into the slot's tiles, reusing
// tiles whose texture already has the size.
void grabScreenToBackground(OpenGLLumora& g, int32_t slot);
// Draws the slot's tiles opaque from the screen's top-left corner; blending stays off.
void drawBackground(OpenGLLumora& g, int32_t slot);
// Deletes every tile texture of the slot and empties it; a slot outside 0 to 7 does nothing.
void deleteBackground(OpenGLLumora& g, int32_t slot);
// Deletes every sprite (ids 0 to 65535) and every background slot.
void deleteAllSpritesAndBackgrounds(OpenGLLumora& g);

} // namespace tdl
