// Tests of the file-system commands and the directory listing, in a scratch folder that is
// the current folder for each test.
#include "storage/directory_listing.h"
#include "storage/file_commands.h"

#include "runtime/runtime_errors.h"
#include "runtime/string_arrays.h"
#include "storage/packed_archive.h"
#include "testing/scratch_folder.h"
#include "testing/archive_writer.h"
#include "testing/file_contents.h"
#include "testing/text_values.h"

#include <dirent.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <utime.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <ctime>
#include <filesystem>
#include <random>
#include <string>
#include <utility>
#include <vector>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using testing::MemoryFile;

using testing::text;

// Turns the first array.count StringValues into std::strings, so a whole listing can be compared
// with EXPECT_EQ in one go.
std::vector<std::string> texts(const StringArray& array) {
    std::vector<std::string> out;
    for (int32_t i = 0; i < array.count; ++i)
        out.push_back(text(array.data[i]));
    return out;
}

using FileCommandsTest = testing::InScratchFolder;

// Each name is tested by both fileExists and directoryExists, so the table also checks that no
// name counts as both a file and a folder.
TEST_F(FileCommandsTest, ExistenceTestsTellFilesFromFoldersAndTrustMemoryNames) {
    scratch.write("Data.txt", "x");
    fs::create_directory(scratch.at("Sub"));
    fs::create_symlink(scratch.at("Sub"), scratch.at("toSub"));
    fs::create_symlink(scratch.at("Data.txt"), scratch.at("toData"));
    // goneName outlives the MemoryFile made in the inner scope. It holds a memory-file name whose
    // owner has already been destroyed.
    std::string goneName;
    {
        MemoryFile gone("abc");
        goneName = gone.name;
    }
    const struct {
        const char* name;
        int32_t file, folder;
    } cases[] = {
        {"Data.txt", 1, 0},
        {"data.TXT", 1, 0}, // names match without regard to ASCII case
        {"./sub/../DATA.txt", 1, 0},
        {"Sub", 0, 1},
        {"sub/", 0, 1},
        {"toSub", 0, 1}, // links count as what they point to
        {"toData", 1, 0},
        {"missing", 0, 0},
        {"", 0, 0},
        {goneName.c_str(), 1, 0}, // a memory-file name exists even when its block is gone
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(fileExists(c.name), c.file);
        EXPECT_EQ(directoryExists(c.name), c.folder);
    }
    // A null name is checked apart from the table, because the table's entries are read as strings
    // for SCOPED_TRACE.
    EXPECT_EQ(fileExists(nullptr), 0);
    EXPECT_EQ(lastErrorCode, 0) << "the tests record nothing";
}

// The file and the empty folder are named in a different case from how they were made, which
// checks that deletion also matches names ignoring case.
TEST_F(FileCommandsTest, DeletesFilesAndEmptyFoldersButNeverWhatALinkPointsTo) {
    scratch.write("a.txt", "a");
    fs::create_directories(scratch.at("full/inner"));
    fs::create_directory(scratch.at("Empty"));
    fs::create_directory(scratch.at("target"));
    scratch.write("target/keep.txt", "keep");
    fs::create_symlink(scratch.at("target"), scratch.at("link"));

    EXPECT_NE(deleteFileOrDirectory("A.TXT"), 0);
    EXPECT_FALSE(fs::exists(scratch.at("a.txt")));
    EXPECT_NE(deleteFileOrDirectory("empty"), 0);
    EXPECT_FALSE(fs::exists(scratch.at("Empty")));
    EXPECT_EQ(deleteFileOrDirectory("full"), 0) << "a folder that is not empty stays";
    EXPECT_TRUE(fs::exists(scratch.at("full/inner")));
    EXPECT_EQ(deleteFileOrDirectory("missing"), 0);
    EXPECT_NE(deleteFileOrDirectory("link"), 0);
    EXPECT_FALSE(fs::is_symlink(scratch.at("link")));
    // The target's file must still read "keep" after the link is removed, which shows the removal
    // did not follow the link.
    EXPECT_EQ(scratch.read("target/keep.txt"), "keep");
}

