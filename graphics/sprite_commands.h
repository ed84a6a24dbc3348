// The sprite commands of the game: the colour key, drawing whole sprites and animation cells,
// loading, saving and grabbing sprites, the size getters, pixel collision, and moving pixels
// between sprites, image files and integer arrays (0xAABBGGRR: red in the lowest byte).
// Each reaches the graphics object through `graphicsEngine` and does nothing without one.
// Ids outside 0..65536 have no record: drawing them does nothing, loads and saves fail with
// ERR_NO_SUCH_FILE, the other commands give 0.
// Main thread only.
#pragma once

#include <cstdint>

#include "runtime/array_value.h"
#include "runtime/string_value.h"

namespace tdl {

// Sets the sprite colour key and the font colour key together (0x00BBGGRR).
void setTransparentColourCommand(int32_t colour);

void drawSpriteCommand(int32_t id, int32_t x, int32_t y);
void drawSpriteStretchedCommand(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// Angle in degrees, counter-clockwise on the screen, at zoom 1.
void drawSpriteRotatedCommand(int32_t id, int32_t x, int32_t y, double angle);
void drawSpriteRotoZoomCommand(int32_t id, int32_t x, int32_t y, double angle, double zoom);
// Stretched to trunc(zoom x size) about the sprite's centre; a negative zoom mirrors it.
void drawSpriteZoomedCommand(int32_t id, int32_t x, int32_t y, double zoomX, double zoomY);
void drawSpriteFrameCommand(int32_t id, int32_t frame, int32_t x, int32_t y);
void drawSpriteFrameRotoZoomCommand(int32_t id, int32_t frame, int32_t x, int32_t y, double angle,
                                    double zoom);
void drawSpriteFrameStretchedCommand(int32_t id, int32_t frame, int32_t x, int32_t y, int32_t w,
                                     int32_t h);
// Sets the animation cell size, only while the sprite holds an image.
void setSpriteCellSizeCommand(int32_t id, int32_t cellW, int32_t cellH);

// Clears the error and deletes the sprite; an empty name stops there. Otherwise the resolved
// file is loaded with the transparent colour as key; a name that does not resolve or a file
// that does not load raises ERR_NO_SUCH_FILE (the sprite stays deleted).
void loadSpriteCommand(const StringValue& name, int32_t id);
// loadSpriteCommand, then setSpriteCellSizeCommand (so a failed load sets no cell size).
void loadSpriteAnimCommand(const StringValue& name, int32_t id, int32_t cellW, int32_t cellH);
// As loadSpriteCommand, the image turned into a normal map; an empty name is no exception
// and raises ERR_NO_SUCH_FILE.
void loadSpriteNormalMapCommand(const StringValue& name, int32_t id);
// Copies the screen rectangle into the sprite; 1 (0 without a graphics object or memory).
int32_t grabSpriteCommand(int32_t id, int32_t x, int32_t y, int32_t w, int32_t h);
// Clear the error; a file that cannot be written raises ERR_NO_SUCH_FILE.
void saveScreenCommand(const StringValue& name);
void saveSpriteCommand(const StringValue& name, int32_t id);

// The sprite's GL texture name; 0 for a free sprite or an id outside the table.
int32_t getSpriteTextureCommand(int32_t id);
// The sprite's image size; 0, 0 for a free sprite or an id outside the table.
void getSpriteSizeIntCommand(int32_t id, int32_t& w, int32_t& h);
// The id truncated toward zero, then as getSpriteSizeIntCommand.
void getSpriteSizeCommand(double id, double& w, double& h);
// The highest free id from 65503 down, or -1.
int32_t findFreeSpriteCommand();

// 1 when the opaque pixels of the sprites, drawn whole at the given points, overlap, else 0.
int32_t spritesCollideCommand(int32_t id1, int32_t x1, int32_t y1, int32_t id2, int32_t x2,
                              int32_t y2);
// The same for one animation cell of each sprite.
int32_t spriteFramesCollideCommand(int32_t id1, int32_t frame1, int32_t x1, int32_t y1, int32_t id2,
                                   int32_t frame2, int32_t x2, int32_t y2);

// Makes the sprite from the array's first w x h integers, top-left pixel first, rows in
// order. 0, with nothing changed, when dim0 is not w x h, when a side is 0 or less or above
// the texture limit, or when memory runs out; 1 when the sprite was made. dim0 = w x h = 0
// ends the run through the checked element access (ERR_OUT_OF_BOUNDS). Raises nothing else
// and leaves the last error alone.
int32_t intArrayToSpriteCommand(IntArray& array, int32_t id, int32_t w, int32_t h);
// Re-dimensions the array to the sprite's w x h pixels, top row first; 0, array untouched,
// for a sprite without an image or one that cannot be read.
int32_t spriteToIntArrayCommand(IntArray& array, int32_t id);
// Reads the image file (BMP, PNG, JPEG, keyed with the transparent colour) into the array
// and sets w and h to its size (also when the image is empty). A name that does not resolve
// raises ERR_NO_SUCH_FILE (without clearing the error first); 0 for that, an unreadable or
// empty image.
int32_t pictureToIntArrayCommand(const StringValue& name, int32_t& w, int32_t& h, IntArray& array);

} // namespace tdl
