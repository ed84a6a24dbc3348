// Tests of the file service: path rules (separators, length limit, ASCII-case fallback),
// shared reading opens and exclusive other opens within and between processes, folders,
// create and append semantics, creation modes, the temporary folder.
#include "platform/files.h"

#include "testing/file_contents.h"
#include "testing/file_size_limit.h"
#include "testing/held_file.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <thread>

namespace tdl {
namespace {

namespace fs = std::filesystem;
using testing::ScratchFolder;

// Reads the whole file through the service; "<none>" when it cannot be opened.
std::string readThroughService(const std::string& path) {
    PlatformFile file = openFileForReading(path.c_str());
    if (!file) return "<none>";
    // The buffer is sized from the open file's size, so one read must return exactly that many
    // bytes; a shorter count fails the expectation below.
    std::string text(static_cast<size_t>(fileSizeOf(file)), '\0');
    EXPECT_EQ(readFromFile(file, text.data(), static_cast<int64_t>(text.size())),
              static_cast<int64_t>(text.size()));
    // Closed before returning, because the shared lock of a still-open reader would make any later
    // append, create or replacement of the same file fail.
    closeFile(file);
    return text;
}

// Each test gets its own ScratchFolder, and every path it builds lies under that folder's root.
class FilesTest : public ::testing::Test {
  protected:
    // Stops the test before any file work when the scratch folder has no root, so no test builds
    // its paths from an empty one.
    void SetUp() override { ASSERT_FALSE(root.empty()); }
    // The scratch folder's full path for a relative name, as a string for the service calls.
    std::string at(const std::string& relative) const { return scratch.at(relative); }
    ScratchFolder scratch;
    // A reference to scratch.root. It is valid only because scratch is declared, and therefore
    // constructed, before it.
    const fs::path& root = scratch.root;
};

TEST_F(FilesTest, BothSeparatorsNameTheSameFile) {
    fs::create_directories(root / "sub");
    scratch.write("sub/a.txt", "abc");
    // Backslashes after the root are turned into '/' by the service just before the system call,
    // so this names the same file as the forward-slash path below.
    std::string windowsStyle = root.string() + "\\sub\\a.txt";
    EXPECT_EQ(readThroughService(windowsStyle), "abc");
    EXPECT_EQ(readThroughService(at("sub/a.txt")), "abc");
}

TEST_F(FilesTest, PathsOverTheLimitAreRefusedNotCut) {
    // Build an existing file whose path is exactly MAX_PATH_LENGTH characters long.
    std::string path = root.string();
    // Adds components of 201 characters ('/' plus 200) while one more still fits. With a
    // 30-character root the path grows to 231, 432, 633 and 834 characters, then stops, because
    // 1035 is not below 1013.
    while (path.size() + 201 < static_cast<size_t>(MAX_PATH_LENGTH) - 10) {
        path += "/" + std::string(200, 'd');
        fs::create_directory(path);
    }
    // The -1 leaves room for the '/' before the name, so the total is exactly MAX_PATH_LENGTH. For
    // the 834-character example the file name is 188 characters.
    path += "/" + std::string(MAX_PATH_LENGTH - path.size() - 1, 'f');
    ASSERT_EQ(path.size(), static_cast<size_t>(MAX_PATH_LENGTH));
    // Created by the standard library directly, so reading it back through the service shows that
    // a path of exactly the limit is accepted.
    std::ofstream(path) << "ok";
    EXPECT_EQ(readThroughService(path), "ok");
    // One more character: refused even though the first 1023 name the file.
    EXPECT_EQ(readThroughService(path + "x"), "<none>");
    // A create must refuse the over-long path too, rather than cut it to the existing
    // 1023-character file and replace that file.
    PlatformFile created = createFileReplacing((path + "x").c_str());
    EXPECT_FALSE(created);
    EXPECT_EQ(readThroughService(""), "<none>");
    EXPECT_EQ(readThroughService(std::string()), "<none>");
}

TEST_F(FilesTest, MissingPathsAreMatchedWithoutRegardToAsciiCase) {
    fs::create_directories(root / "Data");
    scratch.write("Data/Level.TXT", "level");
    // Neither component exists as written, so each is matched ignoring ASCII case: "data" finds
    // "Data" and "level.txt" finds "Level.TXT".
    EXPECT_EQ(readThroughService(at("data/level.txt")), "level");
    // Backslashes and case matching together still reach the same file.
    EXPECT_EQ(readThroughService(at("DATA\\LEVEL.txt")), "level");
    // The folder matches but no file does, so the open fails.
    EXPECT_EQ(readThroughService(at("data/other.txt")), "<none>");
    // An exact match wins over a case variant; among variants the lowest-sorting one.
    scratch.write("Data/level.txt", "exact");
    // The exact path now exists, so no case matching happens and the new file is read.
    EXPECT_EQ(readThroughService(at("Data/level.txt")), "exact");
    // "LEVEL.TXT" exists under neither spelling. Both variants match, and "Level.TXT" wins because
    // 'L' (0x4C) sorts below 'l' (0x6C).
    EXPECT_EQ(readThroughService(at("Data/LEVEL.TXT")), "level");
    // Only ASCII letters fold: a byte above 127 must match exactly.
    scratch.write("\xC4.txt", "upper");
    EXPECT_EQ(readThroughService(at("\xE4.txt")), "<none>");
    // Creating through a case variant replaces the existing file, as on Windows.
    PlatformFile file = createFileReplacing(at("data/LEVEL.txt").c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "new", 3));
    closeFile(file);
    EXPECT_EQ(scratch.read("Data/Level.TXT"), "new");
    // A new file in a folder found by case keeps its own name as written.
    file = openFileForAppending(at("DATA/Fresh.log").c_str(), true);
    ASSERT_TRUE(file);
    closeFile(file);
    EXPECT_TRUE(fs::exists(root / "Data" / "Fresh.log"));
}

// Reading opens share a file, here and in another process; every other open holds it alone:
// it fails while any open exists, and while it exists every other open fails.
TEST_F(FilesTest, ReadersShareAFileAndEveryOtherOpenHoldsItAlone) {
    using testing::FileHeldByChild;
    scratch.write("held.bin", "x");
    std::string path = at("held.bin");
    // Both reading opens in this process take shared locks, so the second succeeds.
    PlatformFile first = openFileForReading(path.c_str());
    ASSERT_TRUE(first);
    PlatformFile second = openFileForReading(path.c_str());
    EXPECT_TRUE(second) << "a second reader in this process";
    {
        // The messages below state what each holder stands for: a reader in another process shares
        // with the two readers here, while a writer there cannot take its exclusive lock.
        FileHeldByChild reader(path, FileHeldByChild::Hold::Reading);
        EXPECT_TRUE(reader.holding()) << "a reader in another process";
        FileHeldByChild writer(path, FileHeldByChild::Hold::Writing);
        EXPECT_FALSE(writer.holding()) << "a writer in another process";
    }
    // With two readers still open, each exclusive kind of open is refused: an append, a create in
    // place, and a replacement's hold on the old file.
    EXPECT_FALSE(openFileForAppending(path.c_str(), true));
    EXPECT_FALSE(createFileReplacing(path.c_str()));
    EXPECT_FALSE(beginFileReplacement(path.c_str()));
    // createFileReplacing removes what is at the path before it creates. This checks that a held
    // file is left in place when the create is refused.
    EXPECT_EQ(scratch.read("held.bin"), "x") << "a refused create must not remove the file";
    closeFile(first);
    // closeFile clears the handle, so the value now tests false.
    EXPECT_FALSE(first);
    // One reader left is enough to refuse an exclusive open.
    EXPECT_FALSE(openFileForAppending(path.c_str(), true)) << "one reader is left";
    closeFile(second);

    {
        // The roles are swapped: an exclusive holder in another process keeps out every open here,
        // and also a reader in yet another process.
        FileHeldByChild writer(path, FileHeldByChild::Hold::Writing);
        ASSERT_TRUE(writer.holding());
        EXPECT_FALSE(openFileForReading(path.c_str()));
        EXPECT_FALSE(openFileForAppending(path.c_str(), true));
        FileHeldByChild reader(path, FileHeldByChild::Hold::Reading);
        EXPECT_FALSE(reader.holding());
    }
    PlatformFile again = openFileForReading(path.c_str());
    EXPECT_TRUE(again) << "free once the writer is gone";
    closeFile(again);
    // After the first close the handle is zero, so this call is on no file.
    closeFile(again); // closing no file is harmless
    PlatformFile writer = openFileForAppending(path.c_str(), true);
    ASSERT_TRUE(writer);
    // A flock belongs to the open file description, so the writer's own process is refused a
    // second open just as another process would be.
    EXPECT_FALSE(openFileForReading(path.c_str())) << "a writer in this process";
    EXPECT_FALSE(openFileForAppending(path.c_str(), true));
    closeFile(writer);
    // No append above wrote anything, so only the original byte is there.
    EXPECT_EQ(scratch.read("held.bin"), "x");
}

TEST_F(FilesTest, FoldersAreNotFiles) {
    fs::create_directory(root / "folder");
    // A folder is refused both for reading and for appending.
    EXPECT_FALSE(openFileForReading(at("folder").c_str()));
    EXPECT_FALSE(openFileForAppending(at("folder").c_str(), true));
}

// A FIFO with no writer, or a device, is no file to read: the open gives no file at once.
// Should an open wait for a writer, the helper thread opens the write end (which succeeds
// only while a reader has the FIFO open), so a waiting open ends, with a file, and fails
// the test instead of hanging it.
TEST_F(FilesTest, SpecialFilesAreRefusedWithoutWaiting) {
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    std::atomic<bool> opened{false};
    // Polls every millisecond for the write end of the FIFO. The write end is closed again at
    // once, so the loop never leaves a writer behind.
    std::thread writer([&] {
        while (!opened.load()) {
            const int fd = open(at("pipe").c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
            if (fd >= 0) close(fd);
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
    });
    PlatformFile fifo = openFileForReading(at("pipe").c_str());
    // Set only after the service's open has returned. The join follows at once, so the thread
    // never outlives the test's checks.
    opened = true;
    writer.join();
    EXPECT_FALSE(fifo);
    // Closing a null result does nothing, so the test closes the file whatever the outcome.
    closeFile(fifo);
    // /dev/null exists and is readable but is a character device, not a regular file, so the open
    // is refused.
    PlatformFile device = openFileForReading("/dev/null");
    EXPECT_FALSE(device);
    closeFile(device);
}

TEST_F(FilesTest, CreateReplacesFilesEmptyFoldersAndLinksButNotFullFolders) {
    scratch.write("old.txt", "old contents");
    PlatformFile file = createFileReplacing(at("old.txt").c_str());
    ASSERT_TRUE(file);
    // The new file starts empty whatever the old file held.
    EXPECT_EQ(fileSizeOf(file), 0);
    EXPECT_TRUE(writeToFile(file, "abc", 3));
    // The file is open for both reading and writing with one shared position: after "abc", seeking
    // to 1 and reading 2 bytes gives "bc".
    ASSERT_TRUE(seekFile(file, 1));
    char back[2] = {};
    EXPECT_EQ(readFromFile(file, back, 2), 2);
    EXPECT_EQ(std::string(back, 2), "bc");
    closeFile(file);
    EXPECT_EQ(scratch.read("old.txt"), "abc");

    fs::create_directory(root / "empty");
    // The empty folder is removed, and a regular file is created at its name.
    file = createFileReplacing(at("empty").c_str());
    EXPECT_TRUE(file);
    closeFile(file);
    EXPECT_TRUE(fs::is_regular_file(root / "empty"));

    fs::create_directory(root / "full");
    scratch.write("full/inside", "keep");
    // Removing a non-empty folder fails, and that failure is ignored. The exclusive create then
    // finds the folder in the way, so no file is made and the folder's contents stay.
    EXPECT_FALSE(createFileReplacing(at("full").c_str()));
    EXPECT_EQ(scratch.read("full/inside"), "keep");

    // A link at the name is replaced itself; its target is never written.
    scratch.write("target", "target");
    fs::create_symlink(root / "target", root / "link");
    // The link is removed as a file, and the exclusive create does not follow links, so the target
    // keeps its text.
    file = createFileReplacing(at("link").c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "z", 1));
    closeFile(file);
    EXPECT_FALSE(fs::is_symlink(root / "link"));
    EXPECT_EQ(scratch.read("target"), "target");
}

// The names in the scratch folder, so a test can see that no temporary file stays behind.
std::set<std::string> namesIn(const fs::path& folder) {
    std::set<std::string> names;
    // directory_iterator leaves out "." and "..", so the set holds only real names.
    for (const auto& entry : fs::directory_iterator(folder))
        names.insert(entry.path().filename());
    return names;
}

// Writes text through a replacement of path; true when it was committed.
bool replaceWith(const std::string& path, const std::string& text) {
    // A failed write closes without a commit, which abandons the replacement and removes its
    // temporary file. A commit closes the file itself either way.
    PlatformFile file = beginFileReplacement(path.c_str());
    if (!file) return false;
    if (!writeToFile(file, text.data(), static_cast<int64_t>(text.size()))) {
        closeFile(file);
        return false;
    }
    return commitFileReplacement(file);
}

TEST_F(FilesTest, AReplacementLeavesTheOldFileUntilItIsCommitted) {
    scratch.write("settings.ini", "old contents");
    // The upper-case spelling is matched to settings.ini, and the replacement is made for that
    // matched file.
    PlatformFile file = beginFileReplacement(at("SETTINGS.INI").c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "new", 3));
    // Before the commit, writes go to the temporary file only.
    EXPECT_EQ(scratch.read("settings.ini"), "old contents");
    // From the start of a replacement the old file holds an exclusive lock, so readers are
    // refused.
    EXPECT_FALSE(openFileForReading(at("settings.ini").c_str())) << "held while replaced";
    EXPECT_FALSE(beginFileReplacement(at("settings.ini").c_str()));
    EXPECT_TRUE(commitFileReplacement(file));
    EXPECT_FALSE(file);
    EXPECT_EQ(scratch.read("settings.ini"), "new");
    // The temporary file was renamed over the name as found, "settings.ini", not as spelled in the
    // call.
    EXPECT_EQ(namesIn(root), std::set<std::string>{"settings.ini"}) << "the case-matched name kept";

    file = beginFileReplacement(at("settings.ini").c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "dropped", 7));
    closeFile(file); // no commit: abandoned
    EXPECT_EQ(scratch.read("settings.ini"), "new");
    EXPECT_EQ(namesIn(root), std::set<std::string>{"settings.ini"});

