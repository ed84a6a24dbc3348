// Debug marks drawn into the current 3D scene: coordinate axes, a point, a line, a wire
// sphere (an icosahedron subdivided once) and a wire box. Each restores the matrices, line
// width, point size, smoothing, colour material and lighting it found, and leaves the colour
// at (1, 1, 1, drawAlpha). Colours are 0xBBGGRR words drawn with alpha 1. Main thread only.
#pragma once

#include <cstdint>

namespace tdl {

class Lumora3D;

inline constexpr float AXIS_LENGTH = 20.0f;
inline constexpr float ICOSAHEDRON_X = 0.525731f;
inline constexpr float ICOSAHEDRON_Z = 0.850651f;
inline constexpr int ICOSAHEDRON_FACE_COUNT = 20;

// The three axis arrows, AXIS_LENGTH long, at the world point (x, y, z): drawn under the
// camera's view matrix alone, whatever object transform is current. Texturing is off for
// them on both units and back as it was afterwards.
void drawAxes(Lumora3D& e, float x, float y, float z);
// One smoothed point of a size in pixels; leaves texturing off.
void draw3DPoint(Lumora3D& e, const float position[3], int32_t colour, float size);
// One smoothed line from a to b of a width in pixels; leaves texturing off.
void draw3DLine(Lumora3D& e, const float a[3], const float b[3], int32_t colour, float width);
// 80 line loops on a sphere around the centre; leaves texturing and blending off.
void drawWireSphere(Lumora3D& e, const float centre[3], float radius, int32_t colour,
                    int16_t width);
// The 12 edges of the box centre +- a +- b +- c (half-axis vectors); leaves texturing and
// blending off.
void drawWireBox(Lumora3D& e, const float centre[3], const float a[3], const float b[3],
                 const float c[3], int32_t colour, int16_t width);
// One face of the wire sphere through the unit corners a, b, c: split into four by the
// normalised edge midpoints while depth > 0, a line loop at depth 0.
void drawSphereFaceWire(const float centre[3], float radius, const float a[3], const float b[3],
                        const float c[3], int32_t depth);

// The unit icosahedron of the wire sphere and its faces in drawing order.
extern const float ICOSAHEDRON_VERTICES[12][3];
extern const uint8_t ICOSAHEDRON_FACES[ICOSAHEDRON_FACE_COUNT][3];
// The axis arrows in unit space: X, Y and Z line strips of 8 points each.
extern const float AXIS_ARROWS[3][8][3];

} // namespace tdl
