// The 3D object's steps: start-up creates the one object on the graphics object, the frame
// step closes its shadow pass through the installed setter, shutdown destroys it.
#include "engine3d/engine3d_steps.h"

#include <gtest/gtest.h>

#include <utility>
#include <vector>

#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/lumora3d.h"
#include "engine3d/stencil_shadows.h"
#include "testing/scratch_folder.h"

namespace tdl {
namespace {

using testing::ScratchFolder;

std::vector<std::pair<Lumora3D*, uint8_t>> shadowCalls;
void recordShadowPass(Lumora3D& engine, uint8_t on) {
    shadowCalls.push_back({&engine, on});
}

TEST(Engine3DSteps, StartupCreatesTheObjectTheFrameStepClosesItsShadowPass) {
    if (!testing::makeEngine3DTestContext()) GTEST_SKIP() << "no GL context";
    ScratchFolder scratch;
    scratch.useAsTemporaryFolder();
    ASSERT_EQ(engine3D, nullptr);
    setShadowPassHook = recordShadowPass;
    shadowCalls.clear();
    endShadowPass(); // no 3D object yet: nothing to close
    EXPECT_TRUE(shadowCalls.empty());

    OpenGLLumora g;
    ASSERT_TRUE(createEngine3D(g));
    ASSERT_NE(engine3D, nullptr);
    EXPECT_EQ(g.lumora3D, engine3D);
    EXPECT_EQ(engine3D->slots.count, 4096u);
    EXPECT_EQ(setShadowPassHook, &applyShadowPass);

    setShadowPassHook = recordShadowPass;
    endShadowPass();
    setShadowPassHook = nullptr;
    ASSERT_EQ(shadowCalls.size(), 1u);
    EXPECT_EQ(shadowCalls[0].first, engine3D);
    EXPECT_EQ(shadowCalls[0].second, 0);

    setShadowPassHook = applyShadowPass;
    destroyEngine3D();
    EXPECT_EQ(engine3D, nullptr);
    EXPECT_EQ(setShadowPassHook, nullptr);
    destroyEngine3D(); // a second shutdown finds none
}

} // namespace
} // namespace tdl
