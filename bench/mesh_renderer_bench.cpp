// Mesh renderer throughput: triangles per second of drawObject on a 10k- and a 100k-triangle
// grid mesh (plain draw of frame 0 from its static buffer, plain draw of frame 1 streamed,
// the general draw blending two frames, frame 0 from client arrays without buffer objects,
// and frame 0 with a texture offset, refilled and streamed), beside the bare path in the same run:
// a position-only static buffer drawn with one glDrawArrays. A scene of 100 cubes of 12 triangles
// each, placed and turned through the game's commands (frame start, camera, translation, rotation,
// object draw), beside its bare peer: one static buffer of the cube drawn 100 times under
// glTranslatef and glRotatef. The bare rows run first; each engine row prints `x_bare`, its time
// per frame over its peer's. Every iteration ends with glFinish. Also the shadow volume's build and
// draw per frame at 10k faces, and buildEdgeLinks at 1k, 10k and 100k faces. Runs on SDL's
// offscreen driver unless SDL_VIDEODRIVER says otherwise.
#include "engine3d/commands3d.h"
#include "engine3d/engine3d_globals.h"
#include "engine3d/lumora3d.h"
#include "engine3d/mesh_renderer.h"
#include "engine3d/stencil_shadows.h"
#include "engine3d/transform_stack.h"
#include "graphics/display_window.h"
#include "graphics/gl_extensions.h"
#include "graphics/graphics_object.h"
#include "graphics/render_state.h"
#include "mesh/mesh_normals.h"
#include "mesh/triangle_lists.h"
#include "platform/gl.h"
#include "platform/window.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <cstdlib>
#include <map>
#include <memory>
#include <vector>

namespace {

struct BenchDisplay {
    tdl::WindowHandle window = nullptr;
    tdl::GlContextHandle context = nullptr;
    std::unique_ptr<tdl::OpenGLLumora> g;
    std::unique_ptr<tdl::Lumora3D> e;
};

BenchDisplay& display() {
    static BenchDisplay d = [] {
        BenchDisplay b;
        setenv("SDL_VIDEODRIVER", "offscreen", 0);
        tdl::PixelFormatRequest format;
        b.window = tdl::createWindow("mesh bench", 640, 480, format);
        if (b.window != nullptr) b.context = tdl::createGlContext(b.window);
        if (b.context == nullptr) return b;
        tdl::fetchExtensionEntryPoints(reinterpret_cast<const char*>(glGetString(GL_EXTENSIONS)));
        b.g = std::make_unique<tdl::OpenGLLumora>();
        b.g->windowWidth = 640;
        b.g->windowHeight = 480;
        tdl::resetRenderState(*b.g);
        GLint stencil = 0;
        glGetIntegerv(GL_STENCIL_BITS, &stencil);
        b.g->stencilBits = stencil;
        b.e = std::make_unique<tdl::Lumora3D>();
        if (!tdl::constructLumora3D(*b.e, *b.g)) b.e.reset();
        tdl::setShadowPassHook = tdl::applyShadowPass;
        tdl::graphicsEngine = b.g.get();
        tdl::engine3D = b.e.get();
        glViewport(0, 0, 640, 480);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glOrtho(-1, 1, -1, 1, -100, 100);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        return b;
    }();
    return d;
}

// The corners of a side x side grid of squares, two triangles each, over -1..1 (a wavy
// height field), clockwise from +z.
std::vector<tdl::Vec3> gridCorners(int side, float phase) {
    std::vector<tdl::Vec3> out;
    auto at = [&](int i, int j) {
        const float x = -1.0f + 2.0f * i / side, y = -1.0f + 2.0f * j / side;
        return tdl::Vec3{x, y, 0.1f * std::sin(5 * x + phase) * std::cos(5 * y)};
    };
    for (int i = 0; i < side; ++i)
        for (int j = 0; j < side; ++j)
            for (const tdl::Vec3& p : {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j),
                                       at(i + 1, j + 1), at(i + 1, j)})
                out.push_back(p);
    return out;
}

