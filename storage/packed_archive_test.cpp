// Tests of the archive slots: lookups by base name from file and memory carriers, both
// directory layouts, memory and temporary-file results and their release, existing files
// winning, slots switching off, and damaged or forged directories and entries.
#include "storage/packed_archive.h"

#include "platform/files.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"
#include "testing/archive_writer.h"
#include "testing/file_contents.h"
#include "testing/held_file.h"
#include "testing/scratch_folder.h"
#include "testing/text_values.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <memory>
#include <optional>
#include <random>
#include <string>
#include <vector>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using testing::archiveTrailer;
using testing::buildArchive;
using testing::directoryRecord;
using testing::MemoryFile;
using testing::packLzoBlock;
using testing::ScratchFolder;
using testing::TestArchiveEntry;

using testing::randomBytes;

// The content of a live memory-file name; "<dead>" once its block is released.
std::string memoryContent(const std::string& name) {
    uint64_t size = 0;
    const uint8_t* block = findMemoryFile(name.c_str(), size);
    if (block == nullptr) return "<dead>";
    return std::string(reinterpret_cast<const char*>(block), static_cast<size_t>(size));
}

const std::string PROGRAM = "\x7f"
                            "ELF program bytes that come before the archive";

class PackedArchiveTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_FALSE(scratch.root.empty());
        fs::create_directory(scratch.at("tmp"));
        scratch.setTemporaryFolder(scratch.at("tmp").c_str());
        inScratch.emplace(scratch.root);
        mediaArchiveSlot = newArchiveSlot();
        movieArchiveSlot = newArchiveSlot();
    }
    void TearDown() override {
        deleteArchiveSlot(movieArchiveSlot);
        deleteArchiveSlot(mediaArchiveSlot);
        movieArchiveSlot = mediaArchiveSlot = nullptr;
        inScratch.reset();
    }
    // Writes the carrier file and aims both slots at it.
    std::string aimAt(const std::string& bytes) {
        std::string path = scratch.write("game.exe", bytes);
        resetArchiveSlots(path.c_str(), path.c_str());
        return path;
    }
    int32_t lookup(ArchiveSlot* slot, const char* name, bool wantMemory = true) {
        char buffer[ARCHIVE_PATH_SIZE];
        std::memset(buffer, '#', sizeof buffer);
        int32_t result = resolveThroughArchive(slot, name, buffer, wantMemory);
        destination = buffer;
        return result;
    }
    std::string temporary(const std::string& name) { return scratch.at("tmp") + "/" + name; }

    ScratchFolder scratch;
    std::optional<testing::ScopedCurrentFolder> inScratch;
    std::string destination;
};

const std::vector<TestArchiveEntry> SAMPLE_ENTRIES = {
    {"hero.png", packLzoBlock("HERO PIXELS")},
    {"gfx/tile.png", packLzoBlock("TILE")},
    {"Dup.txt", packLzoBlock("first")},
    {"dup.txt", packLzoBlock("second")},
    {"empty.bin", packLzoBlock("")},
    {"big.dat", packLzoBlock(std::string(50000, 'b') + randomBytes(5000, 1))},
};