TEST_F(FileCommandsTest, MakesOneFolderWhoseParentExists) {
    EXPECT_EQ(makeDirectory("one"), 1);
    EXPECT_TRUE(fs::is_directory(scratch.at("one")));
    EXPECT_EQ(makeDirectory("ONE\\two"), 1) << "both separators, the parent matched by case";
    EXPECT_TRUE(fs::is_directory(scratch.at("one/two")));
    EXPECT_EQ(makeDirectory("one"), 0) << "already there";
    EXPECT_EQ(makeDirectory("no/such/parent"), 0);
    EXPECT_EQ(makeDirectory(""), 0);
    // The failed nested make must leave no partial "no" folder behind.
    EXPECT_FALSE(fs::exists(scratch.at("no")));
}

TEST_F(FileCommandsTest, ConvertsBackslashesInPlace) {
    char path[] = "a\\b\\\\c/d";
    EXPECT_EQ(convertBackslashesToSlashes(path), 8);
    EXPECT_STREQ(path, "a/b//c/d");
    EXPECT_EQ(convertBackslashesToSlashes(nullptr), 0);
}

TEST_F(FileCommandsTest, ChangesTheCurrentFolderAndReportsItWithATrailingSlash) {
    fs::create_directories(scratch.at("games/x"));
    const std::string root = fs::current_path().string() + "/";
    EXPECT_EQ(text(currentDirectoryPath()), root);

    StringValue path("GAMES/x");
    // The value 99 is preset so that the check below proves changeDirectory clears lastErrorCode.
    lastErrorCode = 99;
    EXPECT_EQ(changeDirectory(path), 1);
    EXPECT_EQ(text(path), "GAMES\\x") << "the caller's text keeps the separators made";
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_EQ(text(currentDirectoryPath()), root + "games/x/");

    StringValue missing("C:/games/none");
    ::testing::internal::CaptureStdout();
    EXPECT_EQ(changeDirectory(missing), 0);
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "error: 3\n");
    // The separators are turned into backslashes even though the folder change fails, because the
    // replacement comes first.
    EXPECT_EQ(text(missing), "C:\\games\\none");
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);

    StringValue top("/");
    EXPECT_EQ(changeDirectory(top), 1);
    EXPECT_EQ(text(currentDirectoryPath()), "/") << "the root gets no second slash";
}

// Each copy test gets a tmp subfolder set as the temporary folder, and a fresh media archive slot.
// TearDown deletes the slot and sets it to null, so no later test sees a deleted slot.
class CopyFileTest : public FileCommandsTest {
  protected:
    void SetUp() override {
        FileCommandsTest::SetUp();
        fs::create_directory(scratch.at("tmp"));
        scratch.setTemporaryFolder(scratch.at("tmp").c_str());
        mediaArchiveSlot = newArchiveSlot();
    }
    void TearDown() override {
        deleteArchiveSlot(mediaArchiveSlot);
        mediaArchiveSlot = nullptr;
        FileCommandsTest::TearDown();
    }
};

