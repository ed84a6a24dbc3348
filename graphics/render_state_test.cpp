// Render-state cache, colour cache, 2D defaults and texture binding on a real context.
#include "graphics/render_state.h"

#include <GL/gl.h>
#include <GL/glext.h>
#include <gtest/gtest.h>

#include <cmath>
#include <memory>

#include "graphics/display_window.h"
#include "graphics/gl_context_testlib.h"

namespace tdl {
namespace {

// Fixture for tests that need a live GL context. SetUp saves the global extension table, and
// TearDown restores it, so a test that clears glActiveTextureARB affects only itself. Each test
// gets a fresh engine with a 640x480 window, which resetRenderState turns into the viewport that
// DefaultsMatchGl checks.
class RenderState : public ::testing::Test {
  protected:
    void SetUp() override {
        // Stops the test at once when there is no context, since every later GL call and query
        // would be meaningless without one.
        ASSERT_NE(testing::testGlContext().context, nullptr);
        savedExtensions = glExtensions;
        // Filled from the live context so that the helpers below and the code under test can
        // switch texture units.
        glExtensions.glActiveTextureARB =
            reinterpret_cast<PFNGLACTIVETEXTUREARBPROC>(lookupGlFunction("glActiveTextureARB"));
        g = std::make_unique<OpenGLLumora>();
        g->windowWidth = 640;
        g->windowHeight = 480;
    }
    void TearDown() override { glExtensions = savedExtensions; }

    GlExtensionTable savedExtensions;
    std::unique_ptr<OpenGLLumora> g;
};

bool enabled(GLenum cap) {
    return glIsEnabled(cap) == GL_TRUE;
}

// Returns the name bound on the unit, or -1 when texturing is disabled there. This lets a test
// tell "off" apart from "on with name 0", as the out-of-range binds further down show. The helper
// always leaves unit 0 active, whatever unit was active before, and it changes GL without going
// through the cache.
GLint boundTextureOnUnit(GLenum unit) {
    glExtensions.glActiveTextureARB(unit);
    GLint name = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &name);
    const bool on = enabled(GL_TEXTURE_2D);
    glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
    return on ? name : -1;
}

// GL is first put into the opposite of the defaults (depth and fog on, blend off), so the check
// passes only if resetRenderState really sends each capability rather than trusting its record.
TEST_F(RenderState, DefaultsMatchGl) {
    glEnable(GL_DEPTH_TEST);
    glEnable(GL_FOG);
    glDisable(GL_BLEND);
    resetRenderState(*g);
    // Covers every capability id below CAP_TEXTURE_GEN_S. Blend is the only one the defaults
    // switch on.
    for (int32_t cap = 0; cap < CAP_TEXTURE_GEN_S; ++cap) {
        const bool expectOn = cap == CAP_BLEND;
        EXPECT_EQ(renderStateCache.state[cap], expectOn ? 1 : 0) << cap;
        EXPECT_EQ(enabled(glCapabilityOf(cap)), expectOn) << cap;
    }
    // The texture-generation entries are left unknown after a reset, so the next request for
    // either one reaches GL whichever value it asks for.
    EXPECT_EQ(renderStateCache.state[CAP_TEXTURE_GEN_S], RENDER_STATE_UNKNOWN);
    EXPECT_EQ(renderStateCache.state[CAP_TEXTURE_GEN_T], RENDER_STATE_UNKNOWN);
    GLint value = 0;
    glGetIntegerv(GL_SHADE_MODEL, &value);
    EXPECT_EQ(value, GL_FLAT);
    glGetIntegerv(GL_BLEND_SRC, &value);
    EXPECT_EQ(value, GL_SRC_ALPHA);
    glGetIntegerv(GL_BLEND_DST, &value);
    EXPECT_EQ(value, GL_ONE_MINUS_SRC_ALPHA);
    GLfloat colour[4];
    // Only red and alpha are checked; both must be 1 for opaque white.
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 1.0f);
    EXPECT_EQ(colour[3], 1.0f);
    EXPECT_EQ(g->drawAlpha, 1.0f);
    EXPECT_EQ(g->alphaTestRef, 1.0f);
    EXPECT_EQ(g->smoothing, 1);
    // Both units reporting -1 means texturing is disabled on unit 0 and on unit 1 after the reset.
    EXPECT_EQ(boundSpriteId, -1);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), -1);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE1_ARB), -1);
    // Width and height come from the windowWidth and windowHeight set in SetUp.
    GLint viewport[4];
    glGetIntegerv(GL_VIEWPORT, viewport);
    EXPECT_EQ(viewport[2], 640);
    EXPECT_EQ(viewport[3], 480);
}

