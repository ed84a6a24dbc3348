// Tests of the 3D object: its state after construction, the teardown of slots and shader
// objects and the matrix reader of the graphics object.
#include "engine3d/lumora3d.h"

#include <GL/gl.h>
#include <gtest/gtest.h>

#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "graphics/display_window.h"
#include "graphics/text_drawing.h"

namespace tdl {
namespace {

using testing::Engine3DTest;

TEST_F(Engine3DTest, ConstructionGivesEmptySlotsAndBindsTheGraphicsObject) {
    EXPECT_EQ(e->slots.count, 4096u);
    EXPECT_EQ(e->slots.capacity, 4224u); // the reserve rule: 128 * (4096 / 128 + 1)
    EXPECT_EQ(e->slots.growthStep, 128u);
    EXPECT_EQ(e->slots.minimumCapacity, 512u);
    // Every one of the 4096 slots is checked; ASSERT stops at the first bad slot and streams its
    // index.
    for (uint32_t i = 0; i < e->slots.count; ++i) {
        const ObjectSlot& s = e->slots[i];
        ASSERT_EQ(s.used, 0) << i;
        ASSERT_EQ(s.perSurfaceTextures, 0) << i;
        ASSERT_EQ(s.surfaces.count, 0u) << i;
        ASSERT_EQ(s.textureNames.count, 0u) << i;
    }
    EXPECT_EQ(e->currentLevel, 0);
    EXPECT_EQ(e->smoothing, 2);
    EXPECT_EQ(e->shadowPass, 0);
    EXPECT_EQ(e->lightMask, 0);
    EXPECT_EQ(e->buildFrame, 0);
    EXPECT_EQ(e->currentShader, -1);
    // All 255 shader slots start with no GL handles.
    for (const ShaderSlot& s : e->shaderSlots) {
        EXPECT_EQ(s.program, 0u);
        EXPECT_EQ(s.vertexShader, 0u);
        EXPECT_EQ(s.fragmentShader, 0u);
    }
    EXPECT_EQ(e->graphics, g.get());
    EXPECT_EQ(g->lumora3D, e.get());
}

// Distinct values in every element make a swapped camera and projection, or a skipped element,
// fail the comparison.
TEST_F(Engine3DTest, GraphicsObjectReadsCameraAndProjectionThroughTheReader) {
    for (int i = 0; i < 16; ++i) {
        e->camera[i] = float(i) + 0.5f;
        e->projection[i] = -float(i);
    }
    ASSERT_NE(readLumora3DMatrices, nullptr);
    float camera[16], projection[16];
    // Goes through g->lumora3D, the back pointer construction set, so the test also covers that
    // link.
    readLumora3DMatrices(*g->lumora3D, camera, projection);
    for (int i = 0; i < 16; ++i) {
        EXPECT_EQ(camera[i], float(i) + 0.5f);
        EXPECT_EQ(projection[i], -float(i));
    }
}

// A generated name becomes a texture object only once it is bound, which is why each is bound
// before glIsTexture can report it.
std::vector<GLuint> makeTextures(int n) {
    std::vector<GLuint> names(n);
    glGenTextures(n, names.data());
    for (GLuint name : names)
        glBindTexture(GL_TEXTURE_2D, name); // a bound name is a texture
    glBindTexture(GL_TEXTURE_2D, 0);
    return names;
}

TEST_F(Engine3DTest, DestructionFreesSlotsSurfacesAndTheirTextures) {
    // Slot 4095, the last, shows the teardown reaches the end of the table; slot 7 is a used slot
    // without per-surface textures.
    ObjectSlot& textured = e->slots[4095];
    const std::vector<GLuint> names = makeTextures(3);
    for (GLuint name : names)
        ASSERT_TRUE(textured.textureNames.push(name));
    textured.used = 1;
    textured.perSurfaceTextures = 1;
    ASSERT_TRUE(resizeMeshArray(textured.surfaces, 2));
    // Surface 1 gets a frame with a reserved vertex array, so the teardown must free nested
    // allocations too.
    ASSERT_TRUE(reserveMeshFrameArray(textured.surfaces[1].frames, 1));
    textured.surfaces[1].frames.count = 1;
    ASSERT_TRUE(reserveVertexArray(textured.surfaces[1].frames[0].nodes, 10));
    ObjectSlot& plain = e->slots[7];
    plain.used = 1;
    ASSERT_TRUE(resizeMeshArray(plain.surfaces, 1));
    // A texture name no slot holds survives the teardown.
    const std::vector<GLuint> other = makeTextures(1);

    for (GLuint name : names)
        ASSERT_TRUE(glIsTexture(name));
    destroyLumora3D(*e);
    EXPECT_EQ(e->slots.count, 0u);
    EXPECT_EQ(e->slots.data, nullptr);
    for (GLuint name : names)
        EXPECT_FALSE(glIsTexture(name)) << name;
    EXPECT_TRUE(glIsTexture(other[0]));
    glDeleteTextures(1, other.data());
    // The teardown's texture deletes and the cleanup must leave no GL error behind.
    EXPECT_EQ(glGetError(), GLenum(GL_NO_ERROR));
}

// Collects every handle passed to the replacement delete entry point, in call order.
std::vector<GLhandleARB> deletedObjects;
void APIENTRY recordObjectDelete(GLhandleARB object) {
    deletedObjects.push_back(object);
}

TEST_F(Engine3DTest, DestructionDeletesTheShaderObjectsThatAreSet) {
    // The real table is restored right after teardown so later tests use the real entry points.
    const GlExtensionTable saved = glExtensions;
    glExtensions.glDeleteObjectARB = recordObjectDelete;
    deletedObjects.clear();
    // The expected list shows handles of 0 are skipped, and the order is program, vertex,
    // fragment, by ascending slot.
    e->shaderSlots[0] = {11, 0, 13}; // no vertex shader
    e->shaderSlots[254] = {21, 22, 23};
    destroyLumora3D(*e);
    glExtensions = saved;
    EXPECT_EQ(deletedObjects, (std::vector<GLhandleARB>{11, 13, 21, 22, 23}));
    for (const ShaderSlot& s : e->shaderSlots) {
        EXPECT_EQ(s.program, 0u);
        EXPECT_EQ(s.vertexShader, 0u);
        EXPECT_EQ(s.fragmentShader, 0u);
    }
}

// With no delete entry point the slot table is still torn down, but the shader slots keep their
// handles.
TEST_F(Engine3DTest, WithoutShaderEntryPointsOnlyTheSlotsAreTornDown) {
    const GlExtensionTable saved = glExtensions;
    glExtensions.glDeleteObjectARB = nullptr;
    e->shaderSlots[3] = {31, 32, 33};
    ASSERT_TRUE(resizeMeshArray(e->slots[3].surfaces, 1));
    destroyLumora3D(*e);
    glExtensions = saved;
    EXPECT_EQ(e->slots.count, 0u);
    EXPECT_EQ(e->shaderSlots[3].program, 31u); // never handed to GL
    // Cleared after the check so the slot no longer holds handles GL never created.
    e->shaderSlots[3] = {};
}

} // namespace
} // namespace tdl