TEST_F(CopyFileTest, CopiesFilesMemoryNamesAndArchiveEntries) {
    // 3*4096+17 is 12305 bytes. The byte value mixes i*31 with i/7, so the blocks do not repeat
    // one another.
    std::string big;
    for (int i = 0; i < 3 * 4096 + 17; ++i) // several whole blocks and a short one
        big += static_cast<char>(i * 31 + i / 7);
    scratch.write("big.bin", big);
    scratch.write("empty.bin", "");
    scratch.write("old.bin", "previous content that is longer");
    // The carrier holds one entry, packed by packLzoBlock. It is written as game.exe, and both
    // arguments of resetArchiveSlots name that same file.
    std::string carrier = testing::buildArchive(
        "PROGRAM", {{"packed.txt", testing::packLzoBlock("unpacked entry bytes")}});
    std::string carrierPath = scratch.write("game.exe", carrier);
    resetArchiveSlots(carrierPath.c_str(), carrierPath.c_str());
    // The 7 bytes include a NUL, so the copy must go by the stated size and not stop at the end of
    // a C string.
    MemoryFile block(std::string("mem\0ory", 7));

    const struct {
        std::string source, destination, expected;
    } cases[] = {
        {"big.bin", "copy.bin", big},
        {"BIG.BIN", "old.bin", big}, // the destination is replaced, not overwritten in place
        {"empty.bin", "empty2.bin", ""},
        {"data/packed.txt", "entry.txt", "unpacked entry bytes"},
        {block.name, "block.bin", std::string("mem\0ory", 7)},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.source);
        // The value 99 is preset so that every case proves copyFileCommand clears lastErrorCode.
        lastErrorCode = 99;
        copyFileCommand(StringValue(c.source.c_str()), c.destination.c_str());
        EXPECT_EQ(lastErrorCode, 0);
        EXPECT_EQ(scratch.read(c.destination), c.expected);
        EXPECT_TRUE(fs::exists(scratch.at(c.destination)));
    }
}

TEST_F(CopyFileTest, MissingSourceDoesNothingAndOpenFailuresRaiseThree) {
    ::testing::internal::CaptureStdout();
    // A source that resolves to nothing prints nothing, sets no error and creates no destination.
    copyFileCommand(StringValue("missing.bin"), "out.bin");
    EXPECT_EQ(::testing::internal::GetCapturedStdout(), "");
    EXPECT_EQ(lastErrorCode, 0);
    EXPECT_FALSE(fs::exists(scratch.at("out.bin")));

    scratch.write("src.txt", "source");
    MemoryFile block("x");
    const struct {
        const char* destination;
    } refused[] = {{block.name.c_str()}, {"no/such/folder/out.txt"}, {"src.txt"}};
    for (const auto& c : refused) {
        SCOPED_TRACE(c.destination);
        lastErrorCode = 0;
        copyFileCommand(StringValue("src.txt"), c.destination);
        EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    }
    EXPECT_EQ(scratch.read("src.txt"), "source") << "copying onto itself loses nothing";
}

// A copy onto an existing file keeps that file's mode; a new copy is private in the
// temporary folder, whether its name is spelled from the root or from the current folder.
TEST_F(CopyFileTest, CopiesTakeTheModeOfWhatTheyReplaceOrOfWhereTheyAre) {
    // The umask is fixed at 022, so a new file outside tmp is expected to get mode 0644.
    umask(022);
    scratch.write("source.txt", "source");
    scratch.write("private.txt", "old");
    // The existing file is set to 0600 first, so its first case can show that a copy onto it keeps
    // that mode.
    ASSERT_EQ(chmod(scratch.at("private.txt").c_str(), 0600), 0);
    const struct {
        std::string destination;
        int mode;
    } cases[] = {
        {"private.txt", 0600},
        {"tmp/relative.txt", 0600},
        {scratch.at("tmp/absolute.txt"), 0600},
        {"shared.txt", 0644},
    };
    for (const auto& c : cases) {
        copyFileCommand(StringValue("source.txt"), c.destination.c_str());
        EXPECT_EQ(lastErrorCode, 0);
        // The destination is read exactly as spelled, relative or absolute, so both ways of naming
        // the same folder are checked.
        EXPECT_EQ(testing::readText(c.destination), "source");
        EXPECT_EQ(testing::permissionBitsOf(c.destination), c.mode) << c.destination;
    }
}