TEST_F(RenderState, KnownStatesSendNothingToGl) {
    resetRenderState(*g);
    // Change GL behind the cache's back: a redundant request must not reach GL.
    glEnable(GL_FOG);
    // Returns true even though nothing is sent: the reset recorded fog as off, so GL keeps the fog
    // that was switched on behind the cache. The result is false only for an id outside the table.
    EXPECT_TRUE(disableCapability(CAP_FOG));
    EXPECT_TRUE(enabled(GL_FOG));
    glDisable(GL_BLEND);
    EXPECT_TRUE(enableCapability(CAP_BLEND));
    EXPECT_FALSE(enabled(GL_BLEND));
    // A real change goes through.
    EXPECT_TRUE(enableCapability(CAP_FOG));
    EXPECT_TRUE(disableCapability(CAP_FOG));
    EXPECT_FALSE(enabled(GL_FOG));
    // Unknown entries let either request through.
    invalidateRenderStateCache();
    EXPECT_TRUE(enableCapability(CAP_BLEND));
    EXPECT_TRUE(enabled(GL_BLEND));
    // Ids outside the table are refused.
    EXPECT_FALSE(enableCapability(-1));
    EXPECT_FALSE(disableCapability(RENDER_CAPABILITY_COUNT));
    EXPECT_EQ(glCapabilityOf(RENDER_CAPABILITY_COUNT), 0u);
}