// The grid rows' state, the same for the engine and the bare path: the 2D defaults (blending
// on), then the depth test on, an orthographic view of the grid and no object transform.
void gridState(BenchDisplay& d) {
    tdl::resetRenderState(*d.g);
    tdl::enableCapability(tdl::CAP_DEPTH_TEST);
    tdl::setDepthFunction(GL_LESS);
    glViewport(0, 0, 640, 480);
    glMatrixMode(GL_PROJECTION);
    glLoadIdentity();
    glOrtho(-1, 1, -1, 1, -100, 100);
    glMatrixMode(GL_MODELVIEW);
    glLoadIdentity();
    d.e->currentLevel = 0;
    d.e->levels[0] = tdl::TransformLevel{};
}

// Seconds per frame of each bare row, by the row's key; the engine row of the same key divides
// its own by it.
std::map<int64_t, double>& bareSeconds() {
    static std::map<int64_t, double> seconds;
    return seconds;
}

// Times the loop on the wall clock (the counters of the library are not visible inside it).
class FrameTimer {
  public:
    explicit FrameTimer(benchmark::State& state) : state_(state) {}
    void start() { started_ = std::chrono::steady_clock::now(); }
    // Seconds per iteration since start().
    double stop() const {
        const std::chrono::duration<double> d = std::chrono::steady_clock::now() - started_;
        return state_.iterations() > 0 ? d.count() / static_cast<double>(state_.iterations()) : 0;
    }

  private:
    benchmark::State& state_;
    std::chrono::steady_clock::time_point started_;
};

void recordBare(benchmark::State& state, int64_t key, double seconds) {
    bareSeconds()[key] = seconds;
    state.counters["frames_per_second"] = seconds > 0 ? 1.0 / seconds : 0;
}

void reportAgainstBare(benchmark::State& state, int64_t key, double seconds) {
    state.counters["frames_per_second"] = seconds > 0 ? 1.0 / seconds : 0;
    const auto bare = bareSeconds().find(key);
    if (bare != bareSeconds().end() && bare->second > 0)
        state.counters["x_bare"] = seconds / bare->second;
}

int sideFor(int64_t triangles) {
    return static_cast<int>(std::ceil(std::sqrt(static_cast<double>(triangles) / 2.0)));
}

// A static buffer of `corners`, bound as the vertex array the bare peers draw from.
GLuint bindStaticCorners(const std::vector<tdl::Vec3>& corners) {
    const auto& x = tdl::glExtensions;
    GLuint buffer = 0;
    x.glGenBuffersARB(1, &buffer);
    x.glBindBufferARB(GL_ARRAY_BUFFER_ARB, buffer);
    x.glBufferDataARB(GL_ARRAY_BUFFER_ARB,
                      static_cast<GLsizeiptrARB>(corners.size() * sizeof(tdl::Vec3)),
                      corners.data(), GL_STATIC_DRAW_ARB);
    glEnableClientState(GL_VERTEX_ARRAY);
    glVertexPointer(3, GL_FLOAT, sizeof(tdl::Vec3), nullptr);
    return buffer;
}

// Appends a frame of white nodes at `corners` (three a triangle) to surface `s`.
void addWhiteFrame(tdl::MeshObjectX& s, const std::vector<tdl::Vec3>& corners, float radius) {
    tdl::reserveMeshFrameArray(s.frames, s.frames.count + 1);
    tdl::MeshFrame& frame = s.frames[s.frames.count++];
    for (const tdl::Vec3& p : corners) {
        tdl::MeshVertex v;
        v.position = p;
        tdl::setVertexColour(v, 0xFFFFFF);
        frame.nodes.push(v);
    }
    frame.radius = radius;
}

