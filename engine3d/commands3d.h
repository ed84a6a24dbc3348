// The 3D commands the game calls: frame and depth, textures, camera and transforms, lights,
// objects, collision tests, debug marks, billboards, 3D text and shaders. Each converts its
// arguments and calls the 3D object through `engine3D` (and the graphics object through
// `graphicsEngine` where it binds textures or draws sprites and text); without a 3D object a
// command does nothing and returns 0 (the free-slot search -1, the save 1). Main thread only.
#pragma once

#include "engine3d/engine3d_globals.h"

#include <cstdint>

#include "mesh/mesh_model.h"
#include "runtime/array_value.h"
#include "runtime/string_value.h"

namespace tdl {

// The command state at program load: remembered cull mode 0, no texture pair (-1, -1),
// texture mode 0.
void init3DCommandGlobals();

// The object slot a command was given, or null outside 0..4095 (or without a 3D object):
// the commands then do nothing, or return 0.
ObjectSlot* commandObjectSlot(int32_t slot);

// Line widths and point sizes of the debug marks: truncated toward zero, then clamped to
// 1..512 (NaN gives 1).
float clampMarkSize(double size);
// A cel ramp entry: value * 255 truncated toward zero, its low 8 bits.
uint8_t celRampByte(double value);

// ---- Frame and depth

// The 3D frame start: the shadow pass closed and depth cleared, the projection and view set
// up (angles in degrees), cull mode 0, the lights' mask and the effect off, no texture pair
// bound, and the current shader's samplers "TextureID1" / "TextureID2" on units 0 / 1.
void start3DCommand(double nearPlane, double farPlane, double fov);
// The shadow pass closed, then the 2D state back.
void end3DCommand();
void clearDepthCommand();
void setDepthTestCommand(int32_t flag);

// ---- Textures and surface options

// Non-zero binds the sprites' mip-mapped textures. The per-frame 2D reset sets 0.
void set3DTextureMode(int32_t mode);
// The sprite pair (-1: none) bound now and before each object draw.
void set3DTextures(int32_t sprite1, int32_t sprite2);
void setTextureOffsetCommand(double u, double v);
void setSphereMapping(int32_t flag);
// smoothing := mode % 3, the remainder taking the sign of mode.
void setNormalSmoothing(int32_t mode);

// ---- Camera and transforms

void setCameraCommand(double eyeX, double eyeY, double eyeZ, double targetX, double targetY,
                      double targetZ);
void setCameraUpCommand(double x, double y, double z);
void setTranslationCommand(double x, double y, double z);
void setScaleCommand(double x, double y, double z);
void addRotationCommand(double angle, double x, double y, double z);
// Appends the array's 16 values (index order, column-major) as a matrix; any array other
// than a one-dimensional one of 16 elements is ignored.
void multiplyTransformCommand(const DoubleArray& matrix);
void pushTransformCommand();
void popTransformCommand();
// The view matrix, or the current transform level's result, into the array, which is
// dimensioned to 16 unless it already is a one-dimensional array of 16.
void getCameraMatrix(DoubleArray& out);
void getTransformMatrix(DoubleArray& out);
// World point to window position (y down) and depth, by the viewport, projection and view
// matrix (no object transform). The outputs keep their values when the point cannot be
// projected.
void worldToScreenCommand(double x, double y, double z, double& sx, double& sy, double& sz);
// Window position (y down) and depth to the world point; outputs written on success only.
void screenToWorldCommand(double sx, double sy, double sz, double& x, double& y, double& z);

// ---- Lights, fog and culling

// A light (n >= 0) or the lighting effect (n < 0); the marks are drawn in debug mode.
void setLightCommand(int32_t n, int32_t colour, double px, double py, double pz, double dx,
                     double dy, double dz, double cutoff);
void setCameraLightCommand(int32_t n, int32_t colour);
// Colour and exponential flag are truncated toward zero.
void setFogCommand(double colour, double exponential, double a, double b);
// 0 for 0, 1 for a positive and -1 for a negative value; remembered for billboards.
void setCullModeCommand(int32_t value);

// ---- Objects

// Opens the slot for building with a strip group first.
void beginObjectCommand(int32_t slot);
void selectBuildFrameCommand(int32_t frame);
void setBuildNormalCommand(double x, double y, double z);
void addBuildVertexCommand(double x, double y, double z, double u, double v, int32_t colour);
// Starts a new strip.
void newStripCommand();
void endObjectCommand();
void reduceObjectCommand(int32_t slot);
// Scales every surface of the slot.
void scaleObjectCommand(int32_t slot, double x, double y, double z);
// Writes surface 0 of the slot as a VXM file; always 1.
int32_t saveObjectCommand(const StringValue& fileName, int32_t slot);
// Empties the slot, then loads it from the file, a memory-file name or an archive entry
// (resolved through the media archive); a name that resolves to nothing leaves it empty.
void loadObjectCommand(const StringValue& fileName, int32_t slot);
// The highest slot, from 4095 down, not in use; -1 when every slot is.
int32_t findFreeObjectSlot();
// Binds the current texture pair, then draws the slot at one frame.
void drawObjectFrameCommand(int32_t slot, int32_t frame);
// Binds the current texture pair, then draws the slot between frames a and b.
void drawObjectBlendCommand(int32_t slot, int32_t frameA, int32_t frameB, double blend,
                            int32_t animate);
// Triangles of frame 0 over the slot's surfaces.
int32_t countObjectTriangles(int32_t slot);
// The array becomes 3 x 9 doubles, zero; for a face of the slot's frame `frame` (numbered
// across the surfaces in order; a surface lacking the frame has none) element (corner, k)
// holds, per corner, position x y z, u, v (as stored), the colour word and normal x y z.
void getObjectFace(int32_t slot, int32_t frame, int32_t face, DoubleArray& out);
// The cel ramp from the array's first dimension of intensities (1.0 = 255). An empty array
// is an out-of-bounds access: runtime error 9, the end of the run.
void setCelRampCommand(const DoubleArray& ramp);

// ---- Collision tests; in debug mode each draws its query (red on a hit, green otherwise)

int32_t collideSphereCommand(int32_t slot, int32_t frame, double radius, double x, double y,
                             double z);
// Box of centre (x, y, z) and sizes width, height, depth along x, y, z.
int32_t collideBoxCommand(int32_t slot, int32_t frame, double x, double y, double z, double width,
                          double height, double depth);
int32_t sphereInBoxCommand(double x, double y, double z, double radius, double width, double height,
                           double depth);
// Signed distance along the direction to the face hit (negative: behind), 0 when none. In
// debug mode the ray is drawn: red and 1000 long for no hit, green ahead, yellow behind.
double collideRayCommand(int32_t slot, int32_t frame, double startX, double startY, double startZ,
                         double dirX, double dirY, double dirZ);
// The face of the last hit, -1 after a miss.
int32_t getCollisionFaceCommand();

// ---- Debug marks, billboards and 3D text

void drawAxesCommand(double x, double y, double z);
void drawLine3DCommand(double x1, double y1, double z1, double x2, double y2, double z2,
                       double colour, double width);
void drawPoint3DCommand(double x, double y, double z, double size, int32_t colour);
// The sprite facing the camera with both faces drawn, then the remembered cull mode back;
// nothing for a negative sprite.
void drawBillboardCommand(int32_t sprite, double x, double y, double z, double scale);
// Text in the current font; flag non-zero is proportional.
void drawText3DCommand(const StringValue& text, double x, double y, double z, double size,
                       int32_t flag);

// ---- Shaders

void useShaderCommand(int32_t slot);
// 1 when the program was loaded and linked, else 0.
int32_t loadShaderCommand(int32_t slot, const StringValue& vertexName,
                          const StringValue& fragmentName);
void setShaderFloatCommand(const StringValue& name, double value);

} // namespace tdl
