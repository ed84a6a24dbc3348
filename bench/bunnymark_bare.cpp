// The bare peer of bench_bunnymark: the bunnymark workload (bunnymark_workload.h) drawn by a
// plain SDL2 + OpenGL 1.1 program with no engine code, one glBegin/glEnd quad per object and
// the colour set before each rectangle: the per-quad form a game would write by hand.
#include <SDL.h>
#include <SDL_opengl.h>

#include "bunnymark_workload.h"

namespace {

int fail(const char* what) {
    std::fprintf(stderr, "bench_bunnymark_bare: %s: %s\n", what, SDL_GetError());
    return 1;
}

// The texture is bound once for all objects, and the colour is white, so the texture's own colours
// are drawn as they are.
void drawSprites(const bunnymark::Workload& w, GLuint texture) {
    glEnable(GL_TEXTURE_2D);
    glBindTexture(GL_TEXTURE_2D, texture);
    glColor4ub(255, 255, 255, 255);
    const float side = bunnymark::SPRITE_SIDE;
    for (const bunnymark::Object& o : w.objects) {
        // Positions are cut to whole pixels toward zero, so 12.7 draws at 12.
        const float x = static_cast<float>(static_cast<int>(o.x)),
                    y = static_cast<float>(static_cast<int>(o.y));
        glBegin(GL_QUADS);
        glTexCoord2f(0, 0);
        glVertex2f(x, y);
        glTexCoord2f(1, 0);
        glVertex2f(x + side, y);
        glTexCoord2f(1, 1);
        glVertex2f(x + side, y + side);
        glTexCoord2f(0, 1);
        glVertex2f(x, y + side);
        glEnd();
    }
}

// Texturing is switched off so that each rectangle's own colour fills it; the colour is set before
// every quad.
void drawRects(const bunnymark::Workload& w) {
    glDisable(GL_TEXTURE_2D);
    const float rw = bunnymark::RECT_WIDTH, rh = bunnymark::RECT_HEIGHT;
    for (const bunnymark::Object& o : w.objects) {
        const float x = static_cast<float>(static_cast<int>(o.x)),
                    y = static_cast<float>(static_cast<int>(o.y));
        glColor4ub(o.r, o.g, o.b, 255);
        glBegin(GL_QUADS);
        glVertex2f(x, y);
        glVertex2f(x + rw, y);
        glVertex2f(x + rw, y + rh);
        glVertex2f(x, y + rh);
        glEnd();
    }
}

} // namespace

int main(int argc, char** argv) {
    bunnymark::Workload w;
    // A workload that cannot be parsed ends the program before any window is made.
    if (!w.parse(argc, argv)) return 2;
    if (SDL_Init(SDL_INIT_VIDEO) != 0) return fail("SDL_Init");
    SDL_GL_SetAttribute(SDL_GL_DOUBLEBUFFER, 1);
    SDL_Window* window =
        SDL_CreateWindow("bunnymark bare", SDL_WINDOWPOS_UNDEFINED, SDL_WINDOWPOS_UNDEFINED,
                         bunnymark::WIDTH, bunnymark::HEIGHT, SDL_WINDOW_OPENGL);
    if (window == nullptr) return fail("SDL_CreateWindow");
    SDL_GLContext context = SDL_GL_CreateContext(window);
    if (context == nullptr) return fail("SDL_GL_CreateContext");
    // A swap interval of 0 keeps swaps from waiting for vertical sync, so the frame time follows
    // the drawing cost.
    SDL_GL_SetSwapInterval(0);
    glViewport(0, 0, bunnymark::WIDTH, bunnymark::HEIGHT);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    // Bottom is HEIGHT and top is 0, so the origin sits at the top left and y grows downward, in
    // pixels.
    glOrtho(0, bunnymark::WIDTH, bunnymark::HEIGHT, 0, -1, 1);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    glDisable(GL_DEPTH_TEST);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glClearColor(26 / 255.0f, 26 / 255.0f, 51 / 255.0f, 1.0f);

    GLuint texture = 0;
    // A square texture of SPRITE_SIDE pixels a side, sampled with nearest filtering and clamped at
    // its edges.
    const std::vector<uint8_t> pixels = bunnymark::discPixels();
    glGenTextures(1, &texture);
    glBindTexture(GL_TEXTURE_2D, texture);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, GL_NEAREST);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_CLAMP_TO_EDGE);
    glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_T, GL_CLAMP_TO_EDGE);
    glTexImage2D(GL_TEXTURE_2D, 0, GL_RGBA8, bunnymark::SPRITE_SIDE, bunnymark::SPRITE_SIDE, 0,
                 GL_RGBA, GL_UNSIGNED_BYTE, pixels.data());

    for (bool done = false; !done;) {
        SDL_Event event;
        // Events are drained and ignored so that the window keeps responding.
        while (SDL_PollEvent(&event)) {
        }
        w.update();
        glClear(GL_COLOR_BUFFER_BIT);
        if (w.rects)
            drawRects(w);
        else
            drawSprites(w, texture);
        // Finishing before the swap puts all of this frame's rasterising inside the frame.
        glFinish();
        SDL_GL_SwapWindow(window);
        // The loop runs until the workload reports that its last frame has been shown.
        done = w.frameShown();
    }
    glDeleteTextures(1, &texture);
    SDL_GL_DeleteContext(context);
    SDL_DestroyWindow(window);
    SDL_Quit();
    return 0;
}
