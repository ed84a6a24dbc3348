// Texture backup on a real GL context: the records written, the sprites made again with
// their exact pixels, damaged and forged files, the file's creation rules, write failures
// and the host entry.
#include "graphics/texture_backup.h"

#include "graphics/graphics_fixture_testlib.h"
#include "graphics/sprite_pixels.h"
#include "graphics/sprite_store.h"
#include "testing/file_contents.h"

#include <gtest/gtest.h>
#include <sys/resource.h>
#include <sys/stat.h>

#include <csignal>
#include <filesystem>
#include <string>
#include <vector>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using testing::Bytes;

// Pixels of a w x h test image: every byte differs from its neighbours, alpha included.
Bytes patternPixels(int32_t w, int32_t h, uint8_t seed) {
    // Byte i is seed + 7i modulo 256, so seed 1 gives 1, 8, 15, 22, and a shifted or swapped byte
    // shows up.
    Bytes p(static_cast<size_t>(w) * h * 4);
    for (size_t i = 0; i < p.size(); ++i)
        p[i] = static_cast<uint8_t>(seed + i * 7);
    return p;
}

// Low byte first, the same layout as the backup's header.
void appendInt32(Bytes& out, int32_t value) {
    const auto v = static_cast<uint32_t>(value);
    for (int shift = 0; shift < 32; shift += 8)
        out.push_back(static_cast<uint8_t>(v >> shift));
}

// One record as the backup stores it; the pixels given may be fewer than w * h * 4.
Bytes record(int32_t id, int32_t w, int32_t h, const Bytes& pixels) {
    Bytes out;
    appendInt32(out, id);
    appendInt32(out, w);
    appendInt32(out, h);
    out.insert(out.end(), pixels.begin(), pixels.end());
    return out;
}

Bytes concat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& part : parts)
        out.insert(out.end(), part.begin(), part.end());
    return out;
}

class TextureBackup : public testing::GraphicsObjectTest {
  protected:
    // The name is read after the temporary folder moves to the scratch folder, since the backup
    // file name is taken from that folder.
    void SetUp() override {
        GraphicsObjectTest::SetUp();
        scratch.useAsTemporaryFolder();
        name = textureBackupFileName(*g);
    }
    void TearDown() override {
        // Returns early when the base fixture made no graphics object; otherwise every sprite with
        // a non-zero width is deleted.
        if (!g) return;
        for (int32_t id = 0; id < SPRITE_TABLE_SIZE; ++id)
            if (g->sprites[id].w != 0) deleteSprite(*g, id);
    }

    void makeSprite(int32_t id, int32_t w, int32_t h, const Bytes& pixels) {
        ImageBuffer image;
        // An ASSERT in this void helper only returns from the helper, so the test carries on after
        // a failed setup.
        ASSERT_TRUE(resizeImageBuffer(image, w, h));
        std::copy(pixels.begin(), pixels.end(), image.pixels);
        ASSERT_TRUE(createSpriteFromImage(*g, id, image, false));
    }

    // The sprite's pixels read back from its texture; empty for a free id.
    Bytes spritePixels(int32_t id) {
        ImageBuffer image;
        if (!readSpriteImage(*g, id, image)) return {};
        return Bytes(image.pixels, image.pixels + int64_t{image.width} * image.height * 4);
    }

    // Uses width above 0, the same test the backup applies when it chooses sprites to write.
    std::vector<int32_t> usedIds() const {
        std::vector<int32_t> ids;
        for (int32_t id = 0; id < SPRITE_TABLE_SIZE; ++id)
            if (g->sprites[id].w > 0) ids.push_back(id);
        return ids;
    }

    std::string name;
};