TEST_F(FileCommandsTest, FileSizesOfFilesAndMemoryNames) {
    scratch.write("five.bin", "12345");
    // 0x20 is 32 bytes of 'z', the size expected for the memory name below.
    MemoryFile block(std::string(0x20, 'z'));
    EXPECT_EQ(fileSizeCommand("FIVE.bin"), 5);
    EXPECT_EQ(fileSizeCommand(block.name.c_str()), 32);
    EXPECT_EQ(lastErrorCode, 0);
    // "." names a folder, and it is expected to give 0 and error 3, just like an empty or a
    // missing name.
    for (const char* bad : {"", "missing", "."}) {
        SCOPED_TRACE(bad);
        lastErrorCode = 0;
        EXPECT_EQ(fileSizeCommand(bad), 0);
        EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    }
    lastErrorCode = 0;
    EXPECT_EQ(fileSizeCommand(nullptr), 0);
    EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
}

TEST_F(FileCommandsTest, FileTimeIsTheLocalLastWriteTime) {
    std::string path = scratch.write("dated.txt", "d");
    // tm_mon counts from 0 and tm_year from 1900. tm_isdst -1 lets mktime decide on daylight
    // saving, so the time stored maps back to the same local fields.
    std::tm local{};
    local.tm_year = 2016 - 1900;
    local.tm_mon = 2;
    local.tm_mday = 4;
    local.tm_hour = 5;
    local.tm_min = 6;
    local.tm_sec = 7;
    local.tm_isdst = -1;
    const time_t when = std::mktime(&local);
    // utimbuf sets both the access time and the modification time to when.
    utimbuf times{when, when};
    ASSERT_EQ(utime(path.c_str(), &times), 0);
    lastErrorCode = 99;
    EXPECT_EQ(text(getFileTimeText("DATED.txt")), "2016-03-04 05:06:07");
    EXPECT_EQ(lastErrorCode, 0);

    std::string epoch = scratch.write("epoch.txt", "e");
    // Zero seconds is the epoch itself, which getFileTimeText refuses because it requires seconds
    // above 0.
    utimbuf zero{0, 0};
    ASSERT_EQ(utime(epoch.c_str(), &zero), 0);
    fs::create_directory(scratch.at("folder"));
    MemoryFile block("m");
    // Each of the four names is expected to give an empty text and error 3: a memory name, a
    // missing file, the epoch-dated file and a folder.
    for (const char* none : {block.name.c_str(), "missing.txt", "epoch.txt", "folder"}) {
        SCOPED_TRACE(none);
        lastErrorCode = 0;
        EXPECT_EQ(text(getFileTimeText(none)), "");
        EXPECT_EQ(lastErrorCode, ERR_NO_SUCH_FILE);
    }
}

// In this table '*' matches any run of characters, including none, and '?' matches one character.
// The table also expects '?' not to match '.', "*.*" to match a name with no dot, and a pattern
// with a folder part to match no bare name.
TEST(WildcardMatch, PatternsAgainstNames) {
    const struct {
        const char* pattern;
        const char* text;
        int32_t match;
    } cases[] = {
        {"*.*", "README", 1},
        {"*", "README", 1},
        {"*.txt", "a.TXT", 1},
        {"*.TXT", "b.txt", 1},
        {"*.txt", "c.png", 0},
        {"?.txt", "a.txt", 1},
        {"?.txt", "..txt", 0},
        {"?.txt", "ab.txt", 0},
        {"a*b*c", "aXbYc", 1},
        {"a*b*c", "abc", 1},
        {"a*b*c", "acb", 0},
        {"a**", "a", 1},
        {"**x", "abx", 1},
        {"*x", "xax", 1},
        {"*ab", "aab", 1},
        {"a", "ab", 0},
        {"ab", "a", 0},
        {"", "", 1},
        {"", "a", 0},
        {"*", "", 1},
        {"?", "", 0},
        {"\xc4*", "\xe4x", 0},
        {"\xc4*", "\xc4x", 1}, // only A-Z meet a-z
        {"data/*.png", "x.png", 0},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.pattern) + " / " + c.text);
        EXPECT_EQ(matchWildcard(c.pattern, c.text), c.match);
    }
    // A null pattern is expected to match the empty text, just as an empty pattern does.
    EXPECT_EQ(matchWildcard(nullptr, ""), 1);
}

