// The runtime's set-up and tear-down: channels closed and cleared, loop SUB names emptied;
// the program entry's set-up puts the tear-down on the exit list.
#include "system/runtime_setup.h"

#include "runtime/end_of_run_hooks.h"
#include "runtime/file_reader.h"
#include "runtime/runtime_errors.h"
#include "runtime/sub_calls.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <string>

using namespace tdl;

namespace {
bool channelClosed(const FileReader& c) {
    return !c.file && c.memBlock == nullptr && c.size == 0 && c.position == 0;
}
} // namespace

TEST(RuntimeSetup, TearDownClosesChannelsAndLoopNames) {
    tdl::testing::ScratchFolder scratch;
    const std::string path = scratch.write("channel.txt", "abc");
    ASSERT_TRUE(fileReaderOpen(fileChannels[3], path.c_str()));
    FileReader second{};
    EXPECT_FALSE(openForAppend(second, path.c_str())); // a writer is refused while it is read
    static const uint8_t block[4] = {1, 2, 3, 4};
    fileChannels[5].memBlock = block;
    fileChannels[5].size = 4;
    fileChannels[5].position = 2;
    stringAssignCString(currentLoopSubName, "LOOP");
    stringAssignCString(pendingLoopSubName, "NEXT");

    initRuntimeGlobals(0);
    for (const FileReader& c : fileChannels)
        EXPECT_TRUE(channelClosed(c));
    EXPECT_EQ(currentLoopSubName.capacity, 0u);
    EXPECT_EQ(pendingLoopSubName.length, 0);
    EXPECT_EQ(block[3], 4);                           // the block is only forgotten
    ASSERT_TRUE(openForAppend(second, path.c_str())); // the handle was closed
    fileReaderClose(second);

    // Set-up clears whatever the channels held.
    fileChannels[0].size = 9;
    fileChannels[7].memBlock = block;
    initRuntimeGlobals(1);
    for (const FileReader& c : fileChannels)
        EXPECT_TRUE(channelClosed(c));
    EXPECT_EQ(currentLoopSubName.length, 0);
}

namespace {
// Registered on the exit list before the set-up, so it runs after the tear-down.
void exitWithChannelState() {
    _exit(channelClosed(fileChannels[3]) && currentLoopSubName.length == 0 ? 0 : 1);
}
} // namespace

TEST(RuntimeSetup, EntrySetUpClearsNowAndTearsDownAtExit) {
    // The death test's child runs the test again: it opens the parent's file.
    tdl::testing::ScratchFolder scratch{tdl::testing::ScratchFolder::SharedWithChildren{}};
    const std::string path = scratch.write("channel.txt", "abc");
    EXPECT_EXIT(
        {
            std::atexit(exitWithChannelState);
            fileChannels[6].size = 9;
            setUpRuntimeGlobalsForRun();
            if (!channelClosed(fileChannels[6])) _exit(2);
            if (!fileReaderOpen(fileChannels[3], path.c_str())) _exit(3);
            stringAssignCString(currentLoopSubName, "LOOP");
            setUpRuntimeGlobalsForRun(); // once per process: the open channel stays
            if (channelClosed(fileChannels[3])) _exit(4);
            std::exit(5);
        },
        ::testing::ExitedWithCode(0), "");
}

TEST(RuntimeSetup, TextForAClosedPipeIsLostAndTheRunGoesOn) {
    // Standard output and error are a pipe whose reader has gone: the error line, the
    // prints and the closing "exit" line are lost, and the process still ends with 0.
    EXPECT_EXIT(
        {
            int fds[2];
            if (pipe(fds) != 0) _exit(2);
            close(fds[0]);
            if (dup2(fds[1], 1) < 0 || dup2(fds[1], 2) < 0) _exit(3);
            close(fds[1]);
            setUpRuntimeGlobalsForRun();
            raiseRuntimeError(ERR_NO_SUCH_FILE);
            printToStdout(StringValue("to standard output\n"));
            printToStderr(StringValue("to standard error\n"));
            exitAfterEndOfRun();
        },
        ::testing::ExitedWithCode(0), "");
}
