// Tests of the shutdown order over the engine objects: the session, the input object, the
// graphics object and the 3D object are released and their pointers cleared, the main window
// handle is cleared, and the debug-mode end report precedes the shutdown lines.
#include "engine3d/engine3d_fixture_testlib.h"
#include "engine3d/engine3d_steps.h"
#include "engine3d/lumora3d.h"
#include "frame/end_of_run.h"
#include "frame/frame_globals.h"
#include "graphics/graphics_object.h"
#include "input/input_state.h"
#include "net/net_session.h"
#include "net/session_commands.h"
#include "net/session_peers_testlib.h"
#include "net/socket_layer.h"
#include "runtime/runtime_errors.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace tdl {
namespace {

using testing::ScratchFolder;

// The log goes to a folder shared with the death test's child; the shutdown's change of
// the working folder is undone after each test.
class ShutdownOrderTest : public ::testing::Test {
  protected:
    void SetUp() override { scratch.useAsTemporaryFolder(); }
    ScratchFolder scratch{ScratchFolder::SharedWithChildren{}};
    const testing::ScopedCurrentFolder workingFolder;
};

TEST_F(ShutdownOrderTest, EveryObjectIsReleasedAndTheWorkingFolderIsTheProgramFolder) {
    graphicsEngine = new OpenGLLumora();
    inputState = new InputState();
    constructInput(*inputState);
    netSession = createNetSession();
    mainWindow = graphicsEngine->window; // no window was made: nothing to destroy twice
    std::filesystem::current_path(scratch.root);
    shutdownEngine();
    EXPECT_EQ(graphicsEngine, nullptr);
    EXPECT_EQ(inputState, nullptr);
    EXPECT_EQ(netSession, nullptr);
    EXPECT_EQ(mainWindow, nullptr);
    EXPECT_EQ(std::filesystem::current_path(),
              std::filesystem::canonical("/proc/self/exe").parent_path());
    EXPECT_EQ(scratch.read("ErrorLog.txt"), "Shut down TDL\ntdl is shut down\n");
    shutdownEngine(); // a second call finds no graphics object
    EXPECT_EQ(scratch.read("ErrorLog.txt"), "Shut down TDL\ntdl is shut down\n");
}

// The 3D object goes after the graphics object it was bound to.
TEST_F(ShutdownOrderTest, The3DObjectIsDestroyedAfterTheGraphicsObject) {
    if (!testing::makeEngine3DTestContext()) GTEST_SKIP() << "no GL context";
    graphicsEngine = new OpenGLLumora();
    ASSERT_TRUE(createEngine3D(*graphicsEngine));
    shutdownEngine();
    EXPECT_EQ(graphicsEngine, nullptr);
    EXPECT_EQ(engine3D, nullptr);
}

TEST_F(ShutdownOrderTest, NoSocketStaysOpen) {
    // The game's own start-up and the two of a session: fewer than the releases that follow.
    for (int i = 0; i < 3; ++i)
        ASSERT_TRUE(netStartup());
    const int slot = netListenTcp(0);
    ASSERT_GE(slot, 0);
    graphicsEngine = new OpenGLLumora();
    netSession = createNetSession();
    shutdownEngine();
    EXPECT_EQ(socketTable[slot].socket, -1);
    EXPECT_EQ(netStartupCount, 0);
}

// The host sees each local player's leave: they went out while the worker still ran (its
// end closes the link), so before it was stopped.
TEST_F(ShutdownOrderTest, LeaveMessagesGoOutBeforeTheWorkerStops) {
    graphicsEngine = new OpenGLLumora();
    netSession = createNetSession();
    netStartup();
    FakeHost host;
    ASSERT_EQ(host.join(101), 1); // the query record is 101
    std::thread answering([&] {
        SessionMessageHeader header;
        std::string payload;
        if (host.link.read(header, payload, 5000) && header.type == MSG_ANNOUNCE)
            host.link.send(MSG_ASSIGN_ID, 102, 0);
    });
    ASSERT_EQ(registerPlayerName(StringValue("player")), 102);
    answering.join();
    // The worker closes the link as it ends: a leave sent after that would never arrive.
    std::vector<std::string> seen;
    std::thread reading([&] {
        SessionMessageHeader header;
        std::string payload;
        while (host.link.read(header, payload, 3000))
            seen.push_back(std::to_string(header.type) + ":" + std::to_string(header.fromId));
    });
    shutdownEngine();
    reading.join();
    EXPECT_EQ(netSession, nullptr);
    EXPECT_EQ(seen, (std::vector<std::string>{"4:101", "4:102"}));
}

TEST_F(ShutdownOrderTest, DebugModeEndReportComesFirst) {
    EXPECT_EXIT(
        {
            debugModeSetting = 1;
            graphicsEngine = new OpenGLLumora();
            endApplication();
        },
        ::testing::ExitedWithCode(0), "");
    EXPECT_EQ(scratch.read("ErrorLog.txt"),
              "-End On Line\n0\n-1\n0\n0\nShut down TDL\ntdl is shut down\n");
}

} // namespace
} // namespace tdl