// Only A-Z fold to a-z, so '_' (0x5F) sorts before 'a' but after 'Z'. The byte 0xE9 sorting after
// 'z' shows that bytes compare as unsigned.
TEST(WildcardMatch, CompareNoCaseOrdersLikeLowerCaseBytes) {
    const struct {
        const char *a, *b;
        int sign;
    } cases[] = {{"abc", "ABC", 0}, {"a", "B", -1},    {"_", "a", -1},
                 {"Z", "_", 1},     {"ab", "abc", -1}, {"\xe9", "z", 1}};
    for (const auto& c : cases) {
        SCOPED_TRACE(std::string(c.a) + " / " + c.b);
        const int32_t r = compareNoCase(StringValue(c.a), StringValue(c.b));
        // The comparison result is reduced to -1, 0 or 1, because only its sign is specified.
        EXPECT_EQ((r > 0) - (r < 0), c.sign);
    }
}

// The result packs the file count into the low 16 bits and the folder count times 65536 above
// them. With "*.txt" there are 2 files and 4 folders (., .., alpha, Sub), giving 2+4*65536.
TEST_F(FileCommandsTest, ListsFoldersFirstThenMatchingFilesEachSorted) {
    scratch.write("b.txt", "");
    scratch.write("a.TXT", "");
    scratch.write("c.png", "");
    fs::create_directory(scratch.at("Sub"));
    fs::create_directory(scratch.at("alpha"));
    fs::create_directory(scratch.at("Sub/deep"));
    scratch.write("Sub/inner.txt", "");
    StringArray list;
    dimStringArray(list, 3, 0, 0, 0);
    // The array starts at 3 entries with a leftover value, so the checks show that getFileList
    // resizes it and overwrites its contents.
    list.data[0] = "stale";

    EXPECT_EQ(getFileList("*.txt", list), 2 + 4 * 65536);
    EXPECT_EQ(texts(list), (std::vector<std::string>{".", "..", "alpha", "Sub", "a.TXT", "b.txt"}));
    EXPECT_EQ(getFileList("*.*", list), 3 + 4 * 65536);
    EXPECT_EQ(texts(list).back(), "c.png");
    // A pattern with a folder part matches no file, yet all four folders are still listed.
    EXPECT_EQ(getFileList("data/*.png", list), 4 * 65536) << "folders are always listed";
    EXPECT_EQ(list.count, 4);

    fs::current_path(scratch.at("Sub"));
    // Inside Sub, "*" finds the file inner.txt and three folders (., .., deep), which gives
    // 1+3*65536.
    EXPECT_EQ(getFileList("*", list), 1 + 3 * 65536);
    EXPECT_EQ(texts(list), (std::vector<std::string>{".", "..", "deep", "inner.txt"}));
}

// Ascending order of the names with A-Z read as a-z, bytes unsigned.
std::vector<std::string> sortedNoCase(std::vector<std::string> names) {
    // Adding 32 maps only A-Z onto a-z, matching how compareNoCase folds case.
    const auto lowered = [](std::string name) {
        for (char& c : name)
            if (c >= 'A' && c <= 'Z') c = static_cast<char>(c + 32);
        return name;
    };
    std::sort(names.begin(), names.end(), [&](const std::string& a, const std::string& b) {
        return lowered(a) < lowered(b); // std::string compares its bytes as unsigned
    });
    return names;
}

// The folder's entries in the order the system lists them.
std::vector<std::string> entriesInListingOrder(const fs::path& folder) {
    // readdir gives the entries in the system's own order, "." and ".." included. A folder that
    // cannot be opened gives an empty list.
    std::vector<std::string> names;
    if (DIR* dir = opendir(folder.c_str())) {
        while (const dirent* entry = readdir(dir))
            names.emplace_back(entry->d_name);
        closedir(dir);
    }
    return names;
}