    PlatformFile held = openFileForReading(at("settings.ini").c_str());
    // A reader's shared lock is enough to refuse the start of a replacement.
    EXPECT_FALSE(beginFileReplacement(at("settings.ini").c_str())) << "another open holds it";
    closeFile(held);
    // The folder is missing, so the temporary file cannot be made.
    EXPECT_FALSE(beginFileReplacement(at("no/such/folder.ini").c_str()));
    PlatformFile plain = openFileForReading(at("settings.ini").c_str());
    // A reading open is no replacement, so the commit fails, yet the file is still closed, as the
    // next line checks.
    EXPECT_FALSE(commitFileReplacement(plain)) << "not a replacement";
    EXPECT_FALSE(plain);
    EXPECT_EQ(scratch.read("settings.ini"), "new");
}

TEST_F(FilesTest, AReplacementThatCannotBeWrittenWholeLeavesTheOldFile) {
    const std::string old(6000, 'o');
    scratch.write("image.bmp", old);
    const std::string path = at("image.bmp");
    // Under a file-size limit of 4096, an 8192-character write must fail, a replacement of that
    // size must fail and leave the 6000-character old file, and a 4-character replacement must
    // still succeed.
    const bool failedCleanly = testing::runUnderFileSizeLimit(4096, [&] {
        PlatformFile file = beginFileReplacement(path.c_str());
        if (!file) return false;
        const std::string big(8192, 'n');
        // A write reported whole would mean the limit did not apply, so the lambda fails at once.
        // Otherwise the close below abandons the replacement.
        if (writeToFile(file, big.data(), static_cast<int64_t>(big.size()))) return false;
        closeFile(file);
        // Short-circuit evaluation: the small replacement runs only once the big one has failed.
        // Its success shows that the earlier failures left the service usable.
        return !replaceWith(path, big) && replaceWith(path + ".small", "fits");
    });
    EXPECT_TRUE(failedCleanly);
    EXPECT_EQ(scratch.read("image.bmp"), old);
    EXPECT_EQ(scratch.read("image.bmp.small"), "fits");
    // Neither abandoned replacement left a temporary file behind.
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"image.bmp", "image.bmp.small"}));
}

