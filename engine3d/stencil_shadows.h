// Stencil shadow volumes: the shadow pass that the lighting effect opens and the frame and
// scene commands close, the lit faces and silhouette edges of a surface towards the effect's
// light, and the volume drawn into the stencil buffer by the depth-pass count. Faces are
// taken as wound clockwise when seen from their front (the engine's cull mode 1): the lit
// test (P - Q) x (R - Q) . (L - C) >= 0 holds for a face whose front looks at the light.
// Main thread only.
#pragma once

#include <cstdint>

#include "mesh/mesh_model.h"

namespace tdl {

class Lumora3D;

// Opens (non-zero) or closes (0) the pass; nothing when the value equals shadowPass.
// Opening: flat shading, colour and depth writes off, stencil test on, every drawn face
// inverting the stencil. Closing: every pixel whose stencil value is not zero is blended with
// effectColour at alpha 0.5 over the whole screen; then the 3D state comes back (smooth
// shading, depth test with GL_LESS and writes on, culling by cullMode, lighting when a light
// is on, fog as it was, the viewport as it was) and the stencil buffer is cleared. Installed
// as setShadowPassHook by start-up.
void applyShadowPass(Lumora3D& e, uint8_t on);
// Closes the pass, then clears the depth buffer.
void endShadowPassClearDepth(Lumora3D& e);

// Fills litFaces and the silhouette bytes of the edge links for the given triangle vertices
// (the frame being drawn, in frame 0's face order) and the light in the surface's space. A
// face is lit when its normal (P - Q) x (R - Q) points at the light or is edge-on to it; an
// edge is a silhouette when its face is lit and the face across it is unlit or missing.
// Works on the faces that frame 0, the given vertices and the edge links all have; the
// count of those faces.
uint32_t markLitFaces(MeshObjectX& surface, const MeshVertex* vertices, uint32_t vertexCount,
                      const float light[3]);

struct ShadowVolumeCounts {
    uint32_t quads = 0;        // silhouette quads per pass
    uint32_t capTriangles = 0; // cap triangles per pass
};
// Draws the volume into the stencil buffer twice, front faces incrementing and back faces
// decrementing where they pass the depth test: a quad from every silhouette edge out to
// infinity away from the light and, with caps, every face near (lit) or at infinity (unlit).
// Reads the faces that the vertices, litFaces and the edge links all have. The volume's
// outside is wound clockwise for a caster of either winding, and the front-face winding is
// set so, whatever the cull mode. Leaves culling on with GL_FRONT culled, lighting and
// texturing off; the closing of the pass restores them (the winding by the cull mode, or as
// the pass found it under a cull mode that sets none).
ShadowVolumeCounts drawShadowVolumes(MeshObjectX& surface, const MeshVertex* vertices,
                                     uint32_t vertexCount, const float light[3], bool caps);

} // namespace tdl
