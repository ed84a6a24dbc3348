// Sprite drawing throughput: frames of 1,000 and 10,000 32 x 32 sprites drawn with
// drawSprite at scattered positions, reported as sprites per second. Runs on SDL's offscreen
// driver unless SDL_VIDEODRIVER says otherwise.
#include "graphics/graphics_object.h"
#include "graphics/render_state.h"
#include "graphics/sprite_drawing.h"
#include "graphics/sprite_store.h"
#include "platform/gl.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <memory>

namespace {

// Sprites 0 to 15 are made once in display(); drawSprites cycles through them with i % SPRITE_IDS,
// so every id it draws exists.
constexpr int SPRITE_IDS = 16;

struct BenchDisplay {
    tdl::WindowHandle window = nullptr;
    tdl::GlContextHandle context = nullptr;
    std::unique_ptr<tdl::OpenGLLumora> g;
};

BenchDisplay& display() {
    // Built on the first call only, so both the 1,000 and 10,000 rows share one window, context
    // and sprite set.
    static BenchDisplay d = [] {
        BenchDisplay b;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        b.window = tdl::createWindow("sprites bench", 640, 480, tdl::PixelFormatRequest{});
        if (b.window != nullptr) b.context = tdl::createGlContext(b.window);
        // Without a window or context, g stays null and drawSprites skips with an error instead of
        // drawing.
        if (b.context == nullptr) return b;
        b.g = std::make_unique<tdl::OpenGLLumora>();
        b.g->windowWidth = 640;
        b.g->windowHeight = 480;
        tdl::resetRenderState(*b.g);
        tdl::ImageBuffer image;
        tdl::resizeImageBuffer(image, 32, 32);
        for (int id = 0; id < SPRITE_IDS; ++id) {
            // Every fourth byte is alpha, set to 255; the colour bytes mix the byte index and the
            // id, so each sprite looks different.
            for (int i = 0; i < 32 * 32 * 4; ++i)
                image.pixels[i] = static_cast<uint8_t>(i % 4 == 3 ? 255 : i * 7 + id * 31);
            tdl::createSpriteFromImage(*b.g, id, image, false);
        }
        return b;
    }();
    return d;
}

void drawSprites(benchmark::State& state) {
    BenchDisplay& d = display();
    if (d.g == nullptr) {
        state.SkipWithError("no GL context");
        return;
    }
    const int count = static_cast<int>(state.range(0));
    uint32_t seed = 12345;
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        for (int i = 0; i < count; ++i) {
            // The seed carries over between frames, so each frame scatters the sprites
            // differently, while every run repeats the same sequence.
            seed = seed * 1103515245u + 12345u;
            // The largest x is 607 and the largest y 447, which are 640 − 32 and 480 − 32, keeping
            // each 32 x 32 sprite inside the window.
            const int x = static_cast<int>(seed >> 8) % 608;
            const int y = static_cast<int>(seed >> 20) % 448;
            tdl::drawSprite(*d.g, i % SPRITE_IDS, x, y);
        }
        glFinish(); // the frame's drawing is done, not only queued
    }
    state.SetItemsProcessed(state.iterations() * count);
    // kIsRate divides by the elapsed time, which UseRealTime makes wall-clock time, including the
    // wait in glFinish.
    state.counters["sprites_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * count, benchmark::Counter::kIsRate);
}

} // namespace

BENCHMARK(drawSprites)->Arg(1000)->Arg(10000)->Unit(benchmark::kMillisecond)->UseRealTime();

BENCHMARK_MAIN();