TEST_F(FilesTest, WholeContentsAreReplacedInOneStep) {
    const std::string file = at("state");
    // Nothing is at "state" yet, so the replacement creates it.
    EXPECT_TRUE(replaceFileContents(file.c_str(), "first", 5));
    EXPECT_EQ(scratch.read("state"), "first");
    // ownerOnly gives mode 0600 even though the file lies outside the temporary folder.
    EXPECT_TRUE(replaceFileContents(file.c_str(), "2nd", 3, true));
    EXPECT_EQ(scratch.read("state"), "2nd");
    struct stat st;
    ASSERT_EQ(stat(file.c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "owner only when asked";
    // Zero bytes still commit, leaving an empty file.
    EXPECT_TRUE(replaceFileContents(file.c_str(), "", 0));
    EXPECT_EQ(scratch.read("state"), "");
    EXPECT_FALSE(replaceFileContents(at("no/such/folder/file").c_str(), "x", 1));
    EXPECT_FALSE(replaceFileContents("", "x", 1));
    EXPECT_EQ(namesIn(root), std::set<std::string>{"state"}) << "no temporary file left";
}

TEST_F(FilesTest, AReplacementTakesTheNameOfEmptyFoldersAndLinks) {
    fs::create_directory(root / "empty");
    // At commit the empty folder is removed, and the temporary file is then renamed into its
    // place.
    EXPECT_TRUE(replaceWith(at("empty"), "was a folder"));
    EXPECT_EQ(scratch.read("empty"), "was a folder");

    fs::create_directory(root / "full");
    scratch.write("full/inside", "keep");
    // A non-empty folder makes the rename fail. The folder and its contents stay, and the set
    // checked below shows that no temporary file remains.
    EXPECT_FALSE(replaceWith(at("full"), "x"));
    EXPECT_EQ(scratch.read("full/inside"), "keep");

    // A link at the name is replaced itself; its target is never written.
    scratch.write("target", "target");
    fs::create_symlink(root / "target", root / "link");
    // rename replaces the link itself, so the link's name holds the new text and the target keeps
    // its own.
    EXPECT_TRUE(replaceWith(at("link"), "z"));
    EXPECT_FALSE(fs::is_symlink(root / "link"));
    EXPECT_EQ(scratch.read("link"), "z");
    EXPECT_EQ(scratch.read("target"), "target");
    EXPECT_EQ(namesIn(root), (std::set<std::string>{"empty", "full", "link", "target"}));

    fs::create_directory(root / "temp");
    scratch.setTemporaryFolder(at("temp").c_str());
    // With umask 022 the mode 0644 stays 0644 and 0600 stays 0600, so the umask hides no
    // difference between the two placements.
    umask(022);
    // The new file lies inside the temporary folder, so it is private.
    EXPECT_TRUE(replaceWith(at("temp/private"), "p"));
    EXPECT_TRUE(replaceWith(at("shared"), "s"));
    struct stat st;
    ASSERT_EQ(stat(at("temp/private").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);
    ASSERT_EQ(stat(at("shared").c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0644u);
}

TEST_F(FilesTest, RemoveTakesFilesLinksAndEmptyFoldersAtTheExactName) {
    scratch.write("file", "x");
    scratch.write("target", "target");
    fs::create_symlink(root / "target", root / "link");
    fs::create_directory(root / "empty");
    fs::create_directory(root / "full");
    scratch.write("full/inside", "keep");
    scratch.write("Upper", "u");
    for (const char* name : {"file", "link", "empty"}) {
        EXPECT_TRUE(removeFileOrEmptyFolder(at(name).c_str())) << name;
        // symlink_status checks the name itself, so a removed link counts as gone even though its
        // target remains.
        EXPECT_FALSE(fs::exists(fs::symlink_status(root / name))) << name;
    }
    EXPECT_EQ(scratch.read("target"), "target");
    // A non-empty folder cannot be removed as an empty folder.
    EXPECT_FALSE(removeFileOrEmptyFolder(at("full").c_str()));
    // No case matching here: "upper" does not name "Upper", so nothing is removed.
    EXPECT_FALSE(removeFileOrEmptyFolder(at("upper").c_str()));
    EXPECT_FALSE(removeFileOrEmptyFolder(at("missing").c_str()));
    EXPECT_TRUE(fs::exists(root / "Upper"));
}

TEST_F(FilesTest, ExistingFilesAreFilesNotFolders) {
    scratch.write("Present.TXT", "x");
    fs::create_directory(root / "folder");
    fs::create_symlink(root / "Present.TXT", root / "link");
    fs::create_symlink(root / "folder", root / "folder-link");
    ASSERT_EQ(mkfifo(at("pipe").c_str(), 0600), 0);
    fs::create_symlink("/dev/null", root / "device-link");
    const struct {
        const char* name;
        bool exists;
    } cases[] = {{"Present.TXT", true}, {"present.txt", true},  {"link", true},
                 {"folder", false},     {"folder-link", false}, {"missing", false},
                 {"pipe", false},       {"device-link", false}};
    // Links are followed: a link to a file counts, while links to a folder or a device do not.
    for (const auto& c : cases)
        EXPECT_EQ(isExistingFile(at(c.name).c_str()), c.exists) << c.name;
    EXPECT_FALSE(isExistingFile(""));
    // A null path is refused just like an empty one.
    EXPECT_FALSE(isExistingFile(nullptr));
}

TEST_F(FilesTest, AppendWritesAtTheEndAndCanRefuseLinks) {
    scratch.write("log", "ab");
    // followLinks false still opens a plain file, and the write lands at its end.
    PlatformFile file = openFileForAppending(at("log").c_str(), false);
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "cd", 2));
    closeFile(file);
    EXPECT_EQ(scratch.read("log"), "abcd");

    fs::create_symlink(root / "log", root / "log-link");
    // The last component is a link, so with followLinks false the open is refused. With true, the
    // write goes through the link to "log".
    EXPECT_FALSE(openFileForAppending(at("log-link").c_str(), false));
    file = openFileForAppending(at("log-link").c_str(), true);
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "e", 1));
    closeFile(file);
    EXPECT_EQ(scratch.read("log"), "abcde");
}