// Blend function, depth function and depth mask: each field reaches GL only when it differs
// from the record, independently of the others, until the cache is invalidated.
TEST_F(RenderState, RasterStateSendsChangedFieldsOnly) {
    resetRenderState(*g);
    const auto read = [](GLenum what) {
        GLint value = 0;
        glGetIntegerv(what, &value);
        return value;
    };
    // Each row first asks for the recorded value, then changes GL directly, then asks again; the
    // row passes if GL still shows the direct change. After invalidation, the same request must
    // restore the recorded value.
    struct Row {
        const char* what;
        void (*behind)();  // changes GL past the cache
        void (*request)(); // asks the cache for the recorded value again
        GLenum query;
        GLint recorded; // the value the cache holds
    } rows[] = {
        {"blend", [] { glBlendFunc(GL_ONE, GL_ZERO); },
         [] { setBlendFunction(GL_SRC_ALPHA, GL_ONE_MINUS_SRC_ALPHA); }, GL_BLEND_SRC,
         GL_SRC_ALPHA},
        {"depth function", [] { glDepthFunc(GL_ALWAYS); }, [] { setDepthFunction(GL_LEQUAL); },
         GL_DEPTH_FUNC, GL_LEQUAL},
        {"depth mask", [] { glDepthMask(GL_FALSE); }, [] { setDepthMask(true); },
         GL_DEPTH_WRITEMASK, GL_TRUE},
    };
    for (const Row& row : rows) {
        row.request();
        row.behind();
        // The value GL shows after the direct change, for example GL_ONE as the blend source in
        // the first row.
        const GLint left = read(row.query);
        row.request();
        EXPECT_EQ(read(row.query), left) << row.what << ": a recorded value is not sent again";
        invalidateRenderStateCache();
        row.request();
        EXPECT_EQ(read(row.query), row.recorded) << row.what << ": sent once unknown";
    }
    // A real change goes through, each field on its own.
    setBlendFunction(GL_SRC_ALPHA, GL_ONE);
    setDepthFunction(GL_GREATER);
    EXPECT_EQ(read(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(read(GL_BLEND_DST), GL_ONE);
    EXPECT_EQ(read(GL_DEPTH_FUNC), GL_GREATER);
    EXPECT_EQ(read(GL_DEPTH_WRITEMASK), GL_TRUE);
    // GL_ZERO is a factor like any other, not "unknown".
    setBlendFunction(GL_ZERO, GL_ONE);
    EXPECT_EQ(read(GL_BLEND_SRC), GL_ZERO);
    // GL is changed behind the cache; the repeat of GL_ZERO, GL_ONE is then not sent, so GL keeps
    // GL_ONE. This proves GL_ZERO was recorded as a real value.
    glBlendFunc(GL_ONE, GL_ONE);
    setBlendFunction(GL_ZERO, GL_ONE);
    EXPECT_EQ(read(GL_BLEND_SRC), GL_ONE);
    // Puts the depth function back before the reset, so the GL_GREATER set above does not carry
    // into later checks. glGetError then confirms that no call in the test raised a GL error.
    setDepthFunction(GL_LESS);
    resetRenderState(*g);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

// sendRasterState undoes changes made past the cache, for the given fields only, and the
// record holds what it sent.
TEST_F(RenderState, SentRasterStateReachesGlWhateverTheRecordHolds) {
    resetRenderState(*g);
    const auto read = [](GLenum what) {
        GLint value = 0;
        glGetIntegerv(what, &value);
        return value;
    };
    // The record already holds GL_LEQUAL and true. The sendRasterState call below still has to
    // restore them, which shows it sends the fields it is given whatever the record holds.
    setDepthFunction(GL_LEQUAL);
    setDepthMask(true);
    glBlendFunc(GL_ONE, GL_ONE);
    glDepthFunc(GL_ALWAYS);
    glDepthMask(GL_FALSE);
    // Fields left out of the initializer are not sent: the depth function stays at the GL_ALWAYS
    // set directly above.
    sendRasterState({.blendSource = GL_SRC_ALPHA, .blendDestination = GL_ONE_MINUS_SRC_ALPHA});
    EXPECT_EQ(read(GL_BLEND_SRC), GL_SRC_ALPHA);
    EXPECT_EQ(read(GL_BLEND_DST), GL_ONE_MINUS_SRC_ALPHA);
    EXPECT_EQ(read(GL_DEPTH_FUNC), GL_ALWAYS) << "a field not given is left alone";
    sendRasterState({.depthFunction = GL_LEQUAL, .depthMask = 1});
    EXPECT_EQ(read(GL_DEPTH_FUNC), GL_LEQUAL);
    EXPECT_EQ(read(GL_DEPTH_WRITEMASK), GL_TRUE);
    // The record is true again: a change through the cache goes out, a repeat does not.
    setBlendFunction(GL_ONE, GL_ONE);
    EXPECT_EQ(read(GL_BLEND_SRC), GL_ONE);
    // After the send, the record again matches GL, so a repeat of GL_ONE, GL_ONE is skipped and
    // the direct GL_ZERO stays.
    glBlendFunc(GL_ZERO, GL_ONE);
    setBlendFunction(GL_ONE, GL_ONE);
    EXPECT_EQ(read(GL_BLEND_SRC), GL_ZERO);
    setDepthFunction(GL_LESS);
    resetRenderState(*g);
    EXPECT_EQ(glGetError(), static_cast<GLenum>(GL_NO_ERROR));
}

TEST_F(RenderState, AlphaTest) {
    resetRenderState(*g);
    // A reference below 1 turns the test on. A reference of 1.0, or NaN, turns it off and stores
    // 1.0.
    setAlphaTest(*g, 0.5f);
    EXPECT_TRUE(enabled(GL_ALPHA_TEST));
    EXPECT_EQ(g->alphaTestRef, 0.5f);
    glDisable(GL_ALPHA_TEST);
    setAlphaTest(*g, 0.25f); // already on in the cache: only the reference is sent
    EXPECT_FALSE(enabled(GL_ALPHA_TEST));
    GLfloat ref = 0;
    glGetFloatv(GL_ALPHA_TEST_REF, &ref);
    EXPECT_EQ(ref, 0.25f);
    // Brings GL back into line with the cache, which still records the test as on.
    glEnable(GL_ALPHA_TEST);
    setAlphaTest(*g, 0.999f);
    EXPECT_TRUE(enabled(GL_ALPHA_TEST));
    setAlphaTest(*g, 1.0f);
    EXPECT_FALSE(enabled(GL_ALPHA_TEST));
    EXPECT_EQ(g->alphaTestRef, 1.0f);
    setAlphaTest(*g, 0.3f);
    // Turns off the test that 0.3 switched on, and stores 1.0 rather than NaN.
    setAlphaTest(*g, std::nanf(""));
    EXPECT_FALSE(enabled(GL_ALPHA_TEST));
    EXPECT_EQ(g->alphaTestRef, 1.0f);
}

TEST_F(RenderState, ColourCacheSkipsRepeatsOnly) {
    // A separate cache object, not the global render-state cache. setColourCached returns true
    // when it sent the colour to GL.
    ColourCache cache;
    EXPECT_TRUE(setColourCached(cache, 1, 1, 1, 1)); // the first request always goes through
    // GL is changed directly; the repeat returns false and is not sent, so red stays 0.
    glColor4f(0, 0, 0, 0);
    EXPECT_FALSE(setColourCached(cache, 1, 1, 1, 1));
    GLfloat colour[4];
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[0], 0.0f);
    // A change in alpha alone is enough to send the colour.
    EXPECT_TRUE(setColourCached(cache, 1, 1, 1, 0.5f));
    glGetFloatv(GL_CURRENT_COLOR, colour);
    EXPECT_EQ(colour[3], 0.5f);
    const float nan = std::nanf("");
    EXPECT_TRUE(setColourCached(cache, nan, 1, 1, 1));
    EXPECT_TRUE(setColourCached(cache, nan, 1, 1, 1)); // NaN never matches
    // After invalidation, the next request goes through.
    invalidateColourCache(cache);
    EXPECT_TRUE(setColourCached(cache, -1.0f + 2.0f, 1, 1, 1));
}

TEST_F(RenderState, TextureBindingPerUnit) {
    resetRenderState(*g);
    GLuint names[4];
    glGenTextures(4, names);
    // Sprites 5 and 7 each get a plain name and a mip-mapped name, so each assertion can tell
    // which of the four names was bound.
    g->sprites[5].tex = names[0];
    g->sprites[5].texMip = names[1];
    g->sprites[7].tex = names[2];
    g->sprites[7].texMip = names[3];

    // The arguments are the first sprite, the second sprite (-1 for none) and the mip flag. A
    // single sprite goes to unit 0 and leaves unit 1 disabled, with S wrapping set to GL_REPEAT.
    bindSpriteTexture(*g, 5, -1, 0);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE1_ARB), -1);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), static_cast<GLint>(names[0]));
    EXPECT_EQ(boundSpriteId, 5);
    GLint wrap = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, &wrap);
    EXPECT_EQ(wrap, GL_REPEAT);

    // With the flag set, the texMip names are used: names[1] for sprite 5 and names[3] for sprite
    // 7.
    bindSpriteTexture(*g, 5, 7, 1); // first id to unit 1, second to unit 0, mip-mapped
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE1_ARB), static_cast<GLint>(names[1]));
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), static_cast<GLint>(names[3]));
    EXPECT_EQ(g->boundSprite2, 7);
    EXPECT_EQ(g->useMipmapped, 1);

    const uint32_t table[2] = {names[2], names[0]};
    // With a names table, the id indexes the table instead of the sprites: id 1 selects table[1],
    // which is names[0].
    bindSpriteTexture(*g, 1, -1, 0, table, 2);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), static_cast<GLint>(names[0]));
    bindSpriteTexture(*g, 2, -1, 0, table, 2); // outside the names table: no texture
    // Texturing stays enabled with name 0 bound, so the helper returns 0 rather than -1.
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), 0);
    bindSpriteTexture(*g, 70000, -1, 0); // outside the sprite table: no texture
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), 0);

    // Id -1 disables texturing on both units and leaves unit 0 active.
    bindSpriteTexture(*g, -1, -1, 0);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), -1);
    EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE1_ARB), -1);
    GLint active = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &active);
    EXPECT_EQ(active, GL_TEXTURE0_ARB);
    EXPECT_FALSE(enabled(GL_COLOR_MATERIAL)); // not touched with multitexture
    deleteTextures(4, names);
}