// Builds the palette and triangle lists of a slot's one surface and marks the slot used.
void finishSlot(tdl::ObjectSlot& slot) {
    tdl::rebuildMeshPalette(slot.surfaces[0]);
    tdl::buildTriangles(slot.surfaces[0]);
    slot.used = 1;
}

// An object slot holding a grid mesh of about `triangles` triangles with two frames, made
// on first use.
int32_t gridSlot(tdl::Lumora3D& e, int64_t triangles) {
    static std::map<int64_t, int32_t> made;
    const auto found = made.find(triangles);
    if (found != made.end()) return found->second;
    const int32_t number = 1 + static_cast<int32_t>(made.size());
    made[triangles] = number;
    tdl::ObjectSlot& slot = e.slots[static_cast<uint32_t>(number)];
    tdl::resizeMeshArray(slot.surfaces, 1);
    tdl::MeshObjectX& s = slot.surfaces[0];
    for (float phase : {0.0f, 1.0f})
        addWhiteFrame(s, gridCorners(sideFor(triangles), phase), 2);
    finishSlot(slot);
    return number;
}

// TEXTURE_OFFSET: frame 0 with a texture offset, refilled and streamed on every draw.
enum Path { STATIC_FRAME0, STREAM_FRAME1, GENERAL, CLIENT_ARRAYS, TEXTURE_OFFSET };

void drawObjectPath(benchmark::State& state) {
    BenchDisplay& d = display();
    if (d.e == nullptr || !tdl::glExtensions.glBindBufferARB) {
        state.SkipWithError("no GL context with buffer objects");
        return;
    }
    const int32_t slot = gridSlot(*d.e, state.range(0));
    gridState(d);
    const auto path = static_cast<Path>(state.range(1));
    const auto bind = tdl::glExtensions.glBindBufferARB;
    if (path == CLIENT_ARRAYS) tdl::glExtensions.glBindBufferARB = nullptr;
    const int32_t frame = path == STREAM_FRAME1 || path == GENERAL ? 1 : 0;
    const float blend = path == GENERAL ? 0.5f : 0.0f;
    if (path == TEXTURE_OFFSET) tdl::setTextureOffset(*d.e, 0.25f, 0);
    FrameTimer timer(state);
    timer.start();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        tdl::drawObject(*d.e, slot, 0, frame, blend, false);
        glFinish();
    }
    reportAgainstBare(state, state.range(0), timer.stop());
    tdl::setTextureOffset(*d.e, 0, 0);
    tdl::glExtensions.glBindBufferARB = bind;
    const double triangles =
        d.e->slots[static_cast<uint32_t>(slot)].surfaces[0].drawVertices.count / 3.0;
    state.counters["triangles_per_second"] = benchmark::Counter(
        static_cast<double>(state.iterations()) * triangles, benchmark::Counter::kIsRate);
}

// The bare path: the same corners as positions only in a static buffer, one glDrawArrays.
void bareDrawArrays(benchmark::State& state) {
    BenchDisplay& d = display();
    if (d.e == nullptr || !tdl::glExtensions.glBindBufferARB) {
        state.SkipWithError("no GL context with buffer objects");
        return;
    }
    const std::vector<tdl::Vec3> corners = gridCorners(sideFor(state.range(0)), 0);
    gridState(d);
    const auto& x = tdl::glExtensions;
    const GLuint buffer = bindStaticCorners(corners);
    glColor4f(1, 1, 1, 1);
    FrameTimer timer(state);
    timer.start();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
        glFinish();
    }
    recordBare(state, state.range(0), timer.stop());
    glDisableClientState(GL_VERTEX_ARRAY);
    x.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    x.glDeleteBuffersARB(1, &buffer);
    tdl::invalidateRenderStateCache();
    state.counters["triangles_per_second"] =
        benchmark::Counter(static_cast<double>(state.iterations()) * (corners.size() / 3.0),
                           benchmark::Counter::kIsRate);
}