// sortNamesNoCase must match, byte for byte, the reference quicksort over compareNoCase, including
// where it places names that are equal but for case.
TEST(SortNamesNoCase, GivesTheOrderOfTheQuicksort) {
    std::mt19937 random(5);
    std::vector<std::string> unique, tied;
    // Every third name is "F…Txt" and the others are lowercase. The numbers differ, so no two
    // names are equal when case is ignored.
    for (int i = 0; i < 3000; ++i) {
        char name[32];
        std::snprintf(name, sizeof name, i % 3 ? "f%05d.dat" : "F%05d.Txt", i);
        unique.emplace_back(name);
    }
    for (int i = 0; i < 3000; ++i)
        tied.push_back(std::string(1, "aAbB_"[random() % 5]) + std::to_string(random() % 40));
    // The added names are two empty ones, a high byte, the pair Z and z, and '[', which comes
    // between 'Z' and 'a' in raw bytes but before both once case is folded.
    tied.insert(tied.end(), {"", "", "\xe9", "Z", "z", "[", "a"});
    std::vector<std::string> reversed(unique.rbegin(), unique.rend());
    std::vector<std::string> shuffled = unique;
    std::shuffle(shuffled.begin(), shuffled.end(), random);
    // The first 1500 names go ascending and then the same 1500 go descending, so every name
    // appears twice, in identical spelling.
    std::vector<std::string> organPipe(unique.begin(), unique.begin() + 1500);
    organPipe.insert(organPipe.end(), reversed.begin() + 1500, reversed.end());
    std::vector<std::string> tiedSorted = sortedNoCase(tied);
    // Long names alike in their first 16 bytes or more, some of them only in case.
    std::vector<std::string> longNames, longTied;
    for (int i = 0; i < 2000; ++i) {
        std::string name = "a much longer name " + std::to_string(random() % 100000);
        // The filler ends at byte 15, 16, 17 or 18 before the index is added, so names differ just
        // before, at or just after byte 16.
        name.resize(15 + random() % 4, 'x'); // ends at, just before or just after byte 16
        name += std::to_string(i);
        if (random() % 2) name[0] = 'A';
        longNames.push_back(name);
        // Cutting to 20 bytes makes many names equal, some of them only when case is ignored.
        longTied.push_back(name.substr(0, 20));
    }
    // The first two names are 16 bytes long and equal but for case; the third is one byte shorter.
    longTied.insert(longTied.end(), {"Sixteen bytes ok", "sixteen bytes OK", "sixteen bytes o"});
    const std::vector<std::pair<const char*, std::vector<std::string>>> cases = {
        {"sorted", unique},
        {"reversed", reversed},
        {"shuffled", shuffled},
        {"organ pipe", organPipe},
        {"tied", tied},
        {"tied, sorted", tiedSorted},
        {"long", longNames},
        {"long, tied", longTied},
        {"one", {"x"}},
        {"two", {"b", "A"}},
        {"all equal", {"ab", "AB", "Ab", "aB"}},
    };
    for (const auto& [what, names] : cases) {
        SCOPED_TRACE(what);
        std::vector<StringValue> expected, sorted;
        for (const std::string& name : names) {
            expected.emplace_back(name.c_str());
            sorted.emplace_back(name.c_str());
        }
        // sortStringRange takes pointers to the first and the last element, both included, so the
        // end is data()+size()-1.
        sortStringRange(expected.data(), expected.data() + expected.size() - 1, compareNoCase);
        sortNamesNoCase(sorted.data(), static_cast<uint32_t>(sorted.size()));
        for (size_t i = 0; i < names.size(); ++i)
            ASSERT_STREQ(sorted[i].buf, expected[i].buf) << i;
        // When no two names are equal ignoring case, there is only one correct order, so the
        // result must also equal the std::sort order.
        if (std::strstr(what, "tied") == nullptr && std::strcmp(what, "all equal") != 0) {
            const std::vector<std::string> inOrder = sortedNoCase(names); // the one order
            for (size_t i = 0; i < names.size(); ++i)
                ASSERT_EQ(sorted[i].buf, inOrder[i]) << i;
        }
    }
}