TEST_F(FilesTest, ReadsStopAtTheEndAndBadArgumentsFail) {
    scratch.write("four", "1234");
    PlatformFile file = openFileForReading(at("four").c_str());
    ASSERT_TRUE(file);
    char buffer[10];
    // Ten bytes are asked for but only four exist, so 4 comes back. At the end a read gives 0, not
    // -1.
    EXPECT_EQ(readFromFile(file, buffer, 10), 4);
    EXPECT_EQ(readFromFile(file, buffer, 10), 0);
    EXPECT_EQ(readFromFile(file, buffer, -1), -1);
    EXPECT_FALSE(seekFile(file, -1));
    // The file was opened for reading only, so the write is refused.
    EXPECT_FALSE(writeToFile(file, "x", 1)) << "a file opened for reading takes no writes";
    closeFile(file);
    // The handle was cleared by the close, so both calls fail with -1.
    EXPECT_EQ(readFromFile(file, buffer, 1), -1);
    EXPECT_EQ(fileSizeOf(file), -1);
}

// Every way a file is written: a create in place, a replacement, an append.
const struct Writer {
    const char* name;
    bool (*write)(const std::string& path);
} WRITERS[] = {
    {"create",
     [](const std::string& path) {
         PlatformFile file = createFileReplacing(path.c_str());
         // The write happens only when the open gave a file. The close runs in either case, since
         // closing no file does nothing.
         const bool written = file && writeToFile(file, "c", 1);
         closeFile(file);
         return written;
     }},
    {"replacement", [](const std::string& path) { return replaceWith(path, "r"); }},
    {"append",
     [](const std::string& path) {
         PlatformFile file = openFileForAppending(path.c_str(), true);
         const bool written = file && writeToFile(file, "a", 1);
         closeFile(file);
         return written;
     }},
};

