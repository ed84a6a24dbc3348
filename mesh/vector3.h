// Vec3: the three-f32 point or vector shared by the mesh records, the geometry tests and the
// 3D engine. Its layout (x, y, z at 0, 4, 8) is what GL reads inside a vertex record.
#pragma once

namespace tdl {

struct Vec3 {
    float x = 0, y = 0, z = 0;
};
static_assert(sizeof(Vec3) == 12, "a Vec3 is three packed f32");

} // namespace tdl
