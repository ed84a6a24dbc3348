// The stencil shadow pass, lit faces and silhouettes, and the shadow volumes (see
// stencil_shadows.h).
#include "engine3d/stencil_shadows.h"

#include <GL/gl.h>
#include <GL/glext.h>

#include <algorithm>
#include <vector>

#include "engine3d/lumora3d.h"
#include "engine3d/scene_state.h"
#include "graphics/primitives.h"
#include "graphics/gl_extensions.h"
#include "graphics/render_state.h"

namespace tdl {

namespace {

// The front-face winding when the pass opened: the volumes set their own, and a cull mode
// that does not choose one (0) finds it again after the pass.
GLint frontFaceAtOpen = GL_CCW;

void openPass() {
    glGetIntegerv(GL_FRONT_FACE, &frontFaceAtOpen);
    glShadeModel(GL_FLAT);
    glColorMask(GL_FALSE, GL_FALSE, GL_FALSE, GL_FALSE);
    enableCapability(CAP_STENCIL_TEST);
    setDepthMask(false);
    glStencilFunc(GL_ALWAYS, 0, 0);
    glStencilOp(GL_KEEP, GL_KEEP, GL_INVERT);
}

// What resetRenderState changes that the 3D scene goes on with after the pass: the viewport
// (GL's and the graphics object's record) and fog.
struct SceneAroundPass {
    GLint viewport[4] = {0, 0, 0, 0};
    int32_t x = 0, y = 0, width = 0, height = 0, logicalWidth = 0, logicalHeight = 0;
    bool fog = false;
};

void closePass(Lumora3D& e) {
    OpenGLLumora& g = *e.graphics;
    glCullFace(GL_BACK);
    setDepthMask(true);
    setDepthFunction(GL_LEQUAL);
    glColorMask(GL_TRUE, GL_TRUE, GL_TRUE, GL_TRUE);

    SceneAroundPass scene;
    glGetIntegerv(GL_VIEWPORT, scene.viewport);
    scene.x = g.viewportX, scene.y = g.viewportY;
    scene.width = g.viewportWidth, scene.height = g.viewportHeight;
    scene.logicalWidth = g.logicalWidth, scene.logicalHeight = g.logicalHeight;
    scene.fog = renderStateCache.state[CAP_FOG] == 1;

    glMatrixMode(GL_PROJECTION);
    glPushMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPushMatrix();
    resetRenderState(g);

    enableCapability(CAP_BLEND);
    setBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA);
    g.drawAlpha = 0.5f;
    setColour2D(1, 1, 1, 0.5f);
    enableCapability(CAP_STENCIL_TEST);
    glStencilFunc(GL_NOTEQUAL, 0, ~0u);
    glStencilOp(GL_KEEP, GL_KEEP, GL_KEEP);
    fillRect(g, 0, 0, g.viewportWidth, g.viewportHeight, static_cast<uint32_t>(e.effectColour));
    disableCapability(CAP_BLEND);
    g.drawAlpha = 1.0f;
    setColour2D(1, 1, 1, 1);

    glMatrixMode(GL_PROJECTION);
    glPopMatrix();
    glMatrixMode(GL_MODELVIEW);
    glPopMatrix();

    glShadeModel(GL_SMOOTH);
    enableCapability(CAP_DEPTH_TEST);
    setDepthFunction(GL_LESS);
    disableCapability(CAP_STENCIL_TEST);
    glClear(GL_STENCIL_BUFFER_BIT);
    enableCapability(CAP_CULL_FACE);
    glCullFace(GL_BACK);
    setCullMode(e, e.cullMode);
    if (e.cullMode != 1 && e.cullMode != -1) glFrontFace(static_cast<GLenum>(frontFaceAtOpen));

    // The 2D reset switched these off; the scene drawn after the pass needs them as they were.
    if (e.lightMask != 0) enableCapability(CAP_LIGHTING);
    if (scene.fog) enableCapability(CAP_FOG);
    glViewport(scene.viewport[0], scene.viewport[1], scene.viewport[2], scene.viewport[3]);
    g.viewportX = scene.x, g.viewportY = scene.y;
    g.viewportWidth = scene.width, g.viewportHeight = scene.height;
    g.logicalWidth = scene.logicalWidth, g.logicalHeight = scene.logicalHeight;
}

Vec3 positionOf(const MeshVertex& v) {
    return v.position;
}

// Homogeneous vertices of the volume, built once per draw and drawn in both passes.
struct Vertex4 {
    float x, y, z, w;
};
std::vector<Vertex4> volumeScratch;

Vertex4 near(const Vec3& p) {
    return {p.x, p.y, p.z, 1.0f};
}

// The point at infinity straight away from the light.
Vertex4 extruded(const Vec3& p, const float light[3]) {
    return {p.x - light[0], p.y - light[1], p.z - light[2], 0.0f};
}

} // namespace

void applyShadowPass(Lumora3D& e, uint8_t on) {
    if (on == e.shadowPass) return;
    e.shadowPass = on;
    if (on != 0)
        openPass();
    else if (e.graphics != nullptr)
        closePass(e);
}