TEST_F(FileCommandsTest, ListsAFolderOfThousandsOfFilesInOrder) {
    // toSub, a link to a folder, is counted as a folder. dangling.dat, a link to nothing, is
    // counted as a file that matches "*.dat".
    std::vector<std::string> folders = {".", "..", "toSub"}, files = {"dangling.dat"};
    for (int i = 0; i < 40; ++i) {
        folders.push_back((i % 2 ? "Sub" : "sub_") + std::to_string(i));
        fs::create_directory(scratch.at(folders.back()));
    }
    fs::create_directory_symlink(scratch.at("Sub1"), scratch.at("toSub"));
    fs::create_symlink(scratch.at("gone"), scratch.at("dangling.dat"));
    for (int i = 0; i < 4000; ++i) {
        char name[32];
        // The names alternate between "Save….DAT" and ones that start with byte 0xE9, with numbers
        // counting down. The "other….txt" files never match.
        std::snprintf(name, sizeof name, i % 2 ? "Save%04d.DAT" : "\xe9t%04d.dat", 3999 - i);
        scratch.write(name, "");
        files.push_back(name);
        std::snprintf(name, sizeof name, "other%04d.txt", i);
        scratch.write(name, "");
    }
    StringArray list;
    // The count expected is 4001 files plus 43 folders times 65536.
    EXPECT_EQ(getFileList("*.dat", list),
              static_cast<int32_t>(files.size() + 65536 * folders.size()));
    std::vector<std::string> expected = sortedNoCase(folders);
    for (const std::string& name : sortedNoCase(files))
        expected.push_back(name);
    EXPECT_EQ(texts(list), expected);

    // Names equal but for case come where the quicksort puts them from the listing's order.
    fs::create_directory(scratch.at("tied"));
    for (int i = 0; i < 2000; ++i)
        scratch.write(
            "tied/" + std::string(i % 2 ? "Same" : "same") + std::to_string(i / 2) + ".dat", "");
    fs::current_path(scratch.at("tied"));
    std::vector<StringValue> names;
    std::vector<std::string> folderNames;
    // The expected order is built by running the reference quicksort on the readdir order, because
    // where tied names end up depends on the order they come in.
    for (const std::string& name : entriesInListingOrder(scratch.at("tied"))) {
        if (name == "." || name == "..")
            folderNames.push_back(name);
        else
            names.emplace_back(name.c_str());
    }
    sortStringRange(names.data(), names.data() + names.size() - 1, compareNoCase);
    expected = sortedNoCase(folderNames);
    for (const StringValue& name : names)
        expected.emplace_back(name.buf);
    // The upper-case pattern "*.DAT" still matches the ".dat" names: 2000 files and the 2 folders
    // "." and "..".
    EXPECT_EQ(getFileList("*.DAT", list), 2000 + 2 * 65536);
    EXPECT_EQ(texts(list), expected);
}

// The current folder is removed while the test is inside it, so it cannot be listed. The result is
// 0, and the array that had 2 entries is emptied.
TEST_F(FileCommandsTest, AFolderThatCannotBeListedGivesAnEmptyArray) {
    fs::create_directory(scratch.at("gone"));
    fs::current_path(scratch.at("gone"));
    fs::remove(scratch.at("gone"));
    StringArray list;
    dimStringArray(list, 2, 0, 0, 0);
    EXPECT_EQ(getFileList("*.*", list), 0);
    EXPECT_EQ(list.count, 0);
}

} // namespace
} // namespace tdl
