// Debug marks of the 3D scene (see debug_drawing.h).
#include "engine3d/debug_drawing.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <cmath>

#include "engine3d/lumora3d.h"
#include "graphics/gl_extensions.h"
#include "graphics/render_state.h"

namespace tdl {

// Short names for the icosahedron table.
constexpr float IX = ICOSAHEDRON_X;
constexpr float IZ = ICOSAHEDRON_Z;

const float ICOSAHEDRON_VERTICES[12][3] = {
    {-IX, 0, IZ}, {IX, 0, IZ},   {-IX, 0, -IZ}, {IX, 0, -IZ}, {0, IZ, IX},  {0, IZ, -IX},
    {0, -IZ, IX}, {0, -IZ, -IX}, {IZ, IX, 0},   {-IZ, IX, 0}, {IZ, -IX, 0}, {-IZ, -IX, 0},
};

const uint8_t ICOSAHEDRON_FACES[ICOSAHEDRON_FACE_COUNT][3] = {
    {0, 4, 1}, {0, 9, 4},  {9, 5, 4},  {4, 5, 8},  {4, 8, 1},  {8, 10, 1}, {8, 3, 10},
    {5, 3, 8}, {5, 2, 3},  {2, 7, 3},  {7, 10, 3}, {7, 6, 10}, {7, 11, 6}, {11, 0, 6},
    {0, 1, 6}, {6, 1, 10}, {9, 0, 11}, {9, 11, 2}, {9, 2, 5},  {7, 2, 11},
};

const float AXIS_ARROWS[3][8][3] = {
    {{0, 0, 0},
     {1, 0, 0},
     {0.75f, 0.25f, 0},
     {0.75f, -0.25f, 0},
     {1, 0, 0},
     {0.75f, 0, 0.25f},
     {0.75f, 0, -0.25f},
     {1, 0, 0}},
    {{0, 0, 0},
     {0, 1, 0},
     {0, 0.75f, 0.25f},
     {0, 0.75f, -0.25f},
     {0, 1, 0},
     {0.25f, 0.75f, 0},
     {-0.25f, 0.75f, 0},
     {0, 1, 0}},
    {{0, 0, 0},
     {0, 0, 1},
     {0.25f, 0, 0.75f},
     {-0.25f, 0, 0.75f},
     {0, 0, 1},
     {0, 0.25f, 0.75f},
     {0, -0.25f, 0.75f},
     {0, 0, 1}},
};

namespace {

// What a mark changes and gives back: the model-view matrix (pushed here), line width, point
// size, colour material and smoothing as they were, lighting switched off for the mark while
// lights are on and back as it was, and the colour (1, 1, 1, drawAlpha) at the end. With
// whiteFirst the colour comes before colour material goes back, so that the GL material
// takes the white too (a point or a line); else it comes last and the material keeps the
// mark's colour.
class MarkScope {
  public:
    explicit MarkScope(Lumora3D& e, bool whiteFirst = false)
        : e_(e), lightsOn_(e.lightMask != 0), whiteFirst_(whiteFirst) {
        glGetFloatv(GL_LINE_WIDTH, &lineWidth_);
        glGetFloatv(GL_POINT_SIZE, &pointSize_);
        for (int i = 0; i < KEPT_COUNT; ++i)
            kept_[i] = renderStateCache.state[KEPT[i]];
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
        if (lightsOn_) disableCapability(CAP_LIGHTING);
    }
    ~MarkScope() {
        glLineWidth(lineWidth_);
        glPointSize(pointSize_);
        if (whiteFirst_) white();
        // Capabilities the cache did not know end off, as the 3D frame start leaves them.
        for (int i = 0; i < KEPT_COUNT; ++i) {
            if (kept_[i] == 1)
                enableCapability(KEPT[i]);
            else
                disableCapability(KEPT[i]);
        }
        if (lightsOn_) enableCapability(CAP_LIGHTING);
        if (!whiteFirst_) white();
        glPopMatrix();
    }
    MarkScope(const MarkScope&) = delete;
    MarkScope& operator=(const MarkScope&) = delete;