// The cube scene: 100 cubes of half size 0.5 on a 10 x 10 grid two units apart, seen from 30
// units away, each turned about its own axis by an angle that moves every frame.
constexpr int CUBE_COUNT = 100;
constexpr int64_t CUBE_SCENE_KEY = -CUBE_COUNT; // its row key beside the triangle counts
constexpr float CUBE_FOV = 45.0f, CUBE_NEAR = 1.0f, CUBE_FAR = 100.0f;

std::vector<tdl::Vec3> cubeCorners() {
    std::vector<tdl::Vec3> out;
    const tdl::Vec3 axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& a : axes) {
        const tdl::Vec3 &n = a[0], &u = a[1], &v = a[2];
        auto at = [&](float su, float sv) {
            return tdl::Vec3{0.5f * (n.x + su * u.x + sv * v.x), 0.5f * (n.y + su * u.y + sv * v.y),
                             0.5f * (n.z + su * u.z + sv * v.z)};
        };
        for (const tdl::Vec3& p :
             {at(-1, -1), at(-1, 1), at(1, 1), at(-1, -1), at(1, 1), at(1, -1)})
            out.push_back(p);
    }
    return out;
}

int32_t cubeSlot(tdl::Lumora3D& e) {
    static int32_t made = -1;
    if (made >= 0) return made;
    made = 4000;
    tdl::ObjectSlot& slot = e.slots[static_cast<uint32_t>(made)];
    tdl::resizeMeshArray(slot.surfaces, 1);
    tdl::MeshObjectX& s = slot.surfaces[0];
    addWhiteFrame(s, cubeCorners(), 0.87f);
    finishSlot(slot);
    return made;
}

float cubeX(int i) {
    return static_cast<float>(i % 10) * 2.0f - 9.0f;
}
float cubeY(int i) {
    return static_cast<float>(i / 10) * 2.0f - 9.0f;
}

void cubeSceneCommands(benchmark::State& state) {
    BenchDisplay& d = display();
    if (d.e == nullptr || !tdl::glExtensions.glBindBufferARB) {
        state.SkipWithError("no GL context with buffer objects");
        return;
    }
    const int32_t slot = cubeSlot(*d.e);
    float turn = 0;
    FrameTimer timer(state);
    timer.start();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT);
        tdl::start3DCommand(CUBE_NEAR, CUBE_FAR, CUBE_FOV);
        tdl::setCameraCommand(0, 0, 30, 0, 0, 0);
        for (int i = 0; i < CUBE_COUNT; ++i) {
            tdl::setTranslationCommand(cubeX(i), cubeY(i), 0);
            tdl::addRotationCommand(turn + static_cast<float>(i), 1, 1, 0);
            tdl::drawObjectFrameCommand(slot, 0);
        }
        tdl::end3DCommand();
        glFinish();
        turn += 1.0f;
    }
    reportAgainstBare(state, CUBE_SCENE_KEY, timer.stop());
    state.counters["triangles"] = CUBE_COUNT * 12;
}