// Sprite 65536 is beyond TEXTURE_BACKUP_LAST_ID and gets no record. Before the restore, sprite 5
// is deleted and the font slot gets a 2 x 2 image, so both checks show that the file's contents
// win.
TEST_F(TextureBackup, SpritesAndFontTexturesComeBackWithTheirExactPixels) {
    const Bytes small = patternPixels(3, 2, 1), font = patternPixels(4, 4, 90);
    makeSprite(5, 3, 2, small);
    makeSprite(FONT_SPRITE_BASE, 4, 4, font);
    makeSprite(TEXTURE_BACKUP_LAST_ID, 1, 1, {1, 2, 3, 4});
    makeSprite(65536, 1, 1, {9, 9, 9, 9}); // beyond the ids a backup holds

    ASSERT_EQ(swapTexturesWithTempFile(*g, 0), 1);
    // A 3 x 2 sprite is a record of 12 + 24 bytes; records follow in increasing id order.
    EXPECT_EQ(testing::readBytes(name),
              concat({record(5, 3, 2, small), record(FONT_SPRITE_BASE, 4, 4, font),
                      record(TEXTURE_BACKUP_LAST_ID, 1, 1, {1, 2, 3, 4})}));
    EXPECT_EQ(spritePixels(5), small) << "the backup leaves the sprites as they are";

    deleteSprite(*g, 5);
    makeSprite(FONT_SPRITE_BASE, 2, 2, patternPixels(2, 2, 200));
    ASSERT_EQ(swapTexturesWithTempFile(*g, 1), 1);
    EXPECT_EQ(getSpriteSize(*g, 5).w, 3);
    EXPECT_EQ(getSpriteSize(*g, 5).h, 2);
    EXPECT_EQ(spritePixels(5), small);
    EXPECT_EQ(spritePixels(FONT_SPRITE_BASE), font);
    EXPECT_EQ(g->sprites[FONT_SPRITE_BASE].texMip, 0u) << "restored as a font texture";
    EXPECT_NE(g->sprites[5].texMip, 0u) << "restored as a user sprite";
    EXPECT_EQ(spritePixels(TEXTURE_BACKUP_LAST_ID), (Bytes{1, 2, 3, 4}));
    EXPECT_FALSE(fs::exists(name)) << "the restore deletes the file";

    // The log holds exactly the lines of one backup and one restore, with the name quoted.
    EXPECT_EQ(testing::readErrorLog(), "move textures from mem to temp file\n   \"" + name +
                                           "\"\n   ...done\nrestoring textures from temp file\n"
                                           "   ...done\n");
}

// With sprite 7 gone, the second backup writes no record, so the first file is replaced by an
// empty one. Restoring it reads nothing, still returns 1 and deletes the file.
TEST_F(TextureBackup, ASecondBackupReplacesTheFirstAndAnEmptyOneRestoresNothing) {
    makeSprite(7, 2, 2, patternPixels(2, 2, 3));
    ASSERT_EQ(swapTexturesWithTempFile(*g, 0), 1);
    deleteSprite(*g, 7);
    ASSERT_EQ(swapTexturesWithTempFile(*g, 0), 1);
    ASSERT_TRUE(fs::exists(name));
    EXPECT_EQ(fs::file_size(name), 0u);
    ASSERT_EQ(swapTexturesWithTempFile(*g, 1), 1);
    EXPECT_TRUE(usedIds().empty());
    EXPECT_FALSE(fs::exists(name));
}

// Height 0 makes the read fail and the image buffer is released, so record 1 is 1, 0, 0 with no
// pixels rather than sprite 0's four bytes.
TEST_F(TextureBackup, ASpriteWhosePixelsCannotBeReadGetsAnEmptyRecord) {
    makeSprite(0, 1, 1, {1, 2, 3, 4});
    makeSprite(1, 2, 2, patternPixels(2, 2, 0));
    g->sprites[1].h = 0; // a width without a height: no image to read back
    ASSERT_EQ(swapTexturesWithTempFile(*g, 0), 1);
    EXPECT_EQ(testing::readBytes(name),
              concat({record(0, 1, 1, {1, 2, 3, 4}), record(1, 0, 0, {})}))
        << "never the pixels of the sprite before it";
}