TEST_F(PackedArchiveTest, FindsEntriesByBaseNameFromEveryCarrier) {
    const struct {
        const char* name;
        int32_t result;
        std::string content; // of the memory-file result; unused on 0
    } cases[] = {
        {"gfx/Hero.PNG", 1, "HERO PIXELS"},
        {"a\\b/HERO.png", 1, "HERO PIXELS"},
        {"hero.png", 1, "HERO PIXELS"},
        {"tile.png", 0, ""},     // the entry's name holds a folder: never equal to a base name
        {"gfx/tile.png", 0, ""}, // its base name is tile.png
        {"DUP.TXT", 1, "first"}, // the first of two equal names wins
        {"empty.bin", 1, ""},
        {"data/big.dat", 1, std::string(50000, 'b') + randomBytes(5000, 1)},
        {"missing.png", 0, ""},
    };
    const std::string absolute = buildArchive(PROGRAM, SAMPLE_ENTRIES, false);
    const std::string fromEnd = buildArchive(PROGRAM, SAMPLE_ENTRIES, true);
    MemoryFile inMemory(fromEnd);
    for (int carrier = 0; carrier < 3; ++carrier) {
        SCOPED_TRACE(carrier);
        if (carrier == 2)
            resetArchiveSlots(inMemory.name.c_str(), inMemory.name.c_str());
        else
            aimAt(carrier == 0 ? absolute : fromEnd);
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            ASSERT_EQ(lookup(mediaArchiveSlot, c.name), c.result);
            if (c.result == 0) {
                EXPECT_EQ(destination, "");
                continue;
            }
            ASSERT_TRUE(isMemoryFileName(destination.c_str())) << destination;
            EXPECT_EQ(memoryContent(destination), c.content);
            FileReader reader{};
            EXPECT_TRUE(fileReaderOpen(reader, destination.c_str()));
            EXPECT_EQ(fileReaderSize(reader), static_cast<int64_t>(c.content.size()));
            fileReaderClose(reader);
        }
        EXPECT_EQ(mediaArchiveSlot->enabled, 1); // a missing entry leaves the slot on
    }
}

// The first record whose name, taken as a C string, equals base ignoring ASCII case: the
// lookup rule, by a plain scan.
int64_t firstMatch(const std::vector<std::string>& names, const std::string& base) {
    auto lower = [](std::string t) {
        t = t.c_str();
        for (char& c : t)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return t;
    };
    for (size_t i = 0; i < names.size(); ++i)
        if (lower(names[i]) == lower(base)) return static_cast<int64_t>(i);
    return -1;
}

// A large directory of names that differ in case, share prefixes, hold zero bytes and bytes
// above 127 gives for every lookup the entry a plain scan of the records gives.
TEST_F(PackedArchiveTest, LookupsInALargeDirectoryFindTheFirstEqualName) {
    std::mt19937 random(11);
    const char letters[] = "aAbB.\x01\xe9\xc9_";
    std::vector<std::string> names;
    std::vector<TestArchiveEntry> entries;
    for (int i = 0; i < 3000; ++i) {
        std::string name;
        const size_t length = 1 + random() % 6;
        for (size_t k = 0; k < length; ++k)
            name += letters[random() % (sizeof letters - 1)];
        if (i % 50 == 0) name += std::string(1, '\0') + "tail"; // compared up to the zero byte
        names.push_back(name);
        entries.push_back({name, packLzoBlock(std::to_string(i))});
    }
    MemoryFile inMemory(buildArchive(PROGRAM, entries, true));
    for (int carrier = 0; carrier < 2; ++carrier) {
        SCOPED_TRACE(carrier);
        if (carrier == 0)
            aimAt(buildArchive(PROGRAM, entries));
        else
            resetArchiveSlots(inMemory.name.c_str(), "");
        for (int i = 0; i < 400; ++i) {
            std::string base;
            const size_t length = 1 + random() % 5;
            for (size_t k = 0; k < length; ++k)
                base += letters[random() % (sizeof letters - 1)];
            const int64_t want = firstMatch(names, base);
            SCOPED_TRACE(base);
            ASSERT_EQ(lookup(mediaArchiveSlot, base.c_str()), want >= 0 ? 1 : 0);
            if (want >= 0) {
                EXPECT_EQ(memoryContent(destination), std::to_string(want));
            }
        }
    }
}