// The bare cube scene: the same projection, view and placements by GL's own matrix calls,
// the cube's positions in one static buffer drawn per cube.
void bareCubeScene(benchmark::State& state) {
    BenchDisplay& d = display();
    if (d.e == nullptr || !tdl::glExtensions.glBindBufferARB) {
        state.SkipWithError("no GL context with buffer objects");
        return;
    }
    const std::vector<tdl::Vec3> corners = cubeCorners();
    const auto& x = tdl::glExtensions;
    const GLuint buffer = bindStaticCorners(corners);
    glViewport(0, 0, 640, 480);
    // As the engine draws after a frame's 2D state: blending on.
    glEnable(GL_DEPTH_TEST);
    glDepthFunc(GL_LESS);
    glEnable(GL_BLEND);
    glBlendFunc(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    glColor4f(1, 1, 1, 1);
    const double ymax = CUBE_NEAR * std::tan(CUBE_FOV * 3.14159265358979 / 360.0);
    float turn = 0;
    FrameTimer timer(state);
    timer.start();
    for (auto _ : state) {
        glClear(GL_COLOR_BUFFER_BIT | GL_DEPTH_BUFFER_BIT);
        glMatrixMode(GL_PROJECTION);
        glLoadIdentity();
        glFrustum(-ymax * 640 / 480, ymax * 640 / 480, -ymax, ymax, CUBE_NEAR, CUBE_FAR);
        glMatrixMode(GL_MODELVIEW);
        glLoadIdentity();
        glTranslatef(0, 0, -30);
        for (int i = 0; i < CUBE_COUNT; ++i) {
            glPushMatrix();
            glTranslatef(cubeX(i), cubeY(i), 0);
            glRotatef(turn + static_cast<float>(i), 1, 1, 0);
            glDrawArrays(GL_TRIANGLES, 0, static_cast<GLsizei>(corners.size()));
            glPopMatrix();
        }
        glFinish();
        turn += 1.0f;
    }
    recordBare(state, CUBE_SCENE_KEY, timer.stop());
    glDisableClientState(GL_VERTEX_ARRAY);
    x.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    x.glDeleteBuffersARB(1, &buffer);
    tdl::resetRenderState(*d.g);
    state.counters["triangles"] = CUBE_COUNT * 12;
}

// One frame of the shadow pass with the grid as caster: open, lit faces and volume, close.
void shadowFrame(benchmark::State& state) {
    BenchDisplay& d = display();
    if (d.e == nullptr || d.g->stencilBits <= 0) {
        state.SkipWithError("no GL context with a stencil buffer");
        return;
    }
    const int32_t slot = gridSlot(*d.e, state.range(0));
    tdl::Lumora3D& e = *d.e;
    e.effectOn = 1;
    e.effectKind = 3;
    e.effectLight[0] = 3, e.effectLight[1] = 2, e.effectLight[2] = 6;
    tdl::setShadowPass(e, 1); // first draw: normals and edge links, outside the timing
    tdl::drawObject(e, slot, 0, 0, 0, false);
    tdl::setShadowPass(e, 0);
    for (auto _ : state) {
        tdl::setShadowPass(e, 1);
        tdl::drawObject(e, slot, 0, 0, 0, false);
        tdl::setShadowPass(e, 0);
        glFinish();
    }
    e.effectOn = 0;
}

void buildEdgeLinksAt(benchmark::State& state) {
    tdl::MeshObjectX s;
    tdl::reserveMeshFrameArray(s.frames, 1);
    s.frames.count = 1;
    for (const tdl::Vec3& p : gridCorners(sideFor(state.range(0)), 0)) {
        tdl::MeshVertex v;
        v.position = p;
        s.frames[0].triangleVertices.push(v);
    }
    for (auto _ : state) {
        s.edges.count = 0;
        tdl::buildEdgeLinks(s);
        benchmark::DoNotOptimize(s.edges.data);
    }
    state.counters["faces"] = static_cast<double>(s.frames[0].triangleVertices.count / 3);
}

} // namespace

// The bare rows first: the engine rows divide by their times.
BENCHMARK(bareDrawArrays)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgName("triangles")
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(bareCubeScene)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(drawObjectPath)
    ->ArgsProduct({{10000, 100000},
                   {STATIC_FRAME0, STREAM_FRAME1, GENERAL, CLIENT_ARRAYS, TEXTURE_OFFSET}})
    ->ArgNames({"triangles", "path"})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();
BENCHMARK(cubeSceneCommands)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(shadowFrame)->Arg(10000)->ArgName("faces")->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(buildEdgeLinksAt)
    ->Arg(1000)
    ->Arg(10000)
    ->Arg(100000)
    ->ArgName("faces")
    ->Unit(benchmark::kMillisecond);

BENCHMARK_MAIN();