// With no file the restore fails after logging only its first line.
TEST_F(TextureBackup, RestoreWithoutABackupFails) {
    EXPECT_EQ(swapTexturesWithTempFile(*g, 1), 0);
    EXPECT_EQ(testing::readErrorLog(), "restoring textures from temp file\n");
}

// A damaged or forged file: the records before the first bad one become sprites, nothing
// after it is read, and the sprite the bad record names is left alone.
TEST_F(TextureBackup, DamagedFilesRestoreOnlyTheValidRecordsBeforeTheFault) {
    // Record 3 comes after each bad record and must never appear; sprite 2 must keep its own four
    // bytes.
    const Bytes good = record(1, 2, 1, patternPixels(2, 1, 10));
    const Bytes later = record(3, 1, 1, {5, 6, 7, 8});
    // The over-limit case supplies all of its bytes, so only the side limit can reject it. The
    // wrapping case needs 65536 x 65536 x 4 = 2^34 bytes, which is 0 in 32 bits but far beyond the
    // file in 64.
    const int32_t overLimit = maxTextureSide() + 1;
    const struct {
        const char* what;
        Bytes tail;
    } cases[] = {
        {"pixels cut short", record(2, 2, 2, patternPixels(2, 1, 0))},
        {"header cut short", Bytes{2, 0, 0, 0, 1, 0}},
        {"negative id", concat({record(-1, 1, 1, {1, 1, 1, 1}), later})},
        {"id above 65535", concat({record(65536, 1, 1, {1, 1, 1, 1}), later})},
        {"negative width", concat({record(2, -1, 1, {}), later})},
        {"negative height", concat({record(2, 1, -4, {}), later})},
        {"size whose 32-bit byte count wraps to 0", concat({record(2, 65536, 65536, {}), later})},
        {"size beyond the file", concat({record(2, 1000, 1000, patternPixels(1, 1, 0)), later})},
        {"side above the texture limit",
         concat({record(2, overLimit, 1, patternPixels(overLimit, 1, 0)), later})},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // Sprite 2 is made again each round, so a record 2 that was wrongly applied would show as
        // changed pixels.
        makeSprite(2, 1, 1, {40, 41, 42, 43});
        testing::writeBytes(name, concat({good, c.tail}));
        EXPECT_EQ(swapTexturesWithTempFile(*g, 1), 1);
        EXPECT_EQ(usedIds(), (std::vector<int32_t>{1, 2}));
        EXPECT_EQ(spritePixels(1), patternPixels(2, 1, 10));
        EXPECT_EQ(spritePixels(2), (Bytes{40, 41, 42, 43}));
        EXPECT_FALSE(fs::exists(name));
        // Both are deleted so the next case starts with no sprites.
        deleteSprite(*g, 1);
        deleteSprite(*g, 2);
    }
}

// A 0 x 0 record removes sprite 4, and reading goes on to record 6.
TEST_F(TextureBackup, AnEmptyRecordDeletesItsSprite) {
    makeSprite(4, 1, 1, {1, 2, 3, 4});
    testing::writeBytes(name, concat({record(4, 0, 0, {}), record(6, 1, 1, {9, 8, 7, 6})}));
    EXPECT_EQ(swapTexturesWithTempFile(*g, 1), 1);
    EXPECT_EQ(usedIds(), (std::vector<int32_t>{6}));
}