TEST_F(RenderState, WithoutMultitextureOneUnitAndColourMaterial) {
    resetRenderState(*g);
    // Clearing the entry points leaves a single texture unit (TearDown restores it). Only the
    // first sprite's name is bound; the second id, 4, does not replace it.
    glExtensions.glActiveTextureARB = nullptr;
    GLuint name;
    glGenTextures(1, &name);
    g->sprites[3].tex = name;
    bindSpriteTexture(*g, 3, 4, 0);
    GLint bound = 0;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(name));
    EXPECT_TRUE(enabled(GL_TEXTURE_2D));
    bindSpriteTexture(*g, -1, -1, 0);
    EXPECT_FALSE(enabled(GL_TEXTURE_2D));
    EXPECT_TRUE(enabled(GL_COLOR_MATERIAL)); // enabled again right after the defaults
    // The record agrees with GL, so a later enable request for colour material is not sent again.
    EXPECT_EQ(renderStateCache.state[CAP_COLOUR_MATERIAL], 1);
    deleteTextures(1, &name);
}

TEST_F(RenderState, TextureFilterFollowsSmoothing) {
    resetRenderState(*g);
    GLuint name;
    glGenTextures(1, &name);
    // Filters apply to the bound texture, so the texture must be bound before applyTextureFilter.
    bindTexture2D(name);
    GLint filter = 0;
    // Smoothing 0 gives GL_NEAREST for both filters; smoothing 1 gives GL_LINEAR for minification.
    setSmoothing(*g, 0);
    applyTextureFilter(*g);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MAG_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_NEAREST);
    setSmoothing(*g, 1);
    applyTextureFilter(*g);
    glGetTexParameteriv(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, &filter);
    EXPECT_EQ(filter, GL_LINEAR);
    deleteTextures(1, &name);
}

