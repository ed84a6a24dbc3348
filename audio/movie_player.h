// The movie player: a movie file (or a packed entry, extracted by the movie archive slot)
// played over the main window, scaled to fit its client area, its sound through the sound
// device's mixer. The call blocks until the movie ends or the player types a character or
// presses a mouse button; music and its loop check go on meanwhile. Main thread only.
#pragma once

#include <cstdint>

#include "runtime/string_value.h"

namespace tdl {

// Size of the text the name is copied into, terminator included: a longer name returns 3.
constexpr int32_t MOVIE_NAME_SIZE = 1024;
// The loop waits at most this long between passes (ms).
constexpr double MOVIE_MAX_WAIT_MS = 5.0;

// What stops a movie; input sits beside audio in the layers, so frame installs these at
// start-up. Unset entries count as no character and no button.
struct MovieInput {
    int32_t (*popTypedChar)() = nullptr; // 1 when a typed character was taken
    bool (*anyMouseButtonDown)() = nullptr;
};
void setMovieInput(const MovieInput& input);

// Called after each picture is drawn, before it is shown, with its number from 0 and its
// time in the movie in ms (-1 for the black picture shown while there is no picture yet);
// tests read the picture back here. Null = none.
using MovieFrameObserver = void (*)(int32_t picture, double pictureMs);
void setMovieFrameObserver(MovieFrameObserver observer);

// Where a source picture goes in a client area: scaled by the smaller of the two ratios,
// truncated, centred (halves toward zero), never beyond the client area. False for a side
// of 0 or less, which shows no picture.
struct MovieRect {
    int32_t x = 0, y = 0, width = 0, height = 0;
};
bool movieDestination(int32_t sourceWidth, int32_t sourceHeight, int32_t clientWidth,
                      int32_t clientHeight, MovieRect& out);

// 0 when played (also when the file is not a movie, which plays nothing), 3 when the name
// is too long or does not resolve, or there is no main window. The movie ends at the end
// of its file (what the file states as its length is not trusted); a looping movie starts
// again from the start until a character or a button.
int32_t playMovie(StringValue name, int32_t loop);
int32_t playMovieLooped(StringValue name);
int32_t playMovieOnce(StringValue name);

// Shutdown from inside the movie loop (a window close): the movie's stream comes off the
// mixer before its buffer is freed, then the file and the picture go. Nothing otherwise.
void stopMovieForShutdown();

} // namespace tdl
