// Collision tests per second against a wavy 10k-triangle grid under a rigid transform: rays
// that hit it and rays that pass it by, each with the bounding-sphere rejection and with the
// scan of every triangle (its peer, in the same run: rounds alternate between the two, and
// "speedup" is the median time of the full scan over that of the rejecting one, after a check
// that both give the same distance and face for every ray); and sphere and box tests that hit
// the grid, fall inside its bounds and miss, or lie outside its bounds. No GL is needed.
//   --rounds=N  interleaved rounds of the ray comparison (default 5); other flags go to
//   Google Benchmark.
#include <benchmark/benchmark.h>

#include "engine3d/collision.h"
#include "engine3d/lumora3d.h"
#include "engine3d/transform_stack.h"
#include "mesh/surface_ops.h"
#include "mesh/triangle_lists.h"

#include <algorithm>
#include <bit>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <vector>

#include "bench_children.h"

namespace {

constexpr int GRID_SIDE = 71; // 71 * 71 * 2 = 10082 triangles
constexpr int QUERY_COUNT = 512;
int rounds = 5;

struct Scene {
    tdl::Lumora3D e;
    tdl::MeshObjectX surface;
};

// A wavy height field over -1..1 in x and y, as one triangle list with its bounds, placed
// with a translation and two rotations.
Scene& scene() {
    static Scene* made = [] {
        auto* s = new Scene;
        tdl::reserveMeshFrameArray(s->surface.frames, 1);
        s->surface.frames.count = 1;
        tdl::MeshFrame& frame = s->surface.frames[0];
        const auto at = [](int i, int j) {
            const float x = -1.0f + 2.0f * i / GRID_SIDE, y = -1.0f + 2.0f * j / GRID_SIDE;
            return tdl::Vec3{x, y, 0.1f * std::sin(5 * x) * std::cos(5 * y)};
        };
        for (int i = 0; i < GRID_SIDE; ++i)
            for (int j = 0; j < GRID_SIDE; ++j)
                for (const tdl::Vec3& p : {at(i, j), at(i, j + 1), at(i + 1, j + 1), at(i, j),
                                           at(i + 1, j + 1), at(i + 1, j)}) {
                    tdl::MeshVertex v;
                    v.position = p;
                    tdl::setVertexColour(v, 0xFFFFFF);
                    frame.nodes.push(v);
                }
        tdl::buildTriangles(s->surface);
        tdl::computeFrameBounds(s->surface);
        tdl::setTranslationCommand(s->e, 4, -2, 7);
        tdl::addRotationCommand(s->e, 30, 0, 1, 0);
        tdl::addRotationCommand(s->e, -60, 1, 0, 0);
        return s;
    }();
    return *made;
}

// Object space to world space with the scene's transform.
tdl::Vec3 toWorld(Scene& s, tdl::Vec3 p) {
    tdl::updateCurrentTransform(s.e);
    const float* m = s.e.levels[s.e.currentLevel].result;
    return {m[0] * p.x + m[4] * p.y + m[8] * p.z + m[12],
            m[1] * p.x + m[5] * p.y + m[9] * p.z + m[13],
            m[2] * p.x + m[6] * p.y + m[10] * p.z + m[14]};
}

struct Query {
    tdl::Vec3 origin, direction; // of a ray (world)
    tdl::Vec3 centre;            // of a sphere or box (world)
};

enum Kind { HITS, MISSES, INSIDE_BOUNDS_MISSES };

// Hits: rays from above the grid at one of its points, spheres and boxes centred on it.
// Misses: rays whose line passes 2 to 6 radii from the grid's centre, volumes outside the
// bounds. Inside-bounds misses: volumes within the bounds, clear of the surface.
std::vector<Query> queries(Kind kind) {
    Scene& s = scene();
    std::mt19937 random(kind + 1);
    const auto uniform = [&](float lo, float hi) {
        return std::uniform_real_distribution<float>(lo, hi)(random);
    };
    const float radius = s.surface.frames[0].radius;
    std::vector<Query> out;
    for (int i = 0; i < QUERY_COUNT; ++i) {
        const float x = uniform(-0.9f, 0.9f), y = uniform(-0.9f, 0.9f);
        const tdl::Vec3 onGrid{x, y, 0.1f * std::sin(5 * x) * std::cos(5 * y)};
        tdl::Vec3 from, to, centre;
        if (kind == HITS) {
            from = {uniform(-1, 1), uniform(-1, 1), 3};
            to = centre = onGrid;
        } else if (kind == MISSES) {
            const float side = uniform(2, 6) * radius;
            from = centre = {side, uniform(-5, 5), uniform(-5, 5)};
            to = {side, uniform(-5, 5), uniform(-5, 5)};
        } else {
            from = centre = {x, y, uniform(0.4f, 0.8f)};
            to = {x, y, 3};
        }
        const tdl::Vec3 a = toWorld(s, from), b = toWorld(s, to);
        out.push_back({a, {b.x - a.x, b.y - a.y, b.z - a.z}, toWorld(s, centre)});
    }
    return out;
}

using RayTest = float (*)(tdl::Lumora3D&, const tdl::MeshObjectX&, int32_t, float, float, float,
                          float, float, float);

// Seconds for one pass over the rays, and a checksum of distance bits and faces.
double timeRays(const std::vector<Query>& rays, RayTest test, uint64_t& checksum) {
    Scene& s = scene();
    checksum = 0;
    const auto start = std::chrono::steady_clock::now();
    for (const Query& q : rays) {
        const float h = test(s.e, s.surface, 0, q.origin.x, q.origin.y, q.origin.z, q.direction.x,
                             q.direction.y, q.direction.z);
        checksum = checksum * 31 + std::bit_cast<uint32_t>(h) + 7 * (tdl::lastCollisionVertex + 1);
    }
    return std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
}

// Rays per second with the rejection and with the full scan, from interleaved rounds; the
// speed-up of the rejection as a ratio.
void raysAgainstGrid(benchmark::State& state, Kind kind) {
    const std::vector<Query> rays = queries(kind);
    std::vector<double> rejecting, scanning;
    int hits = 0;
    for (auto _ : state) {
        for (int r = 0; r < rounds; ++r) {
            uint64_t a = 0, b = 0;
            rejecting.push_back(timeRays(rays, tdl::collideMeshRay, a));
            scanning.push_back(timeRays(rays, tdl::collideMeshRayEveryTriangle, b));
            if (a != b) {
                state.SkipWithError("the rejection changed a result");
                return;
            }
        }
    }
    for (const Query& q : rays)
        hits += tdl::collideMeshRay(scene().e, scene().surface, 0, q.origin.x, q.origin.y,
                                    q.origin.z, q.direction.x, q.direction.y, q.direction.z) != 0;
    const double withRejection = bench::median(rejecting), everyTriangle = bench::median(scanning);
    state.counters["rays_per_second"] = rays.size() / withRejection;
    state.counters["every_triangle_rays_per_second"] = rays.size() / everyTriangle;
    state.counters["speedup"] = everyTriangle / withRejection;
    state.counters["hit_fraction"] = static_cast<double>(hits) / rays.size();
}

// Volume tests per second of one kind, `hit` telling whether a volume at the centre touches.
template <typename VolumeTest>
void volumesAgainstGrid(benchmark::State& state, Kind kind, const VolumeTest& hit) {
    const std::vector<Query> volumes = queries(kind);
    int hits = 0;
    for (auto _ : state) {
        hits = 0;
        for (const Query& q : volumes)
            hits += hit(q.centre);
    }
    state.SetItemsProcessed(state.iterations() * static_cast<int64_t>(volumes.size()));
    state.counters["hit_fraction"] = static_cast<double>(hits) / volumes.size();
}

// Spheres of radius 0.05 and cubes of half size 0.05.
void spheresAgainstGrid(benchmark::State& state, Kind kind) {
    Scene& s = scene();
    volumesAgainstGrid(state, kind, [&s](const tdl::Vec3& c) {
        return tdl::collideMeshSphere(s.e, s.surface, 0, 0.05f, c.x, c.y, c.z);
    });
}

void boxesAgainstGrid(benchmark::State& state, Kind kind) {
    Scene& s = scene();
    volumesAgainstGrid(state, kind, [&s](const tdl::Vec3& c) {
        return tdl::collideMeshBox(s.e, s.surface, 0, c, {0.05f, 0, 0}, {0, 0.05f, 0},
                                   {0, 0, 0.05f});
    });
}

} // namespace

BENCHMARK_CAPTURE(raysAgainstGrid, hits, HITS)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(raysAgainstGrid, misses, MISSES)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK_CAPTURE(spheresAgainstGrid, hits, HITS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(spheresAgainstGrid, misses_inside_bounds, INSIDE_BOUNDS_MISSES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(spheresAgainstGrid, misses_outside_bounds, MISSES)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(boxesAgainstGrid, hits, HITS)->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(boxesAgainstGrid, misses_inside_bounds, INSIDE_BOUNDS_MISSES)
    ->Unit(benchmark::kMicrosecond);
BENCHMARK_CAPTURE(boxesAgainstGrid, misses_outside_bounds, MISSES)->Unit(benchmark::kMicrosecond);

int main(int argc, char** argv) {
    std::vector<char*> rest;
    for (int i = 0; i < argc; ++i) {
        if (std::strncmp(argv[i], "--rounds=", 9) == 0)
            rounds = std::max(1, std::atoi(argv[i] + 9));
        else
            rest.push_back(argv[i]);
    }
    int n = static_cast<int>(rest.size());
    benchmark::Initialize(&n, rest.data());
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