// A new file is private when it really lies in the temporary folder, whichever way its path
// is spelled (relative, through a link, with ".." leading out of it).
TEST_F(FilesTest, ANewFilesModeFollowsWhereItReallyIs) {
    fs::create_directories(root / "temp" / "sub");
    fs::create_directory_symlink(root / "temp", root / "temp-link");
    scratch.setTemporaryFolder(at("temp").c_str());
    // The current folder is the root, so the relative cases below resolve inside the scratch
    // folder.
    testing::ScopedCurrentFolder inRoot(root);
    umask(022);
    // "./temp/sub/../dotted" resolves into temp, so it is private. "temp/../spelled-inside"
    // resolves into the root, and "temp-outside" only shares temp's name as a prefix, so both get
    // 0644.
    const struct {
        std::string path;
        int mode;
    } cases[] = {
        {at("temp/absolute"), 0600},    {"temp/relative", 0600},
        {"./temp/sub/../dotted", 0600}, {at("temp-link/through-link"), 0600},
        {at("temp/sub/deeper"), 0600},  {"temp/../spelled-inside", 0644},
        {at("temp-outside"), 0644},     {"shared", 0644},
    };
    for (const Writer& writer : WRITERS)
        for (const auto& c : cases) {
            // The writer's name is appended so each writer creates a file that did not exist, and
            // gets a new file's mode rather than an inherited one.
            const std::string path = c.path + "." + writer.name;
            ASSERT_TRUE(writer.write(path)) << path;
            EXPECT_EQ(testing::permissionBitsOf(path), c.mode) << path;
        }
    // The temporary folder itself named through a link and without its closing separator.
    scratch.setTemporaryFolder(at("temp-link").c_str());
    for (const Writer& writer : WRITERS) {
        const std::string path = at("temp/by-link.") + writer.name;
        ASSERT_TRUE(writer.write(path));
        EXPECT_EQ(testing::permissionBitsOf(path), 0600) << path;
    }
}

