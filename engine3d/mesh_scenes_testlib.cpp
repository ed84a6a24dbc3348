// Test surfaces and picture read-back (see mesh_scenes_testlib.h).
#include "engine3d/mesh_scenes_testlib.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include "engine3d/engine3d_fixture_testlib.h"
#include "mesh/mesh_normals.h"
#include "mesh/triangle_lists.h"

namespace tdl::testing {

void addCornerFrame(MeshObjectX& surface, const std::vector<Vec3>& corners, uint32_t colour,
                    float radius) {
    ASSERT_TRUE(reserveMeshFrameArray(surface.frames, surface.frames.count + 1));
    MeshFrame& frame = surface.frames[surface.frames.count++];
    for (const Vec3& p : corners) {
        MeshVertex v;
        v.position = p;
        // Texture coordinates from the position, so that textures span the pixel view.
        v.u = (p.x + 1.0f) * 0.5f;
        v.v = (p.y + 1.0f) * 0.5f;
        setVertexColour(v, colour);
        ASSERT_TRUE(frame.nodes.push(v));
    }
    frame.radius = radius;
    rebuildMeshPalette(surface);
    buildTriangles(surface);
}

std::vector<Vec3> cubeCorners(float h, Vec3 centre) {
    std::vector<Vec3> out;
    // Each face by its outward axis n and two axes u, v with u x v = n.
    const Vec3 axes[6][3] = {
        {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}}, {{-1, 0, 0}, {0, 0, 1}, {0, 1, 0}},
        {{0, 1, 0}, {0, 0, 1}, {1, 0, 0}}, {{0, -1, 0}, {1, 0, 0}, {0, 0, 1}},
        {{0, 0, 1}, {1, 0, 0}, {0, 1, 0}}, {{0, 0, -1}, {0, 1, 0}, {1, 0, 0}},
    };
    for (const auto& a : axes) {
        const Vec3 &n = a[0], &u = a[1], &v = a[2];
        auto at = [&](float su, float sv) {
            return Vec3{centre.x + h * (n.x + su * u.x + sv * v.x),
                        centre.y + h * (n.y + su * u.y + sv * v.y),
                        centre.z + h * (n.z + su * u.z + sv * v.z)};
        };
        // Clockwise seen from outside: against the u-then-v turn.
        for (const Vec3& p : {at(-1, -1), at(-1, 1), at(1, 1), at(-1, -1), at(1, 1), at(1, -1)})
            out.push_back(p);
    }
    return out;
}

std::vector<Vec3> rectangleCorners(float x0, float y0, float x1, float y1, float z) {
    return {{x0, y0, z}, {x0, y1, z}, {x1, y1, z}, {x0, y0, z}, {x1, y1, z}, {x1, y0, z}};
}

std::vector<uint8_t> readPixelView() {
    std::vector<uint8_t> out(size_t{PIXEL_VIEW_SIZE} * PIXEL_VIEW_SIZE * 4);
    glPixelStorei(GL_PACK_ALIGNMENT, 1);
    glReadPixels(0, 0, PIXEL_VIEW_SIZE, PIXEL_VIEW_SIZE, GL_RGBA, GL_UNSIGNED_BYTE, out.data());
    return out;
}

} // namespace tdl::testing