// Reads a parameter of the texture bound on the active unit.
GLint textureParameter(GLenum parameter) {
    GLint value = 0;
    glGetTexParameteriv(GL_TEXTURE_2D, parameter, &value);
    return value;
}

GLint activeUnit() {
    GLint unit = 0;
    glGetIntegerv(GL_ACTIVE_TEXTURE_ARB, &unit);
    return unit;
}

// Each row changes GL behind the cache's back; the same request then sends nothing, and after
// invalidateRenderStateCache() it sends everything again.
TEST_F(RenderState, RepeatedRequestsSendNothingUntilInvalidated) {
    resetRenderState(*g);
    GLuint names[2];
    glGenTextures(2, names);
    g->sprites[5].tex = names[0];
    // Each row's direct change uses names[1] as the other texture where it needs one; stillAsLeft
    // is true while GL still shows that change.
    struct Row {
        const char* what;
        void (*behind)(GLuint other);
        bool (*stillAsLeft)(GLuint other); // GL still shows the change made behind
    } rows[] = {
        {"binding", [](GLuint other) { glBindTexture(GL_TEXTURE_2D, other); },
         [](GLuint other) {
             GLint bound = 0;
             glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
             return bound == static_cast<GLint>(other);
         }},
        {"wrap", [](GLuint) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_WRAP_S, GL_REPEAT); },
         [](GLuint) { return textureParameter(GL_TEXTURE_WRAP_S) == GL_REPEAT; }},
        {"filter", [](GLuint) { glTexParameteri(GL_TEXTURE_2D, GL_TEXTURE_MIN_FILTER, GL_LINEAR); },
         [](GLuint) { return textureParameter(GL_TEXTURE_MIN_FILTER) == GL_LINEAR; }},
        {"texturing", [](GLuint) { glDisable(GL_TEXTURE_2D); },
         [](GLuint) { return glIsEnabled(GL_TEXTURE_2D) == GL_FALSE; }},
        {"unit 1",
         [](GLuint) {
             glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
             glEnable(GL_TEXTURE_2D);
             glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
         },
         [](GLuint) {
             glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB);
             const bool on = glIsEnabled(GL_TEXTURE_2D) == GL_TRUE;
             glExtensions.glActiveTextureARB(GL_TEXTURE0_ARB);
             return on;
         }},
        {"active unit", [](GLuint) { glExtensions.glActiveTextureARB(GL_TEXTURE1_ARB); },
         [](GLuint) { return activeUnit() == GL_TEXTURE1_ARB; }},
    };
    for (const Row& row : rows) {
        // Each pass starts by sending the recorded state: names[0] on unit 0, clamp-to-edge
        // wrapping, GL_NEAREST filters from smoothing 0, unit 1 off and unit 0 active. Each direct
        // change then goes against one part of that state.
        setSmoothing(*g, 0);
        bindSpriteTextureForQuad(*g, 5);
        applyTextureFilter(*g);
        row.behind(names[1]);
        bindSpriteTextureForQuad(*g, 5);
        applyTextureFilter(*g);
        EXPECT_TRUE(row.stillAsLeft(names[1])) << row.what;
        invalidateRenderStateCache();
        // With the record unknown, every field is sent again, so each direct change is undone and
        // all the checks below hold whichever row ran.
        bindSpriteTextureForQuad(*g, 5);
        applyTextureFilter(*g);
        EXPECT_FALSE(row.stillAsLeft(names[1])) << row.what;
        EXPECT_EQ(activeUnit(), GL_TEXTURE0_ARB) << row.what;
        EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE0_ARB), static_cast<GLint>(names[0])) << row.what;
        EXPECT_EQ(boundTextureOnUnit(GL_TEXTURE1_ARB), -1) << row.what;
        EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_S), GL_CLAMP_TO_EDGE) << row.what;
        EXPECT_EQ(textureParameter(GL_TEXTURE_MIN_FILTER), GL_NEAREST) << row.what;
    }
    deleteTextures(2, names);
}

