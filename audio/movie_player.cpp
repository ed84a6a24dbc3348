// The movie loop: decode on the main thread, sound into the mixer's stream, each picture
// drawn into one texture at the destination rectangle (the rest black) and shown when the
// movie's clock reaches it; the clock is the sound the mixer has taken, or the timer. Each
// pass first decodes its first picture and some sound; the clock and the sound start with
// the first picture shown (black when the pictures start later). A picture whose successor
// is already due is skipped, so a decoder that falls behind catches up with the clock.
#include "audio/movie_player.h"

#include <GL/gl.h>

#include <vector>

#include "audio/music_player.h"
#include "audio/sound_device.h"
#include "graphics/graphics_object.h"
#include "graphics/present.h"
#include "graphics/render_state.h"
#include "platform/audio.h"
#include "platform/media.h"
#include "platform/window.h"
#include "runtime/numeric_helpers.h"
#include "runtime/timer.h"
#include "storage/packed_archive.h"

namespace tdl {

namespace {

// Sound kept queued in the mixer's stream ahead of the output (frames, about 1 s), and
// decoded sound held back when the stream is full (about 3 s); decoding waits beyond that.
constexpr uint32_t STREAM_FRAMES = AUDIO_DEVICE_RATE;
constexpr size_t HELD_SOUND_SAMPLES = size_t{AUDIO_DEVICE_RATE} * 3 * 2;
// Decode steps per pass at most, so the pump runs while a long stretch of sound decodes.
constexpr int DECODE_STEPS_PER_PASS = 64;
// While the stream runs dry (the sound is shorter than the pictures, or decoding fell
// behind), the clock goes on by the timer; while sound is queued it runs ahead of the last
// taken block by no more than this (ms), as the mixer takes sound in blocks.
constexpr double SOUND_CLOCK_LEAD_MS = 100.0;
// A pass starts once this much sound is queued (frames, about 0.25 s) beside the first
// picture, the file has ended, or the held sound is at its limit: a stream taken while it is
// being filled would sound with gaps.
constexpr uint32_t PRIME_FRAMES = AUDIO_DEVICE_RATE / 4;

MovieInput movieInput;
MovieFrameObserver frameObserver = nullptr;

// The movie under way (one at most: the call blocks).
struct Movie {
    MediaFile* media = nullptr;
    SoundStream* stream = nullptr;
    SoundMixer* mixer = nullptr; // where the stream goes once primed
    bool streamOn = false;       // attached to the mixer
    uint32_t texture = 0;
    MovieRect dest;
    int32_t clientWidth = 0, clientHeight = 0;
    bool showsPicture = false;
    std::vector<int16_t> heldSound;
    bool ended = false;   // the file is at its end and the decoders drained
    bool blocked = false; // decoding waits for the ready picture to be taken
    double framePeriodMs = 40.0;
    // The clock: ms of the movie since the start of this pass through it; it runs once the
    // pass has started (its first picture, or black, shown and the stream attached).
    bool started = false;
    double passStartTimer = 0.0;
    uint64_t lastConsumed = 0;
    double lastSoundMs = 0.0;
    double lastSoundTimer = 0.0;
    int32_t pictures = 0;
    bool shownThisPass = false; // a picture of this pass was shown (the first is never skipped)
    // The last picture skipped, kept until a later one is shown: the file's last picture is
    // shown even when it came late.
    std::vector<uint8_t> skipped;
    bool skippedPending = false;
    double skippedMs = 0.0;
};
Movie* activeMovie = nullptr;

bool typedCharTaken() {
    return movieInput.popTypedChar != nullptr && movieInput.popTypedChar() != 0;
}
bool mouseButtonDown() {
    return movieInput.anyMouseButtonDown != nullptr && movieInput.anyMouseButtonDown();
}

// A new pass: the clock stops, the stream comes off the mixer empty.
void resetPass(Movie& m) {
    m.started = false;
    m.shownThisPass = false;
    m.skippedPending = false;
    m.lastConsumed = 0;
    m.lastSoundMs = 0.0;
    if (m.stream == nullptr) return;
    detachSoundStream(*m.stream);
    m.streamOn = false;
    clearSoundStream(*m.stream);
}

// Whether the pass can start: its first picture decoded and some sound queued, or as much
// as there will be.
bool readyToStart(Movie& m) {
    const bool full = m.heldSound.size() >= HELD_SOUND_SAMPLES;
    const bool picture = !m.showsPicture || mediaFrame(m.media, nullptr) != nullptr;
    const bool sound = m.stream == nullptr || soundStreamQueued(*m.stream) >= PRIME_FRAMES;
    return m.ended || full || (picture && (sound || m.blocked));
}

// The clock starts at 0 now, and the sound with it.
void startClock(Movie& m) {
    m.started = true;
    m.passStartTimer = m.lastSoundTimer = getTimerMs();
    if (m.stream != nullptr) m.streamOn = attachSoundStream(*m.mixer, *m.stream);
}

double movieClock(Movie& m) {
    const double now = getTimerMs();
    if (!m.started) return 0.0;
    if (m.stream == nullptr || !m.streamOn) return now - m.passStartTimer;
    const uint64_t consumed = soundStreamConsumed(*m.stream);
    if (consumed != m.lastConsumed) {
        m.lastConsumed = consumed;
        m.lastSoundMs = static_cast<double>(consumed) * 1000.0 / AUDIO_DEVICE_RATE;
        m.lastSoundTimer = now;
    }
    double ahead = now - m.lastSoundTimer;
    if (soundStreamQueued(*m.stream) > 0 && ahead > SOUND_CLOCK_LEAD_MS)
        ahead = SOUND_CLOCK_LEAD_MS;
    return m.lastSoundMs + ahead;
}

void feedStream(Movie& m) {
    if (m.heldSound.empty()) return;
    if (m.stream == nullptr) {
        m.heldSound.clear();
        return;
    }
    const uint32_t frames = static_cast<uint32_t>(m.heldSound.size() / 2);
    const uint32_t written = writeSoundStream(*m.stream, m.heldSound.data(), frames);
    m.heldSound.erase(m.heldSound.begin(), m.heldSound.begin() + 2 * static_cast<long>(written));
}

// Decodes until a picture is ready and the stream is full, the held sound is at its limit,
// the end, or the step budget.
void decodeAhead(Movie& m) {
    for (int step = 0; step < DECODE_STEPS_PER_PASS && !m.ended; ++step) {
        const bool needPicture = m.showsPicture && mediaFrame(m.media, nullptr) == nullptr;
        const bool needSound = m.stream != nullptr && soundStreamQueued(*m.stream) <
                                                          STREAM_FRAMES - AUDIO_DEVICE_BLOCK_FRAMES;
        // With neither a picture nor sound to time it, the file is only read to its end.
        const bool untimed = !m.showsPicture && m.stream == nullptr;
        if (!(needPicture || needSound || untimed) || m.heldSound.size() >= HELD_SOUND_SAMPLES)
            break;
        const MediaStep result = decodeMedia(m.media);
        if (result == MediaStep::End) m.ended = true;
        takeMediaSound(m.media, m.heldSound);
        feedStream(m);
        m.blocked = result == MediaStep::Full;
        if (m.blocked) break;
    }
}

// The movie's picture area with the rest of the client area black, in window pixels.
void beginDraw(const Movie& m) {
    glViewport(0, 0, m.clientWidth, m.clientHeight);
    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glLoadIdentity();
    glOrtho(0, m.clientWidth, m.clientHeight, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    glLoadIdentity();
    glClearColor(0, 0, 0, 1);
    glClear(GL_COLOR_BUFFER_BIT);
}

void endDraw() {
    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();
}

void drawPicture(Movie& m, const uint8_t* rgba) {
    beginDraw(m);
    selectTextureUnit(0);
    setTexturing(true);
    bindTexture2D(m.texture);
    glPixelStorei(GL_UNPACK_ALIGNMENT, 4);
    glPixelStorei(GL_UNPACK_ROW_LENGTH, 0);
    glTexSubImage2D(GL_TEXTURE_2D, 0, 0, 0, m.dest.width, m.dest.height, GL_RGBA, GL_UNSIGNED_BYTE,
                    rgba);
    sendColour2D(1.0f, 1.0f, 1.0f, 1.0f);
    const auto x0 = static_cast<float>(m.dest.x), y0 = static_cast<float>(m.dest.y);
    const auto x1 = x0 + static_cast<float>(m.dest.width),
               y1 = y0 + static_cast<float>(m.dest.height);
    glBegin(GL_QUADS);
    glTexCoord2f(0, 0);
    glVertex2f(x0, y0);
    glTexCoord2f(1, 0);
    glVertex2f(x1, y0);
    glTexCoord2f(1, 1);
    glVertex2f(x1, y1);
    glTexCoord2f(0, 1);
    glVertex2f(x0, y1);
    glEnd();
    setTexturing(false);
    endDraw();
}

void drawBlack(Movie& m) {
    beginDraw(m);
    endDraw();
}

void show(Movie& m, OpenGLLumora& g, double pictureMs) {
    if (frameObserver != nullptr) frameObserver(m.pictures, pictureMs);
    ++m.pictures;
    swapWindowBuffers(g.window);
}

void showPicture(Movie& m, OpenGLLumora& g, const uint8_t* rgba, double pictureMs) {
    drawPicture(m, rgba);
    show(m, g, pictureMs);
    m.shownThisPass = true;
    m.skippedPending = false;
}

// Keeps a copy of a picture that is skipped, in case it is the file's last.
void skipPicture(Movie& m, const uint8_t* rgba, double pictureMs) {
    m.skipped.assign(rgba, rgba + static_cast<size_t>(m.dest.width) * m.dest.height * 4);
    m.skippedPending = true;
    m.skippedMs = pictureMs;
}

// Capabilities the picture needs off; their recorded states come back after the movie.
constexpr int32_t PICTURE_OFF[] = {CAP_BLEND, CAP_ALPHA_TEST, CAP_DEPTH_TEST,  CAP_LIGHTING,
                                   CAP_FOG,   CAP_CULL_FACE,  CAP_STENCIL_TEST};

bool makeTexture(Movie& m) {
    glGenTextures(1, &m.texture);
    if (m.texture == 0) return false;
    selectTextureUnit(0);
    bindTexture2D(m.texture);
    setTextureWrap(GL_CLAMP_TO_EDGE);
    setTextureFilters(GL_NEAREST, GL_NEAREST);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA, m.dest.width, m.dest.height, 0, GL_RGBA,
                 GL_UNSIGNED_BYTE, nullptr);
    return glGetError() == GL_NO_ERROR;
}

void freeMovie(Movie& m) {
    if (m.stream != nullptr) releaseSoundStream(m.stream); // detached before freed
    m.stream = nullptr;
    closeMediaFile(m.media);
    m.media = nullptr;
    if (m.texture != 0) deleteTextures(1, &m.texture);
    m.texture = 0;
}

// Plays an opened movie to its end (again and again with loop) or to a character or button.
void runMovie(Movie& m, OpenGLLumora& g, bool loop) {
    resetPass(m);
    for (;;) {
        decodeAhead(m);
        feedStream(m);
        double pictureMs = 0.0;
        const uint8_t* picture = m.showsPicture ? mediaFrame(m.media, &pictureMs) : nullptr;
        if (!m.started && readyToStart(m)) {
            // The first picture shown starts the clock; black stands in until pictures that
            // start later (or for a movie without pictures).
            if (picture != nullptr && pictureMs <= 0.0) {
                showPicture(m, g, picture, pictureMs);
                takeMediaFrame(m.media);
                picture = nullptr;
            } else {
                drawBlack(m);
                show(m, g, -1.0);
            }
            startClock(m);
        }
        if (m.started) {
            const double clock = movieClock(m);
            if (picture != nullptr && pictureMs <= clock) {
                if (m.shownThisPass && pictureMs + m.framePeriodMs <= clock)
                    skipPicture(m, picture, pictureMs);
                else
                    showPicture(m, g, picture, pictureMs);
                takeMediaFrame(m.media);
                picture = nullptr;
            }
            if (m.ended && m.skippedPending && mediaFrame(m.media, nullptr) == nullptr)
                showPicture(m, g, m.skipped.data(), m.skippedMs);
        }
        if (typedCharTaken() || mouseButtonDown()) return;
        checkMusicLoop();
        pumpMessages(g, currentMessageHook());
        const bool soundLeft =
            !m.heldSound.empty() || (m.stream != nullptr && soundStreamQueued(*m.stream) > 0);
        if (m.started && m.ended && picture == nullptr && mediaFrame(m.media, nullptr) == nullptr &&
            !soundLeft) {
            if (!loop || !rewindMedia(m.media)) return;
            m.ended = false;
            resetPass(m);
            continue;
        }
        // Sleep until the next picture is due (at most MOVIE_MAX_WAIT_MS), or not at all
        // while the pass waits to start or a picture is still to be decoded.
        double wait = MOVIE_MAX_WAIT_MS;
        if (!m.started) {
            wait = 0.0;
        } else if (picture != nullptr) {
            const double due = pictureMs - movieClock(m);
            wait = due < wait ? due : wait;
        } else if (!m.ended && m.showsPicture && m.heldSound.size() < HELD_SOUND_SAMPLES) {
            wait = 0.0;
        }
        if (wait > 0.0) sleepUntilTimerMs(getTimerMs() + wait);
    }
}

} // namespace

void setMovieInput(const MovieInput& input) {
    movieInput = input;
}
void setMovieFrameObserver(MovieFrameObserver observer) {
    frameObserver = observer;
}

bool movieDestination(int32_t sw, int32_t sh, int32_t cw, int32_t ch, MovieRect& out) {
    out = MovieRect{};
    if (sw <= 0 || sh <= 0 || cw <= 0 || ch <= 0) return false;
    const double sx = static_cast<double>(cw) / sw, sy = static_cast<double>(ch) / sh;
    const double scale = sx < sy ? sx : sy;
    int32_t w = truncToInt32(sw * scale), h = truncToInt32(sh * scale);
    if (w > cw) w = cw;
    if (h > ch) h = ch;
    if (w <= 0 || h <= 0) return false;
    out = MovieRect{(cw - w) / 2, (ch - h) / 2, w, h};
    return true;
}

int32_t playMovie(StringValue name, int32_t loop) {
    if (name.length >= MOVIE_NAME_SIZE) return 3;
    char path[ARCHIVE_PATH_SIZE];
    if (resolveThroughArchive(movieArchiveSlot, name.buf, path, false) == 0) return 3;
    if (graphicsEngine == nullptr || graphicsEngine->window == nullptr) return 3;
    OpenGLLumora& g = *graphicsEngine;

    Movie m;
    m.media = openMediaFile(path);
    if (m.media == nullptr) return 0; // not a movie: nothing to play
    activeMovie = &m;
    getWindowSize(g.window, m.clientWidth, m.clientHeight);
    const MediaInfo& info = mediaInfo(m.media);
    m.framePeriodMs = info.framePeriodMs;
    m.showsPicture =
        info.hasVideo &&
        movieDestination(info.width, info.height, m.clientWidth, m.clientHeight, m.dest) &&
        setMediaOutputSize(m.media, m.dest.width, m.dest.height) && makeTexture(m);
    if (info.hasAudio && soundDevice != nullptr && soundDevice->device != nullptr) {
        m.stream = createSoundStream(STREAM_FRAMES);
        m.mixer = soundDevice->device;
    }
    int32_t saved[sizeof PICTURE_OFF / sizeof PICTURE_OFF[0]];
    for (size_t i = 0; i < sizeof PICTURE_OFF / sizeof PICTURE_OFF[0]; ++i) {
        saved[i] = renderStateCache.state[PICTURE_OFF[i]];
        disableCapability(PICTURE_OFF[i]);
    }
    GLint viewport[4] = {};
    glGetIntegerv(GL_VIEWPORT, viewport);
    GLfloat clearColour[4] = {};
    glGetFloatv(GL_COLOR_CLEAR_VALUE, clearColour);

    // Characters typed and buttons held before the call do not end the movie.
    for (;;) {
        while (typedCharTaken()) {
        }
        if (!mouseButtonDown()) break;
        pumpWhileWaiting(&g);
    }
    runMovie(m, g, loop != 0);

    freeMovie(m);
    activeMovie = nullptr;
    glViewport(viewport[0], viewport[1], viewport[2], viewport[3]);
    glClearColor(clearColour[0], clearColour[1], clearColour[2], clearColour[3]);
    for (size_t i = 0; i < sizeof PICTURE_OFF / sizeof PICTURE_OFF[0]; ++i)
        if (saved[i] == 1) enableCapability(PICTURE_OFF[i]);
    return 0;
}

int32_t playMovieLooped(StringValue name) {
    return playMovie(name, 1);
}
int32_t playMovieOnce(StringValue name) {
    return playMovie(name, 0);
}

void stopMovieForShutdown() {
    if (activeMovie == nullptr) return;
    freeMovie(*activeMovie);
    activeMovie = nullptr;
}

} // namespace tdl