void endShadowPassClearDepth(Lumora3D& e) {
    setShadowPass(e, 0);
    glClear(GL_DEPTH_BUFFER_BIT);
}

uint32_t markLitFaces(MeshObjectX& surface, const MeshVertex* vertices, uint32_t vertexCount,
                      const float light[3]) {
    if (surface.frames.count == 0) return 0;
    const uint32_t faces = std::min(
        {surface.frames[0].triangleVertices.count / 3, vertexCount / 3, surface.edges.count / 3});
    if (!surface.litFaces.reserve(faces)) return 0;
    surface.litFaces.count = faces;
    const Vec3 l{light[0], light[1], light[2]};
    for (uint32_t f = 0; f < faces; ++f) {
        const Vec3 p = positionOf(vertices[f * 3]);
        const Vec3 q = positionOf(vertices[f * 3 + 1]);
        const Vec3 r = positionOf(vertices[f * 3 + 2]);
        const Vec3 a{p.x - q.x, p.y - q.y, p.z - q.z};
        const Vec3 b{r.x - q.x, r.y - q.y, r.z - q.z};
        const Vec3 n{a.y * b.z - a.z * b.y, a.z * b.x - a.x * b.z, a.x * b.y - a.y * b.x};
        const Vec3 c{(p.x + q.x + r.x) / 3.0f, (p.y + q.y + r.y) / 3.0f, (p.z + q.z + r.z) / 3.0f};
        const float facing = n.x * (l.x - c.x) + n.y * (l.y - c.y) + n.z * (l.z - c.z);
        surface.litFaces[f] = facing >= 0.0f ? 1 : 0;
    }
    // Edges of faces beyond the common count are left unmarked, not silhouettes.
    for (uint32_t e = 0; e < surface.edges.count; ++e) {
        EdgeLink& link = surface.edges[e];
        const uint32_t f = e / 3;
        const int32_t across = link.neighbourFace;
        const bool lit = f < faces && surface.litFaces[f] != 0;
        const bool acrossUnlit = across < 0 || static_cast<uint32_t>(across) >= faces ||
                                 surface.litFaces[static_cast<uint32_t>(across)] == 0;
        link.silhouette = lit && acrossUnlit ? 1 : 0;
    }
    return faces;
}

ShadowVolumeCounts drawShadowVolumes(MeshObjectX& surface, const MeshVertex* vertices,
                                     uint32_t vertexCount, const float light[3], bool caps) {
    disableCapability(CAP_CULL_FACE);
    setTexturing(false);
    disableCapability(CAP_LIGHTING);
    setDepthFunction(GL_LESS);
    // The volume is built with its outside wound clockwise (whichever way the caster is
    // wound), so its near side is drawn in the incrementing pass whatever the cull mode.
    glFrontFace(GL_CW);

    ShadowVolumeCounts counts;
    const uint32_t faces =
        std::min({surface.litFaces.count, vertexCount / 3, surface.edges.count / 3});
    volumeScratch.clear();
    for (uint32_t f = 0; f < faces; ++f) {
        if (surface.litFaces[f] == 0) continue;
        for (uint32_t k = 0; k < 3; ++k) {
            if (surface.edges[f * 3 + k].silhouette == 0) continue;
            const Vec3 a = positionOf(vertices[f * 3 + k]);
            const Vec3 b = positionOf(vertices[f * 3 + (k + 1) % 3]);
            volumeScratch.push_back(near(b));
            volumeScratch.push_back(near(a));
            volumeScratch.push_back(extruded(a, light));
            volumeScratch.push_back(extruded(b, light));
            ++counts.quads;
        }
    }
    if (caps) {
        for (uint32_t f = 0; f < faces; ++f) {
            const bool lit = surface.litFaces[f] != 0;
            for (uint32_t k = 0; k < 3; ++k) {
                const Vec3 p = positionOf(vertices[f * 3 + k]);
                volumeScratch.push_back(lit ? near(p) : extruded(p, light));
            }
        }
        counts.capTriangles = faces;
    }

    // Client arrays read from memory only with no array buffer bound.
    if (glExtensions.glBindBufferARB) glExtensions.glBindBufferARB(GL_ARRAY_BUFFER_ARB, 0);
    if (!volumeScratch.empty()) useVertexArray(4, GL_FLOAT, sizeof(Vertex4), volumeScratch.data());
    const GLsizei quadVertices = static_cast<GLsizei>(counts.quads * 4);
    const GLsizei capVertices = static_cast<GLsizei>(counts.capTriangles * 3);
    const struct {
        GLenum stencilOp, culled;
    } passes[2] = {{GL_INCR, GL_BACK}, {GL_DECR, GL_FRONT}};
    for (const auto& pass : passes) {
        enableCapability(CAP_CULL_FACE);
        glStencilFunc(GL_ALWAYS, 0, ~0u);
        glStencilOp(GL_KEEP, GL_KEEP, pass.stencilOp);
        glCullFace(pass.culled);
        if (quadVertices > 0) glDrawArrays(GL_QUADS, 0, quadVertices);
        if (capVertices > 0) glDrawArrays(GL_TRIANGLES, quadVertices, capVertices);
    }
    disableClientArrays();
    return counts;
}

} // namespace tdl
