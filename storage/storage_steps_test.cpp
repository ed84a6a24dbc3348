// The archive slots' start-up and shutdown steps: both made, aimed at the program file, freed.
#include "storage/storage_steps.h"

#include <gtest/gtest.h>

#include "storage/packed_archive.h"

namespace tdl {
namespace {

TEST(ArchiveSlotSteps, StartUpMakesBothSlotsAndShutdownFreesThem) {
    createArchiveSlots();
    ASSERT_NE(mediaArchiveSlot, nullptr);
    ASSERT_NE(movieArchiveSlot, nullptr);
    EXPECT_NE(mediaArchiveSlot, movieArchiveSlot);
    aimArchiveSlotsAtProgramFile("/opt/game/tile_link");
    for (const ArchiveSlot* slot : {mediaArchiveSlot, movieArchiveSlot}) {
        EXPECT_STREQ(slot->archivePath, "/opt/game/tile_link");
        EXPECT_EQ(slot->enabled, 1);
    }
    destroyArchiveSlots();
    EXPECT_EQ(mediaArchiveSlot, nullptr);
    EXPECT_EQ(movieArchiveSlot, nullptr);
}

} // namespace
} // namespace tdl
