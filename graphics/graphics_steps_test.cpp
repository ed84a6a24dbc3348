// The graphics object's start-up and shutdown steps. The start-up font steps are tested with
// the font commands (font_commands_test.cpp).
#include "graphics/graphics_steps.h"

#include <gtest/gtest.h>

namespace tdl {
namespace {

TEST(GraphicsObjectSteps, StartUpMakesTheObjectAndShutdownDestroysIt) {
    ASSERT_EQ(graphicsEngine, nullptr);
    createGraphicsObject();
    ASSERT_NE(graphicsEngine, nullptr);
    EXPECT_EQ(graphicsEngine->window, nullptr); // the display is made by the next step
    destroyGraphicsObject();
    EXPECT_EQ(graphicsEngine, nullptr);
    destroyGraphicsObject(); // a second shutdown finds none
}

} // namespace
} // namespace tdl
