// The peer the whole-program benches measure the engine against: a bare SDL2 + OpenGL 1.1
// program, no engine code, drawing a given list of filled rectangles every frame (one
// glBegin/glEnd quad each, blending on) at a fixed frame rate, paced by sleeping to an
// absolute deadline.
//
//   bench_bare_gl_peer startup                   first frame drawn, then exit
//   bench_bare_gl_peer cpu <warm-up> <frames>    CPU time per frame over <frames> frames
//
// The rectangles come on standard input, one "x y width height colour" line each (colour
// 0x00BBGGRR, as the engine's fill-rectangle command takes it). Output lines:
//   FIRST <ns>        CLOCK_MONOTONIC once the first frame is drawn and finished (glFinish)
//   CPU <ns>          process CPU time (user + system, every thread) per frame
// Each frame is finished with glFinish after the swap, as the engine bench does, so the
// software rasteriser's work falls inside the frame it belongs to on every video driver.
#include <SDL.h>
#include <SDL_opengl.h>

#include <sys/resource.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <vector>

namespace {

constexpr int WIDTH = 640;
constexpr int HEIGHT = 480;
constexpr long long FRAME_NS = 1000000000LL / 60;

struct Rect {
    int x, y, width, height;
    unsigned colour;
};

long long nowNs() {
    timespec t;
    clock_gettime(CLOCK_MONOTONIC, &t);
    return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_nsec;
}

long long cpuNs() {
    rusage usage;
    getrusage(RUSAGE_SELF, &usage);
    const auto ns = [](const timeval& t) {
        return static_cast<long long>(t.tv_sec) * 1000000000LL + t.tv_usec * 1000LL;
    };
    return ns(usage.ru_utime) + ns(usage.ru_stime);
}

void sleepUntilNs(long long deadline) {
    timespec t;
    t.tv_sec = static_cast<time_t>(deadline / 1000000000LL);
    t.tv_nsec = static_cast<long>(deadline % 1000000000LL);
    while (clock_nanosleep(CLOCK_MONOTONIC, TIMER_ABSTIME, &t, nullptr) == EINTR) {
    }
}

std::vector<Rect> readRects() {
    std::vector<Rect> rects;
    Rect r;
    while (std::scanf("%d %d %d %d %u", &r.x, &r.y, &r.width, &r.height, &r.colour) == 5)
        rects.push_back(r);
    return rects;
}

void drawRects(const std::vector<Rect>& rects) {
    glClear(GL_COLOR_BUFFER_BIT);
    for (const Rect& r : rects) {
        glColor4ub(r.colour & 0xFF, (r.colour >> 8) & 0xFF, (r.colour >> 16) & 0xFF, 255);
        glBegin(GL_QUADS);
        glVertex2i(r.x, r.y);
        glVertex2i(r.x + r.width, r.y);
        glVertex2i(r.x + r.width, r.y + r.height);
        glVertex2i(r.x, r.y + r.height);
        glEnd();
    }
}

int fail(const char* what) {
    std::fprintf(stderr, "bench_bare_gl_peer: %s: %s\n", what, SDL_GetError());
    return 1;
}

} // namespace

int main(int argc, char** argv) {
    const bool startup = argc > 1 && std::strcmp(argv[1], "startup") == 0;
    const bool cpu = argc > 3 && std::strcmp(argv[1], "cpu") == 0;
    if (!startup && !cpu) {
        std::fprintf(stderr, "usage: %s startup | cpu <warm-up> <frames>\n", argv[0]);
        return 2;
    }
    const int warmUp = cpu ? std::atoi(argv[2]) : 0;
    const int frames = cpu ? std::atoi(argv[3]) : 0;
    const std::vector<Rect> rects = readRects();

    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("bare peer", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED, WIDTH,
                         HEIGHT, SDL_WINDOW_OPENGL);
    if (window == nullptr) return fail("SDL_CreateWindow");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return fail("SDL_GL_CreateContext");
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, WIDTH, HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(0, WIDTH, HEIGHT, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glDisable(GL_TEXTURE_2D);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(0, 0, 0, 1);

    long long deadline = nowNs();
    long long cpuStart = 0;
    for (int frame = 0;; ++frame) {
        SDL_Event event;
        while (SDL_PollEvent(&event)) {
        }
        drawRects(rects);
        if (frame == 0) {
            glFinish();
            std::printf("FIRST %lld\n", nowNs());
            std::fflush(stdout);
            if (startup) break;
        }
        SDL_GL_SwapWindow(window);
        glFinish();
        if (frame == warmUp) cpuStart = cpuNs();
        if (frame == warmUp + frames) {
            std::printf("CPU %lld\n", (cpuNs() - cpuStart) / frames);
            std::fflush(stdout);
            break;
        }
        deadline += FRAME_NS;
        sleepUntilNs(deadline);
    }
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