// A file written in place of an existing one keeps that file's permission bits exactly,
// in the temporary folder or not, whatever the umask would make of them.
TEST_F(FilesTest, AReplacedFileKeepsItsMode) {
    fs::create_directory(root / "temp");
    scratch.setTemporaryFolder(at("temp").c_str());
    umask(022);
    for (const Writer& writer : WRITERS)
        for (const char* folder : {"", "temp/"})
            for (const int mode : {0600, 0640, 0666}) {
                const std::string path = at(folder + std::string("file.") + writer.name);
                // Strips the root and its '/' to give scratch.write the relative name it takes.
                scratch.write(path.substr(root.string().size() + 1), "old");
                // chmod sets the bits exactly, bypassing the umask. A new 0666 file would come out
                // as 0644 under umask 022, so keeping 0666 shows the bits were copied.
                ASSERT_EQ(chmod(path.c_str(), static_cast<mode_t>(mode)), 0);
                ASSERT_TRUE(writer.write(path)) << path << " " << mode;
                EXPECT_EQ(testing::permissionBitsOf(path), mode) << path;
                // Removed so the next mode starts from a freshly written old file.
                fs::remove(path);
            }
}

TEST_F(FilesTest, ExclusiveCreateMakesOnlyNewPrivateFiles) {
    umask(022);
    PlatformFile file = createFileExclusive(at("fresh").c_str());
    ASSERT_TRUE(file);
    EXPECT_TRUE(writeToFile(file, "ab", 2));
    closeFile(file);
    struct stat st;
    // lstat reports a link at "fresh" as a link, so S_ISREG shows a real regular file was created.
    ASSERT_EQ(lstat(at("fresh").c_str(), &st), 0);
    EXPECT_TRUE(S_ISREG(st.st_mode));
    // 0600 even with umask 022 and outside the temporary folder.
    EXPECT_EQ(st.st_mode & 0777, 0600u) << "private outside the temporary folder too";

    // Whatever is already at the name makes the create fail and stays as it was.
    scratch.write("target", "target");
    fs::create_symlink(root / "target", root / "link");
    fs::create_symlink(root / "missing", root / "dangling");
    fs::create_directory(root / "folder");
    // Each existing entry makes the create fail: a file, a link, a dangling link and a folder.
    for (const char* name : {"fresh", "link", "dangling", "folder"}) {
        EXPECT_FALSE(createFileExclusive(at(name).c_str())) << name;
    }
    EXPECT_EQ(scratch.read("fresh"), "ab");
    EXPECT_EQ(scratch.read("target"), "target");
    // O_NOFOLLOW kept the dangling link from creating its target.
    EXPECT_FALSE(fs::exists(root / "missing")) << "a dangling link's target is not created";
    EXPECT_TRUE(fs::is_symlink(root / "link"));
    EXPECT_TRUE(fs::is_directory(root / "folder"));
}

TEST(TemporaryFolder, AlwaysEndsWithASeparator) {
    ScratchFolder scratch;
    struct Case {
        const char* value;
        const char* expected;
    } cases[] = {
        {nullptr, "/tmp/"},
        {"", "/tmp/"},
        {"/var/tmp", "/var/tmp/"},
        {"/var/tmp/", "/var/tmp/"},
    };
    for (const Case& c : cases) {
        scratch.setTemporaryFolder(c.value);
        EXPECT_EQ(temporaryFolderPath(), c.expected) << (c.value ? c.value : "(unset)");
    }
}

} // namespace
} // namespace tdl
