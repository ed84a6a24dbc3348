// The bunnymark workload shared by the engine side of bench_bunnymark and the bare GL peer
// bench_bunnymark_bare: n objects bouncing in a 640 x 480 window, drawn every frame either as
// 32 x 32 sprites of one texture (white tint, alpha blending, nearest filtering) or as 32 x 4
// rectangles of one opaque colour each. Positions, speeds and colours come from one fixed
// linear congruential sequence, so both programs draw the same frames.
//
// Both programs take the arguments  <sprites|rects> <n> <frames> [startup]  and print
//   FIRST <ns>   CLOCK_MONOTONIC once the first frame is shown and finished
//   FPS <fps>    frames per second over <frames> frames after WARM_UP_FRAMES
// "startup" ends the run after the first frame. Every frame's drawing is finished with
// glFinish just before the swap (the engine's show-screen): on SDL's offscreen driver the
// swap does not wait for the frame, and under X it makes both programs account for the
// software rasteriser's work in the frame it belongs to. Not after the swap: the engine
// clears for the next frame inside show-screen, and a finish there would give that clear a
// rasteriser pass of its own (all its threads woken and waited for), where the peer's clear
// goes out with the next frame's draws.
#pragma once

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace bunnymark {

inline constexpr int WIDTH = 640;
inline constexpr int HEIGHT = 480;
inline constexpr int SPRITE_SIDE = 32;
inline constexpr int RECT_WIDTH = 32;
inline constexpr int RECT_HEIGHT = 4;
inline constexpr int WARM_UP_FRAMES = 10;

struct Object {
    float x, y;   // top-left corner, pixels
    float vx, vy; // pixels per frame
    uint8_t r, g, b;
};

inline long long nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

class Workload {
  public:
    // False (with a usage line printed) when the arguments do not make a run.
    bool parse(int argc, char** argv) {
        if (argc < 4) {
            std::fprintf(stderr, "usage: %s <sprites|rects> <n> <frames> [startup]\n", argv[0]);
            return false;
        }
        rects = std::strcmp(argv[1], "rects") == 0;
        const int n = std::atoi(argv[2]);
        frames = std::atoi(argv[3]);
        startupOnly = argc > 4 && std::strcmp(argv[4], "startup") == 0;
        if (n <= 0 || frames <= 0) return false;
        seed = 12345u;
        objects.resize(static_cast<size_t>(n));
        for (Object& o : objects) {
            o.x = unit() * maxX();
            o.y = unit() * maxY();
            o.vx = unit() * 4.0f - 2.0f;
            o.vy = unit() * 4.0f - 2.0f;
            o.r = static_cast<uint8_t>(next() >> 24);
            o.g = static_cast<uint8_t>(next() >> 24);
            o.b = static_cast<uint8_t>(next() >> 24);
        }
        return true;
    }

    // Moves every object one frame, bouncing at the window's edges.
    void update() {
        for (Object& o : objects) {
            o.x += o.vx;
            o.y += o.vy;
            if (o.x < 0 || o.x > maxX()) {
                o.vx = -o.vx;
                o.x += o.vx;
            }
            if (o.y < 0 || o.y > maxY()) {
                o.vy = -o.vy;
                o.y += o.vy;
            }
        }
    }

    // Call after each frame is shown and finished; true when the run is over.
    bool frameShown() {
        ++shown;
        if (shown == 1) {
            std::printf("FIRST %lld\n", nowNs());
            std::fflush(stdout);
            if (startupOnly) return true;
        }
        if (shown == WARM_UP_FRAMES) startNs = nowNs();
        if (shown == WARM_UP_FRAMES + frames) {
            std::printf("FPS %.3f\n", frames / ((nowNs() - startNs) / 1e9));
            std::fflush(stdout);
            return true;
        }
        return false;
    }

    bool rects = false;
    int frames = 0;
    bool startupOnly = false;
    std::vector<Object> objects;

  private:
    uint32_t next() { return seed = seed * 1664525u + 1013904223u; }
    float unit() { return static_cast<float>((next() >> 8) / 16777216.0); }
    float maxX() const { return static_cast<float>(WIDTH - (rects ? RECT_WIDTH : SPRITE_SIDE)); }
    float maxY() const { return static_cast<float>(HEIGHT - (rects ? RECT_HEIGHT : SPRITE_SIDE)); }

    uint32_t seed = 12345u;
    int shown = 0;
    long long startNs = 0;
};

// The sprite: a disc with a colour gradient, transparent outside; RGBA bytes, top row first.
inline std::vector<uint8_t> discPixels() {
    std::vector<uint8_t> pixels(SPRITE_SIDE * SPRITE_SIDE * 4, 0);
    for (int y = 0; y < SPRITE_SIDE; ++y)
        for (int x = 0; x < SPRITE_SIDE; ++x) {
            const float dx = x - 15.5f, dy = y - 15.5f;
            if (dx * dx + dy * dy >= 256.0f) continue;
            uint8_t* p = &pixels[(y * SPRITE_SIDE + x) * 4];
            p[0] = 255;
            p[1] = static_cast<uint8_t>(128 + 4 * x);
            p[2] = static_cast<uint8_t>(64 + 4 * y);
            p[3] = 255;
        }
    return pixels;
}

} // namespace bunnymark
