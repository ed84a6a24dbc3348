// Lights, lighting effects, fog, culling and depth test of the 3D scene (see scene_state.h).
#include "engine3d/scene_state.h"

#include <GL/gl.h>

#include <cmath>

#include "engine3d/debug_drawing.h"
#include "engine3d/lumora3d.h"
#include "graphics/render_state.h"
#include "mesh/vector3.h"

namespace tdl {

namespace {

// |cutoff| below this switches an effect off.
constexpr float EFFECT_CUTOFF_LIMIT = 0.00001f;

// The light parameters are given in the space of the current model-view matrix; the pair of
// push and pop holds on every path that sets them.
class ModelViewScope {
  public:
    ModelViewScope() {
        glMatrixMode(GL_MODELVIEW);
        glPushMatrix();
    }
    ~ModelViewScope() { glPopMatrix(); }
    ModelViewScope(const ModelViewScope&) = delete;
    ModelViewScope& operator=(const ModelViewScope&) = delete;
};

void switchEffect(Lumora3D& e, int32_t n, int32_t colour, Vec3 position, float cutoff) {
    e.effectOn = std::fabs(cutoff) >= EFFECT_CUTOFF_LIMIT ? 1 : 0;
    if (e.effectOn != 0) {
        e.effectColour = colour;
        e.effectLight[0] = position.x;
        e.effectLight[1] = position.y;
        e.effectLight[2] = position.z;
    }
    if (n == -3) {
        e.effectKind = 3;
        setShadowPass(e, e.effectOn);
    } else {
        e.effectKind = n == -1 ? 1 : 2;
    }
}

void switchLightOff(Lumora3D& e, int32_t i) {
    glDisable(GL_LIGHT0 + static_cast<GLenum>(i));
    e.lightMask = static_cast<uint8_t>(e.lightMask & ~(1u << i));
    if (e.lightMask == 0) disableCapability(CAP_LIGHTING);
}

enum class LightKind { DEFAULT, DIRECTIONAL, POINT, SPOT };

LightKind kindOf(Vec3 p, Vec3 d, float cutoff) {
    if (p.x == 0 && p.y == 0 && p.z == 0 && d.x == 0 && d.y == 0 && d.z == 0)
        return LightKind::DEFAULT;
    if (cutoff == 180.0f) return LightKind::DIRECTIONAL;
    if (cutoff > 90.0f) return LightKind::POINT;
    return LightKind::SPOT;
}

// Sends the light's parameters; the caller holds the model-view scope.
void sendLight(GLenum light, LightKind kind, const float colour[4], Vec3 p, Vec3 d, float cutoff) {
    static constexpr float NO_SPECULAR[4] = {0, 0, 0, 1};
    float position[4] = {p.x, p.y, p.z, 1};
    float cone = 180.0f;
    const float* specular = colour;
    switch (kind) {
    case LightKind::DEFAULT:
        // Shining along -z, from the viewer.
        position[0] = 0, position[1] = 0, position[2] = 1, position[3] = 0;
        specular = NO_SPECULAR;
        break;
    case LightKind::DIRECTIONAL: {
        // A directional GL light shines from its position towards the origin.
        const Vec3 n = normalisedOrAsIs(d);
        position[0] = -n.x, position[1] = -n.y, position[2] = -n.z, position[3] = 0;
        specular = NO_SPECULAR;
        break;
    }
    case LightKind::POINT:
        break;
    case LightKind::SPOT:
        // GL takes a cone of 0..90 degrees only; anything else is an error that would leave
        // the old cone in place.
        cone = cutoff < 0.0f ? 0.0f : cutoff;
        break;
    }
    glLightf(light, GL_SPOT_CUTOFF, cone);
    glLightfv(light, GL_POSITION, position);
    if (kind == LightKind::SPOT) {
        const Vec3 n = normalisedOrAsIs(d);
        const float direction[3] = {n.x, n.y, n.z};
        glLightfv(light, GL_SPOT_DIRECTION, direction);
    }
    glLightfv(light, GL_DIFFUSE, colour);
    glLightfv(light, GL_SPECULAR, specular);
}

} // namespace

void setLight(Lumora3D& e, int32_t n, int32_t colour, float px, float py, float pz, float dx,
              float dy, float dz, float cutoff, int32_t debug) {
    const Vec3 p{px, py, pz};
    const Vec3 d{dx, dy, dz};
    if (n < 0) {
        switchEffect(e, n, colour, p, cutoff);
        return;
    }
    const int32_t i = n & (GL_LIGHT_COUNT - 1);
    // NaN orders with nothing: it would pass as a spot light with a cone GL refuses.
    if (cutoff == 0.0f || std::isnan(cutoff)) {
        switchLightOff(e, i);
        return;
    }
    const GLenum light = GL_LIGHT0 + static_cast<GLenum>(i);
    enableCapability(CAP_LIGHTING);
    glEnable(light);
    e.lightMask = static_cast<uint8_t>(e.lightMask | (1u << i));
    glColorMaterial(GL_FRONT_AND_BACK, GL_DIFFUSE);
    float rgba[4];
    colourWordComponents(colour, 1.0f, rgba);
    const LightKind kind = kindOf(p, d, cutoff);
    {
        const ModelViewScope scope;
        sendLight(light, kind, rgba, p, d, cutoff);
    }
    if (debug == 0 || kind == LightKind::DEFAULT) return;
    const float at[3] = {px, py, pz};
    draw3DPoint(e, at, LIGHT_MARK_COLOUR, LIGHT_MARK_SIZE);
    if (kind == LightKind::SPOT) {
        const Vec3 u = normalisedOrAsIs(d);
        const float to[3] = {px + SPOT_MARK_LENGTH * u.x, py + SPOT_MARK_LENGTH * u.y,
                             pz + SPOT_MARK_LENGTH * u.z};
        draw3DLine(e, at, to, SPOT_MARK_COLOUR, SPOT_MARK_WIDTH);
    }
}

void setCameraLight(Lumora3D& e, int32_t n, int32_t colour) {
    setLight(e, n, colour, e.cameraEye[0], e.cameraEye[1], e.cameraEye[2], -e.cameraEye[0],
             -e.cameraEye[1], -e.cameraEye[2], 180.0f, 0);
}

void setFog(Lumora3D& e, int32_t colour, int32_t exponential, float a, float b) {
    if (colour == -1) {
        disableCapability(CAP_FOG);
        return;
    }
    enableCapability(CAP_FOG);
    if (exponential != 0) {
        glFogi(GL_FOG_MODE, GL_EXP);
        // GL refuses a negative density (and keeps the old one); NaN is refused the same way.
        glFogf(GL_FOG_DENSITY, a > 0.0f ? a : 0.0f);
    } else {
        glFogi(GL_FOG_MODE, GL_LINEAR);
        if (a == 0.0f && b == 0.0f) {
            a = e.nearPlane;
            b = e.farPlane;
        }
        glFogf(GL_FOG_START, a);
        glFogf(GL_FOG_END, b);
    }
    float rgba[4];
    colourWordComponents(colour, 0.0f, rgba);
    glFogfv(GL_FOG_COLOR, rgba);
}

void setCullMode(Lumora3D& e, int32_t mode) {
    e.cullMode = static_cast<int8_t>(mode);
    switch (mode) {
    case 0:
        disableCapability(CAP_CULL_FACE);
        break;
    case 1:
        glFrontFace(GL_CW);
        enableCapability(CAP_CULL_FACE);
        break;
    case -1:
        enableCapability(CAP_CULL_FACE);
        glFrontFace(GL_CCW);
        break;
    default:
        break;
    }
}

void setDepthTest(Lumora3D&, uint8_t on) {
    if (on != 0) {
        enableCapability(CAP_DEPTH_TEST);
        sendRasterState({.depthFunction = GL_LESS});
    } else {
        disableCapability(CAP_DEPTH_TEST);
    }
}

} // namespace tdl