// The name starts as a link to victim; the backup removes the link and creates a file, so victim
// keeps its bytes. lstat does not follow links, so S_ISREG shows the name is no longer a link.
// umask 022 removes no read bits, so the 0600 result comes from the mode the file is created with.
TEST_F(TextureBackup, TheFileIsNewPrivateAndNeverWrittenThroughALink) {
    makeSprite(0, 1, 1, {1, 2, 3, 4});
    const fs::path victim = dir / "victim";
    testing::writeBytes(victim, {'k', 'e', 'e', 'p'});
    fs::create_symlink(victim, name);
    umask(022);

    ASSERT_EQ(swapTexturesWithTempFile(*g, 0), 1);
    EXPECT_EQ(testing::readBytes(victim), (Bytes{'k', 'e', 'e', 'p'}));
    struct stat st;
    ASSERT_EQ(lstat(name.c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    EXPECT_EQ(testing::readBytes(name), record(0, 1, 1, {1, 2, 3, 4}));
}

TEST_F(TextureBackup, ABackupThatCannotBeCreatedFails) {
    // A folder with something in it cannot be removed to make room for the file.
    fs::create_directory(name);
    testing::writeBytes(fs::path(name) / "inside", {1});
    // Only the first log line appears and the folder is left in place.
    EXPECT_EQ(swapTexturesWithTempFile(*g, 0), 0);
    EXPECT_TRUE(fs::is_directory(name));
    EXPECT_EQ(testing::readErrorLog(),
              "move textures from mem to temp file\n   \"" + name + "\"\n");
    fs::remove_all(name);

    // A memory-file name takes no writes.
    testing::MemoryFile block(Bytes(16, 0));
    // Pointing the temporary folder at a memory-file name gives a memory-file backup name, which
    // is refused before anything reaches the disk.
    scratch.setTemporaryFolder(block.name.c_str());
    const std::string memoryName = textureBackupFileName(*g);
    EXPECT_EQ(swapTexturesWithTempFile(*g, 0), 0);
    EXPECT_FALSE(fs::exists(memoryName));
}

TEST_F(TextureBackup, AWriteFailureFailsAndLeavesNoPartialFile) {
    makeSprite(0, 1, 1, {1, 2, 3, 4});
    makeSprite(1, 64, 64, patternPixels(64, 64, 0));
    // Files may grow to 4 KiB: the log fits, the second record does not.
    struct rlimit old;
    ASSERT_EQ(getrlimit(RLIMIT_FSIZE, &old), 0);
    // SIGXFSZ is ignored so that going over the limit fails the write instead of ending the
    // process; record 1 needs 12 + 64 x 64 x 4 = 16396 bytes.
    auto oldHandler = std::signal(SIGXFSZ, SIG_IGN);
    struct rlimit limited = old;
    limited.rlim_cur = 4096;
    ASSERT_EQ(setrlimit(RLIMIT_FSIZE, &limited), 0);
    const uint8_t result = swapTexturesWithTempFile(*g, 0);
    // The limit and the handler are restored before any check, so a failing expectation cannot
    // leave them in place.
    setrlimit(RLIMIT_FSIZE, &old);
    std::signal(SIGXFSZ, oldHandler);

    EXPECT_EQ(result, 0);
    EXPECT_FALSE(fs::exists(name));
    // No done line shows that the failure path ran.
    EXPECT_EQ(testing::readErrorLog().find("...done"), std::string::npos);
}

// graphicsEngine starts null here. swapTextures(1) after the restore fails because the restore
// deleted the file, and the global is reset to null for later tests.
TEST_F(TextureBackup, TheHostEntryWorksOnTheGraphicsObject) {
    EXPECT_EQ(swapTextures(0), 0) << "no graphics object";
    EXPECT_STREQ(textureBackupFileName(), "");
    graphicsEngine = g.get();
    makeSprite(9, 1, 1, {4, 3, 2, 1});
    EXPECT_EQ(textureBackupFileName(), name);
    EXPECT_EQ(swapTextures(0), 1);
    deleteSprite(*g, 9);
    EXPECT_EQ(swapTextures(7), 1) << "any non-zero flag restores";
    EXPECT_EQ(spritePixels(9), (Bytes{4, 3, 2, 1}));
    EXPECT_EQ(swapTextures(1), 0) << "the file went with the restore";
    graphicsEngine = nullptr;
}

} // namespace
} // namespace tdl