// GL unbinds a deleted texture and may hand its name out again, as a new texture with the
// default parameters: the cache must send the binding and the parameters again.
TEST_F(RenderState, DeletedNamesAreForgotten) {
    resetRenderState(*g);
    GLuint name;
    glGenTextures(1, &name);
    // Selecting unit 0 first makes the binding be recorded under units[0], the entry checked after
    // the delete.
    selectTextureUnit(0);
    bindTexture2D(name);
    setTextureWrap(GL_CLAMP_TO_EDGE);
    setTextureFilters(GL_NEAREST, GL_NEAREST);
    // deleteTextures also drops the name from the cache. The record for unit 0 becomes 0, which
    // matches GL's own unbinding.
    deleteTextures(1, &name);
    GLint bound = -1;
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, 0);
    EXPECT_EQ(drawStateCache.units[0].texture, 0u);
    // If the name were not forgotten, the cache would take this binding and the parameters below
    // as already sent, and skip them.
    bindTexture2D(name); // a fresh texture under the old name, as uploads make them
    glGetIntegerv(GL_TEXTURE_BINDING_2D, &bound);
    EXPECT_EQ(bound, static_cast<GLint>(name));
    setTextureWrap(GL_CLAMP_TO_EDGE);
    setTextureFilters(GL_NEAREST, GL_NEAREST);
    // A fresh texture defaults to GL_REPEAT for T wrapping and GL_LINEAR for magnification, so
    // these values can only come from the setters.
    EXPECT_EQ(textureParameter(GL_TEXTURE_WRAP_T), GL_CLAMP_TO_EDGE);
    EXPECT_EQ(textureParameter(GL_TEXTURE_MAG_FILTER), GL_NEAREST);
    deleteTextures(1, &name);
    const uint32_t none = 0;
    deleteTextures(1, &none); // name 0 is skipped, as GL skips it
    // The cache keeps its entry for name 0.
    EXPECT_EQ(drawStateCache.textures.count(0), 1u);
}

TEST_F(RenderState, ClientArraysSendChangedPointersOnly) {
    resetRenderState(*g);
    // Static, so the addresses GL holds as array pointers stay valid.
    static float a[8], b[8];
    auto pointer = [] {
        void* p = nullptr;
        glGetPointerv(GL_VERTEX_ARRAY_POINTER, &p);
        return p;
    };
    // Enables the vertex array and sends the pointer.
    useVertexArray(2, GL_FLOAT, 0, a);
    EXPECT_EQ(pointer(), a);
    EXPECT_TRUE(glIsEnabled(GL_VERTEX_ARRAY));
    glVertexPointer(2, GL_FLOAT, 0, b); // behind the cache
    useVertexArray(2, GL_FLOAT, 0, a);
    EXPECT_EQ(pointer(), b);
    // The stride is part of what is compared, so the pointer is sent again even though it is
    // unchanged.
    useVertexArray(2, GL_FLOAT, 8, a); // another stride is another pointer
    EXPECT_EQ(pointer(), a);
    useTexCoordArray(2, GL_FLOAT, 0, b);
    useColourArray(4, GL_FLOAT, 0, b);
    EXPECT_TRUE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_TRUE(glIsEnabled(GL_COLOR_ARRAY));
    disableClientArrays();
    EXPECT_FALSE(glIsEnabled(GL_VERTEX_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_TEXTURE_COORD_ARRAY));
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
    glEnableClientState(GL_COLOR_ARRAY); // behind the cache, then told
    // Invalidating makes the cache treat the array state as unknown, so the disable below reaches
    // GL even though the record already says the colour array is off.
    invalidateRenderStateCache();
    disableColourArray();
    EXPECT_FALSE(glIsEnabled(GL_COLOR_ARRAY));
}

} // namespace
} // namespace tdl
