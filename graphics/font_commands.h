// The font, text and picture commands of the game: the frame clear colour, selecting and
// loading fonts, printing and measuring text in the current font, and whole-screen pictures
// behind the game (a loaded picture, the grabbed screen, a picture shown for a time). Each
// reaches the graphics object through `graphicsEngine`. Main thread only.
#pragma once

#include "graphics/graphics_globals.h"

#include <cstdint>

#include "runtime/string_value.h"

namespace tdl {

// drawText in the current font at (x, y), z 0, with the font's scale.
void printTextCommand(const StringValue& text, double x, double y, int32_t proportional);
// The text's width in the current font, in pixels times the font scale.
int32_t getTextWidthCommand(const StringValue& text, int32_t proportional);
int32_t getTextWidthAliasCommand(const StringValue& text, int32_t proportional);

// Slot above 31 (a negative slot counts as above): ERR_OUT_OF_MEMORY and nothing else;
// otherwise the slot becomes the current font with the scale.
void setCurrentFont(int32_t slot, double scale);
int32_t getCurrentFontCommand();
// Clears the error; slot outside 0 to 31: ERR_OUT_OF_MEMORY. An empty name frees the slot.
// Otherwise the slot becomes current at scale 1.0 and gets the font file; a name that does
// not resolve or a file that cannot be loaded raises ERR_NO_SUCH_FILE and installs the
// built-in font (scale 4.0) there instead.
void loadFontCommand(const StringValue& name, int32_t slot);
// The current font's cell size times its scale.
void getFontSizeCommand(double& w, double& h);
void getFontSizeIntCommand(int32_t& w, int32_t& h);
// The highest free font slot from 31 down, or -1.
int32_t findFreeFontCommand();

// Deletes background slot 0, then sets the frame clear colour (-1: no clearing).
void setClearColourCommand(int32_t colour);
// Clears the error; loads the picture into background slot 0 and draws it at once. A name
// that does not resolve or load: ERR_NO_SUCH_FILE, slot 0 deleted, clear colour black.
void loadBackgroundPictureCommand(const StringValue& name);
// The current screen becomes background slot 0.
void grabScreenToBackgroundCommand();
// Clears the error; shows the picture full screen over the old screen for `time` ms, one
// presented frame per pass (at least one), then keeps it as background slot 0. A name that
// does not resolve: ERR_NO_SUCH_FILE, slot 0 deleted, clear colour black, nothing shown.
void showPictureFading(const StringValue& name, int32_t time);

} // namespace tdl