  private:
    void white() {
        setColour2D(1.0f, 1.0f, 1.0f, e_.graphics != nullptr ? e_.graphics->drawAlpha : 1.0f);
    }
    static constexpr int KEPT_COUNT = 3;
    static constexpr int32_t KEPT[KEPT_COUNT] = {CAP_COLOUR_MATERIAL, CAP_LINE_SMOOTH,
                                                 CAP_POINT_SMOOTH};
    Lumora3D& e_;
    const bool lightsOn_;
    const bool whiteFirst_;
    float lineWidth_ = 1.0f;
    float pointSize_ = 1.0f;
    int32_t kept_[KEPT_COUNT] = {};
};

// Point, line, sphere and box draw untextured: no texture on either unit.
void unbindTextures(Lumora3D& e) {
    if (e.graphics != nullptr) bindSpriteTexture(*e.graphics, -1, -1, 0);
}

// GL refuses a width or size of 0 or less (and NaN) with an error; such a mark is 1 pixel.
float pixelSize(float size) {
    return size >= 1.0f ? size : 1.0f;
}

void addScaled(float out[3], const float centre[3], float r, const float v[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = centre[i] + r * v[i];
}

void midpoint(float out[3], const float a[3], const float b[3]) {
    for (int i = 0; i < 3; ++i)
        out[i] = a[i] + b[i];
    const float squared = out[0] * out[0] + out[1] * out[1] + out[2] * out[2];
    if (!(squared > 1e-7f)) return;
    const float length = std::sqrt(squared);
    for (int i = 0; i < 3; ++i)
        out[i] /= length;
}

// Sphere and box: untextured, unblended (left so), colour material on, the width and colour.
void startWire(Lumora3D& e, int32_t colour, int16_t width) {
    unbindTextures(e);
    disableCapability(CAP_BLEND);
    enableCapability(CAP_COLOUR_MATERIAL);
    glLineWidth(pixelSize(width));
    setColourWord(colour, 1.0f);
}

} // namespace

void drawAxes(Lumora3D& e, float x, float y, float z) {
    const MarkScope scope(e);
    glLoadMatrixf(e.camera);
    enableCapability(CAP_LINE_SMOOTH);
    // A two-sprite binding textures unit 1 as well: both go off for the arrows.
    OpenGLLumora* g = e.graphics;
    const bool textured = g != nullptr && g->boundSprite >= 0;
    const bool secondUnit = textured && g->boundSprite2 >= 0 && glExtensions.glActiveTextureARB;
    if (textured) {
        if (secondUnit) setTexturingOnUnit(1, false);
        setTexturingOnUnit(0, false);
    }
    glTranslatef(x, y, z);
    glScalef(AXIS_LENGTH, AXIS_LENGTH, AXIS_LENGTH);
    // A bound vertex buffer would turn the array's address into an offset into it.
    if (glExtensions.glBindBufferARB) glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    disableColourArray();
    disableTexCoordArray();
    static constexpr float AXIS_COLOURS[3][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}};
    for (int axis = 0; axis < 3; ++axis) {
        setColour2D(AXIS_COLOURS[axis][0], AXIS_COLOURS[axis][1], AXIS_COLOURS[axis][2], 1.0f);
        useVertexArray(3, GL_FLOAT, 0, AXIS_ARROWS[axis]);
        glDrawArrays(GL_LINE_STRIP, 0, 8);
    }
    disableClientArrays();
    if (textured) {
        if (secondUnit) setTexturingOnUnit(1, true);
        setTexturingOnUnit(0, true);
        selectTextureUnit(0);
    }
}

void draw3DPoint(Lumora3D& e, const float position[3], int32_t colour, float size) {
    const MarkScope scope(e, true);
    enableCapability(CAP_COLOUR_MATERIAL);
    setColourWord(colour, 1.0f);
    enableCapability(CAP_POINT_SMOOTH);
    unbindTextures(e);
    glPointSize(pixelSize(size));
    glBegin(GL_POINTS);
    glVertex3fv(position);
    glEnd();
}

void draw3DLine(Lumora3D& e, const float a[3], const float b[3], int32_t colour, float width) {
    const MarkScope scope(e, true);
    enableCapability(CAP_COLOUR_MATERIAL);
    setColourWord(colour, 1.0f);
    unbindTextures(e);
    glLineWidth(pixelSize(width));
    enableCapability(CAP_LINE_SMOOTH);
    glBegin(GL_LINES);
    glVertex3fv(a);
    glVertex3fv(b);
    glEnd();
}

void drawWireSphere(Lumora3D& e, const float centre[3], float radius, int32_t colour,
                    int16_t width) {
    const MarkScope scope(e);
    startWire(e, colour, width);
    for (const auto& face : ICOSAHEDRON_FACES)
        drawSphereFaceWire(centre, radius, ICOSAHEDRON_VERTICES[face[0]],
                           ICOSAHEDRON_VERTICES[face[1]], ICOSAHEDRON_VERTICES[face[2]], 1);
}

void drawSphereFaceWire(const float centre[3], float radius, const float a[3], const float b[3],
                        const float c[3], int32_t depth) {
    if (depth > 0) {
        float ab[3], bc[3], ca[3];
        midpoint(ab, a, b);
        midpoint(bc, b, c);
        midpoint(ca, c, a);
        drawSphereFaceWire(centre, radius, a, ab, ca, depth - 1);
        drawSphereFaceWire(centre, radius, b, bc, ab, depth - 1);
        drawSphereFaceWire(centre, radius, c, ca, bc, depth - 1);
        drawSphereFaceWire(centre, radius, ab, bc, ca, depth - 1);
        return;
    }
    float p[3];
    glBegin(GL_LINE_LOOP);
    addScaled(p, centre, radius, a);
    glVertex3fv(p);
    addScaled(p, centre, radius, b);
    glVertex3fv(p);
    addScaled(p, centre, radius, c);
    glVertex3fv(p);
    glEnd();
}

void drawWireBox(Lumora3D& e, const float centre[3], const float a[3], const float b[3],
                 const float c[3], int32_t colour, int16_t width) {
    const MarkScope scope(e);
    startWire(e, colour, width);
    // A running corner P, starting at centre - a - b - c; each step is an edge from P along
    // +-2 times a half-axis, and P moves along the box so the 12 edges are each drawn once.
    float p[3];
    for (int i = 0; i < 3; ++i)
        p[i] = centre[i] - a[i] - b[i] - c[i];
    const auto edge = [&p](const float v[3], float sign) {
        glVertex3fv(p);
        glVertex3f(p[0] + sign * 2 * v[0], p[1] + sign * 2 * v[1], p[2] + sign * 2 * v[2]);
    };
    const auto move = [&p](const float v[3], float sign) {
        for (int i = 0; i < 3; ++i)
            p[i] += sign * 2 * v[i];
    };
    glBegin(GL_LINES);
    edge(a, 1), edge(b, 1), edge(c, 1);
    move(a, 1);
    edge(b, 1), edge(c, 1);
    move(b, 1);
    edge(a, -1), edge(c, 1);
    move(c, 1);
    edge(a, -1), edge(b, -1);
    move(a, -1);
    edge(b, -1), edge(c, -1);
    move(b, -1);
    edge(a, 1);
    glEnd();
}

} // namespace tdl