// The directory is read once and kept while the carrier stays as it was; a carrier written
// anew, or another carrier, is read again.
TEST_F(PackedArchiveTest, TheDirectoryIsKeptUntilTheCarrierChanges) {
    const std::string path = aimAt(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    EXPECT_EQ(mediaArchiveSlot->directory, nullptr);
    ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    const ArchiveDirectory* kept = mediaArchiveSlot->directory;
    ASSERT_NE(kept, nullptr);
    ASSERT_EQ(lookup(mediaArchiveSlot, "dup.txt"), 1);
    EXPECT_EQ(memoryContent(destination), "first");
    EXPECT_EQ(mediaArchiveSlot->directory, kept);
    EXPECT_EQ(lookup(mediaArchiveSlot, "missing.png"), 0);
    EXPECT_EQ(mediaArchiveSlot->directory, kept);

    // A new file of the same size and trailer put in the carrier's place, as a new build
    // replaces the program: the new directory is read.
    std::vector<TestArchiveEntry> renamed = SAMPLE_ENTRIES;
    renamed[0].name = "HERO.BMP";
    scratch.write("new.exe", buildArchive(PROGRAM, renamed));
    fs::rename(scratch.at("new.exe"), path);
    EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 0);
    ASSERT_EQ(lookup(mediaArchiveSlot, "hero.bmp"), 1);
    EXPECT_EQ(memoryContent(destination), "HERO PIXELS");

    MemoryFile inMemory(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    resetArchiveSlots(inMemory.name.c_str(), path.c_str());
    EXPECT_EQ(mediaArchiveSlot->directory, nullptr) << "a reset forgets the directory";
    EXPECT_EQ(lookup(mediaArchiveSlot, "hero.bmp"), 0);
    EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    EXPECT_NE(mediaArchiveSlot->directory, nullptr);
}

TEST_F(PackedArchiveTest, CountsFromTheEndWhenTheDirectoryOffsetIsNegative) {
    // Directory 100 bytes before the end, the entry 5000 bytes before it.
    const std::string packed = packLzoBlock("far away");
    const std::string directory =
        directoryRecord("far.txt", -5000, static_cast<int32_t>(packed.size())) +
        std::string(1, '\0');
    std::string bytes = std::string(1234, 'p') + packed + std::string(4900 - packed.size(), 'f') +
                        directory + std::string(100 - 7 - directory.size(), '\0') +
                        archiveTrailer(-100);
    ASSERT_EQ(bytes.size(), 1234u + 5000u);
    aimAt(bytes);
    ASSERT_EQ(lookup(mediaArchiveSlot, "far.txt"), 1);
    EXPECT_EQ(memoryContent(destination), "far away");
}

TEST_F(PackedArchiveTest, MemoryResultsLastUntilTheSlotsNextLookup) {
    aimAt(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    const std::string first = destination;
    ASSERT_EQ(memoryContent(first), "HERO PIXELS");

    // A lookup through the other slot leaves it alone; any lookup through its own slot,
    // whatever it finds, releases it.
    lookup(movieArchiveSlot, "missing");
    EXPECT_EQ(memoryContent(first), "HERO PIXELS");
    const char* nextNames[] = {"missing.png", "", "game.exe", "dup.txt"};
    for (const char* next : nextNames) {
        SCOPED_TRACE(next);
        ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
        const std::string handedOut = destination;
        lookup(mediaArchiveSlot, next);
        EXPECT_EQ(memoryContent(handedOut), "<dead>");
    }

    // A reset and the slot's deletion release it too.
    ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    std::string beforeReset = destination;
    resetArchiveSlots("", "");
    EXPECT_EQ(memoryContent(beforeReset), "<dead>");
    EXPECT_EQ(mediaArchiveSlot->lastMemBlock, nullptr);
    aimAt(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    std::string beforeDelete = destination;
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
    EXPECT_EQ(memoryContent(beforeDelete), "<dead>");
}

TEST_F(PackedArchiveTest, ExistingFilesAndMemoryNamesAreUsedUnchanged) {
    std::vector<TestArchiveEntry> entries = SAMPLE_ENTRIES;
    entries.push_back({"music.ogg", packLzoBlock("MUSIC")});
    aimAt(buildArchive(PROGRAM, entries));
    scratch.write("hero.png", "on disk");
    fs::create_directory(scratch.at("music.ogg"));
    const std::string longName(1024, 'n');

    const struct {
        const char* name;
        int32_t result;
        std::string destination;
    } cases[] = {
        {"hero.png", 1, "hero.png"},
        {"HERO.PNG", 1, "HERO.PNG"}, // found by the case-insensitive match, returned as given
        {"./hero.png", 1, "./hero.png"},
        {"mem://        garbage", 1, "mem://        garbage"}, // not checked here
        {"", 0, ""},
        {longName.c_str(), 0, ""},
    };
    for (ArchiveSlot* slot :
         {mediaArchiveSlot, movieArchiveSlot, static_cast<ArchiveSlot*>(nullptr)})
        for (const auto& c : cases) {
            SCOPED_TRACE(c.name);
            EXPECT_EQ(lookup(slot, c.name, slot != movieArchiveSlot), c.result);
            EXPECT_EQ(destination, c.destination);
        }
    EXPECT_EQ(lookup(mediaArchiveSlot, nullptr), 0);
    EXPECT_EQ(destination, "");
    // A folder is no file: the archive is searched.
    ASSERT_EQ(lookup(mediaArchiveSlot, "music.ogg"), 1);
    EXPECT_EQ(memoryContent(destination), "MUSIC");
    // Without a slot nothing else resolves, and the name stays in the destination.
    EXPECT_EQ(lookup(nullptr, "music.ogg"), 0);
    EXPECT_EQ(destination, "music.ogg");
}

TEST_F(PackedArchiveTest, CarriersWithoutAnArchiveSwitchTheSlotOff) {
    const std::string valid = buildArchive(PROGRAM, SAMPLE_ENTRIES);
    MemoryFile released(valid);
    std::string releasedName = released.name;
    releaseMemoryBlock(released.bytes.data());
    const struct {
        const char* what;
        std::string path; // the carrier path; "*" writes `bytes` to game.exe
        std::string bytes;
    } cases[] = {
        {"no magic", "*", PROGRAM + std::string(20, 'x')},
        {"magic one byte off", "*", PROGRAM + "hmP" + std::string(5, '\0')},
        {"shorter than the trailer", "*", "hmP\0"},
        {"empty file", "*", ""},
        {"missing file", "nothing/here.exe", ""},
        {"empty path", "", ""},
        {"released memory-file name", releasedName, ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        std::string path = c.path;
        if (path == "*")
            path = aimAt(c.bytes);
        else
            resetArchiveSlots(path.c_str(), path.c_str());
        EXPECT_EQ(lookup(mediaArchiveSlot, "gfx/hero.png"), 0);
        EXPECT_EQ(destination, "gfx/hero.png");
        EXPECT_EQ(mediaArchiveSlot->enabled, 0);
        // Off until the next reset: a good archive in the carrier's place is not looked at.
        scratch.write("game.exe", valid);
        EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 0);
        EXPECT_EQ(destination, "hero.png");
        resetArchiveSlots(scratch.at("game.exe").c_str(), "");
        EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    }
}

// Another process holding the carrier never switches a slot off: readers share it, so
// lookups go on as usual, and while a writer holds it a lookup fails with the slot left on
// for the next. Several processes looking up through one carrier at once all succeed.
TEST_F(PackedArchiveTest, ACarrierAnotherProcessHoldsStaysOn) {
    using testing::FileHeldByChild;
    const std::string carrier = aimAt(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    {
        FileHeldByChild reader(carrier, FileHeldByChild::Hold::Reading);
        ASSERT_TRUE(reader.holding());
        for (int i = 0; i < 3; ++i) {
            ASSERT_EQ(lookup(mediaArchiveSlot, "gfx/hero.png"), 1);
            EXPECT_EQ(memoryContent(destination), "HERO PIXELS");
        }
        ASSERT_EQ(lookup(movieArchiveSlot, "hero.png", false), 1);
        EXPECT_EQ(testing::readText(destination), "HERO PIXELS");
    }
    {
        FileHeldByChild writer(carrier, FileHeldByChild::Hold::Writing);
        ASSERT_TRUE(writer.holding());
        for (ArchiveSlot* slot : {mediaArchiveSlot, movieArchiveSlot}) {
            EXPECT_EQ(lookup(slot, "hero.png", slot == mediaArchiveSlot), 0);
            EXPECT_EQ(destination, "hero.png");
            EXPECT_EQ(slot->enabled, 1);
        }
    }
    ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
    EXPECT_EQ(memoryContent(destination), "HERO PIXELS");

    // Four processes, each with 200 lookups: every one finds its entry.
    std::vector<pid_t> children;
    for (int process = 0; process < 4; ++process) {
        const pid_t child = fork();
        if (child == 0) {
            int failed = 0;
            for (int i = 0; i < 200; ++i)
                if (lookup(mediaArchiveSlot, i % 2 ? "hero.png" : "big.dat") != 1) ++failed;
            _exit(failed == 0 && mediaArchiveSlot->enabled == 1 ? 0 : 1);
        }
        ASSERT_GT(child, 0);
        children.push_back(child);
    }
    for (const pid_t child : children) {
        int status = 0;
        ASSERT_EQ(waitpid(child, &status, 0), child);
        EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << status;
    }
}

// An archive whose directory holds one hand-made record; region is placed right after the
// program bytes, at offset PROGRAM.size().
std::string forgedArchive(const std::string& region, const std::string& record) {
    std::string bytes = PROGRAM + region;
    int32_t directory = static_cast<int32_t>(bytes.size());
    return bytes + record + std::string(1, '\0') + archiveTrailer(directory);
}

TEST_F(PackedArchiveTest, DamagedDirectoriesFindNothing) {
    const int32_t start = static_cast<int32_t>(PROGRAM.size());
    const std::string good = packLzoBlock("HERO");
    const struct {
        const char* what;
        std::string bytes;
    } cases[] = {
        {"offset past the end", PROGRAM + archiveTrailer(1 << 30)},
        {"offset before the start", PROGRAM + archiveTrailer(-(1 << 30))},
        {"most negative offset", PROGRAM + archiveTrailer(INT32_MIN)},
        {"empty directory", PROGRAM + std::string(1, '\0') + archiveTrailer(start)},
        {"directory in the trailer", PROGRAM + archiveTrailer(-7)},
        {"name runs past the end", PROGRAM + "\x14hero.png" + archiveTrailer(start)},
        {"fields run past the end",
         PROGRAM + good + "\x08hero.png" + archiveTrailer(start + int32_t(good.size()))},
        {"record after the end mark",
         forgedArchive(good, std::string(1, '\0') +
                                 directoryRecord("hero.png", start, int32_t(good.size())))},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        MemoryFile inMemory(c.bytes);
        for (int carrier = 0; carrier < 2; ++carrier) {
            if (carrier == 0)
                aimAt(c.bytes);
            else
                resetArchiveSlots(inMemory.name.c_str(), "");
            EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 0);
            EXPECT_EQ(destination, "");
            EXPECT_EQ(mediaArchiveSlot->enabled, 1);
        }
    }
}

TEST_F(PackedArchiveTest, DamagedEntriesUnpackToNothing) {
    const int32_t start = static_cast<int32_t>(PROGRAM.size());
    const std::string good = packLzoBlock("HERO");
    std::string forgedSize = good;
    forgedSize.replace(0, 4, testing::littleEndian32(-1));
    const int32_t goodSize = static_cast<int32_t>(good.size());
    const struct {
        const char* what;
        std::string region;
        int32_t offset, packedSize;
    } cases[] = {
        {"noise", randomBytes(64, 5), start, 64},
        {"packed size past the end", good, start, 1 << 20},
        {"packed size most positive", good, start, INT32_MAX},
        {"negative packed size", good, start, -4},
        {"negative offset", good, -5, goodSize},
        {"offset past the end", good, 1 << 24, goodSize},
        {"shorter than the size word", good, start, 2},
        {"stream cut short", good, start, goodSize - 4},
        {"size word 0xFFFFFFFF", forgedSize, start, goodSize},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        aimAt(forgedArchive(c.region, directoryRecord("hero.png", c.offset, c.packedSize)));
        ASSERT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);
        EXPECT_EQ(memoryContent(destination), "");
        ASSERT_EQ(lookup(movieArchiveSlot, "hero.png", false), 1);
        EXPECT_EQ(fs::file_size(destination), 0u);
    }
}

TEST_F(PackedArchiveTest, MovieSlotExtractsTemporaryFiles) {
    // An entry at offset 0x1234 with a packed size of 300 gets the letters A and S.
    std::string data, packed;
    for (size_t n = 200; n < 400 && packed.size() != 300; ++n) {
        data = randomBytes(n, 9);
        packed = packLzoBlock(data);
    }
    ASSERT_EQ(packed.size(), 300u);
    const std::string program(0x1234, 'p');
    aimAt(buildArchive(program, {{"intro.avi", packed}, {"Other.avi", packLzoBlock("other")}}));
    const std::string expected = temporary("hmpASintro.avi");

    ASSERT_EQ(lookup(movieArchiveSlot, "movies\\INTRO.AVI", false), 1);
    EXPECT_EQ(destination, expected);
    EXPECT_EQ(std::string(movieArchiveSlot->lastTempFile), expected);
    EXPECT_EQ(scratch.read("tmp/hmpASintro.avi"), data);
    struct stat st;
    ASSERT_EQ(stat(expected.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // The next lookup through the slot deletes it, whatever it finds.
    EXPECT_EQ(lookup(movieArchiveSlot, "missing.avi", false), 0);
    EXPECT_FALSE(fs::exists(expected));
    EXPECT_EQ(std::string(movieArchiveSlot->lastTempFile), "");

    // What stands at the name is replaced: a leftover file, or a link whose target stays.
    scratch.write("tmp/hmpASintro.avi", "leftover");
    ASSERT_EQ(lookup(movieArchiveSlot, "intro.avi", false), 1);
    EXPECT_EQ(scratch.read("tmp/hmpASintro.avi"), data);
    lookup(movieArchiveSlot, "", false);
    scratch.write("victim", "keep me");
    fs::create_symlink(scratch.at("victim"), expected);
    ASSERT_EQ(lookup(movieArchiveSlot, "intro.avi", false), 1);
    EXPECT_FALSE(fs::is_symlink(expected));
    EXPECT_EQ(scratch.read("tmp/hmpASintro.avi"), data);
    EXPECT_EQ(scratch.read("victim"), "keep me");

    // A reset and the slot's deletion delete it too.
    resetArchiveSlots(scratch.at("game.exe").c_str(), scratch.at("game.exe").c_str());
    EXPECT_FALSE(fs::exists(expected));
    ASSERT_EQ(lookup(movieArchiveSlot, "other.avi", false), 1);
    std::string other = destination;
    EXPECT_TRUE(fs::exists(other));
    deleteArchiveSlot(movieArchiveSlot);
    movieArchiveSlot = nullptr;
    EXPECT_FALSE(fs::exists(other));
}

TEST_F(PackedArchiveTest, TemporaryFilesThatCannotBeMadeFail) {
    aimAt(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    const std::string name255(255, 'v');
    std::vector<TestArchiveEntry> longEntry = {{name255, packLzoBlock("v")}};
    const struct {
        const char* what;
        std::string temporaryFolder;
        const char* name;
    } cases[] = {
        {"memory-file name as the folder", "mem://       4.1234", "hero.png"},
        {"missing folder", scratch.at("no/such/folder"), "hero.png"},
        {"path over 1023 characters", "/" + std::string(900, 'd'), name255.c_str()},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        if (c.name == name255.c_str()) aimAt(buildArchive(PROGRAM, longEntry));
        scratch.setTemporaryFolder(c.temporaryFolder.c_str());
        EXPECT_EQ(lookup(movieArchiveSlot, c.name, false), 0);
        EXPECT_EQ(destination, c.name);
        EXPECT_EQ(movieArchiveSlot->enabled, 1);
    }
}

TEST_F(PackedArchiveTest, ResolvePackedPathRewritesTheName) {
    aimAt(buildArchive(PROGRAM, SAMPLE_ENTRIES));
    StringValue name("gfx/hero.png");
    ASSERT_EQ(resolvePackedPath(name), 1);
    EXPECT_EQ(memoryContent(name.buf), "HERO PIXELS");
    EXPECT_EQ(name.length, static_cast<int32_t>(std::strlen(name.buf)));
    const std::string handedOut = name.buf;

    // An empty name touches no slot: the block handed out stays.
    StringValue empty;
    EXPECT_EQ(resolvePackedPath(empty), 0);
    EXPECT_EQ(memoryContent(handedOut), "HERO PIXELS");

    StringValue missing("sounds/missing.wav");
    EXPECT_EQ(resolvePackedPath(missing), 0);
    EXPECT_STREQ(missing.buf, "sounds/missing.wav");
    EXPECT_EQ(memoryContent(handedOut), "<dead>");

    // Without a media slot only existing files resolve.
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
    StringValue onDisk("game.exe"), inArchive("hero.png");
    EXPECT_EQ(resolvePackedPath(onDisk), 1);
    EXPECT_STREQ(onDisk.buf, "game.exe");
    EXPECT_EQ(resolvePackedPath(inArchive), 0);
}

TEST_F(PackedArchiveTest, ResetGivesNewCarriersAndFreesTheList) {
    const std::string archive = buildArchive(PROGRAM, SAMPLE_ENTRIES);
    std::string path = aimAt("no archive here");
    lookup(mediaArchiveSlot, "hero.png");
    ASSERT_EQ(mediaArchiveSlot->enabled, 0);
    for (int i = 0; i < 3; ++i)
        mediaArchiveSlot->list = new ArchiveListNode{mediaArchiveSlot->list};

    std::string other = scratch.write("other.exe", archive);
    resetArchiveSlots(other.c_str(), path.c_str());
    EXPECT_EQ(mediaArchiveSlot->enabled, 1);
    EXPECT_EQ(mediaArchiveSlot->list, nullptr);
    EXPECT_STREQ(mediaArchiveSlot->archivePath, other.c_str());
    EXPECT_STREQ(movieArchiveSlot->archivePath, path.c_str());
    EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 1);

    // A carrier path that does not fit is no carrier.
    const std::string tooLong(ARCHIVE_PATH_SIZE, 'x');
    resetArchiveSlots(tooLong.c_str(), nullptr);
    EXPECT_STREQ(mediaArchiveSlot->archivePath, "");
    EXPECT_EQ(lookup(mediaArchiveSlot, "hero.png"), 0);
    EXPECT_EQ(mediaArchiveSlot->enabled, 0);

    std::unique_ptr<ArchiveSlot, void (*)(ArchiveSlot*)> fresh(newArchiveSlot(), deleteArchiveSlot);
    EXPECT_EQ(fresh->enabled, 1);
    EXPECT_STREQ(fresh->archivePath, "");
    EXPECT_STREQ(fresh->lastTempFile, "");
    EXPECT_EQ(fresh->lastMemBlock, nullptr);
    EXPECT_EQ(fresh->list, nullptr);
}

} // namespace
} // namespace tdl
