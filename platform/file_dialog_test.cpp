// Tests of the file dialogs against a scripted dialog program: the arguments it is given,
// how its answer is taken (exit status, kill, empty or long output, characters outside
// Windows-1252), the kdialog and no-program fallbacks, and that nothing starts when nobody
// could answer; and the real zenity under a virtual X server, driven by xdotool.
#include "platform/dialog_script_testlib.h"
#include "platform/file_dialog.h"
#include "platform/process.h"
#include "testing/child_process.h"
#include "testing/scratch_folder.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <algorithm>
#include <cstdlib>
#include <ostream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

namespace tdl {
namespace {

using Ending = DialogScript::Ending;

// Whether program is an executable file in one of $PATH's folders.
bool onPath(const std::string& program) {
    const char* path = std::getenv("PATH");
    std::string folders = path != nullptr ? path : "";
    size_t start = 0;
    while (start <= folders.size()) {
        const size_t end = std::min(folders.find(':', start), folders.size());
        const std::string file = folders.substr(start, end - start) + "/" + program;
        if (end > start && access(file.c_str(), X_OK) == 0) return true;
        start = end + 1;
    }
    return false;
}

// Runs a program and waits for it; its standard output, whole.
std::string runForOutput(const std::vector<std::string>& argv) {
    int fd = -1;
    const ProcessId process = startProcessReadingOutput(argv, fd);
    std::string output;
    if (fd >= 0) {
        char buffer[256];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0)
            output.append(buffer, static_cast<size_t>(n));
        close(fd);
    }
    uint32_t code = 0;
    if (process != 0) waitForProcess(process, code);
    return output;
}

bool dialogShown() {
    return !runForOutput(
                {"timeout", "10", "xdotool", "search", "--onlyvisible", "--class", "zenity"})
                .empty();
}

// Sends one xdotool command.
void xdotool(std::vector<std::string> arguments) {
    arguments.insert(arguments.begin(), {"timeout", "10", "xdotool"});
    runForOutput(arguments);
}

// Maps keysym to an unused keycode of the X server unless a keycode has it already, so that
// typing its character needs no remapping: xdotool types a character the keymap lacks by
// mapping a spare key for a moment, and a dialog that reads the keymap after the mapping is
// undone (on a busy machine) loses the character. The virtual server resets its keymap when
// its last client leaves, so this is done while the dialog is up. False when no keycode is
// free.
bool mapOnSpareKeycode(const std::string& keysym) {
    // Lines "keycode  N = keysym keysym ...": the keycode of one that has keysym, else of the
    // last one with no keysyms.
    const auto find = [&keysym](std::string& spare) {
        std::istringstream table(runForOutput({"timeout", "10", "xmodmap", "-pke"}));
        std::string line;
        while (std::getline(table, line)) {
            std::istringstream words(line);
            std::string word, code, equals;
            if (!(words >> word >> code >> equals) || word != "keycode" || equals != "=") continue;
            bool empty = true;
            while (words >> word) {
                if (word == keysym) return true;
                empty = false;
            }
            if (empty) spare = code;
        }
        return false;
    };
    std::string spare;
    if (find(spare)) return true;
    if (spare.empty()) return false;
    runForOutput({"timeout", "10", "xmodmap", "-e", "keycode " + spare + " = " + keysym});
    return find(spare);
}

// Whether the focused entry holds text: its text is selected whole and read back as the X
// primary selection, which the entry owns while its text is selected. The dialog takes the
// selection when it has handled the keys, some time after they were sent: so the reading
// goes again for a while.
bool entryHolds(const std::string& text) {
    for (int read = 0; read < 20; ++read) {
        xdotool({"key", "ctrl+a"});
        if (runForOutput({"timeout", "10", "xclip", "-o", "-selection", "primary"}) == text)
            return true;
        usleep(100 * 1000);
    }
    return false;
}

// Waits for the dialog's window and answers it: gives it the keyboard focus, types text
// into its location entry (unless text is empty) and, once the entry holds the text, sends
// the last key. The file chooser takes its focus widget some time after it is mapped, and
// keys sent before that are lost, with nothing to tell when it is ready; a dialog that falls
// behind can lose a typed key too. So the entry is read back before the last key goes, and
// everything goes again until the dialog is gone, however slowly it comes up.
void answerDialog(const std::string& text, const std::string& lastKey) {
    std::string window = runForOutput(
        {"timeout", "120", "xdotool", "search", "--sync", "--onlyvisible", "--class", "zenity"});
    window = window.substr(0, window.find('\n'));
    if (window.empty()) return;
    // The one character typed that the virtual server's keymap lacks.
    if (!text.empty()) {
        EXPECT_TRUE(mapOnSpareKeycode("eacute"));
    }
    for (int attempt = 0; attempt < 50 && dialogShown(); ++attempt) {
        xdotool({"windowfocus", "--sync", window});
        if (!text.empty()) {
            // The location entry, its text selected, then the text replaces it.
            xdotool({"key", "ctrl+l"});
            xdotool({"key", "ctrl+a"});
            xdotool({"type", "--delay", "20", text});
            if (!entryHolds(text)) continue;
        }
        xdotool({"key", lastKey});
        for (int poll = 0; poll < 20 && dialogShown(); ++poll)
            usleep(50 * 1000);
    }
    if (dialogShown()) {
        ADD_FAILURE() << "the dialog was not answered; its entry was to hold: " << text;
        xdotool({"key", "Escape"});
    }
}

TEST(FileDialogTest, ZenityArgumentsForOpenAndSave) {
    DialogScript script;
    script.install("zenity", "/x/a.txt\n");
    std::string path;
    const std::vector<FileDialogFilter> filters = {{"Text", "*.TXT;*.doc"}, {"All files", "*.*"}};
    ASSERT_TRUE(runFileDialog(true, filters, "/home/me", path));
    EXPECT_EQ(path, "/x/a.txt");
    EXPECT_EQ(script.arguments(),
              (std::vector<std::string>{"--file-selection", "--filename=/home/me/",
                                        "--file-filter=Text | *.[tT][xX][tT] *.[dD][oO][cC]",
                                        "--file-filter=All files | *"}));
    // The folder goes as the file system's bytes; only the descriptions are the game's
    // Windows-1252 texts.
    ASSERT_TRUE(runFileDialog(false, {{"Fen\xeatres", "*.win"}}, "/f\xc3\xa9", path));
    EXPECT_EQ(script.arguments(),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/f\xc3\xa9/",
                                        "--file-filter=Fen\xc3\xaatres | *.[wW][iI][nN]"}));
}

TEST(FileDialogTest, OnlyACleanSinglePathCounts) {
    const std::string longest(FILE_DIALOG_PATH_LIMIT, 'p');
    struct Case {
        std::string answer;
        Ending ending;
        bool chosen;
        std::string path;
    } cases[] = {
        {"/d/\xc3\xa9t\xc3\xa9.png\n", Ending::Exit0, true,
         "/d/\xc3\xa9t\xc3\xa9.png"}, // the name's own bytes
        {"/d/back\\slash.txt\n", Ending::Exit0, true, "/d/back\\slash.txt"},
        {"/d/caf\xe9.txt\n", Ending::Exit0, true, "/d/caf\xe9.txt"}, // not UTF-8: as it stands
        {"/d/a.png", Ending::Exit0, true, "/d/a.png"},               // no line end
        {"/d/a.png\n", Ending::Exit1, false, ""},                    // cancelled
        {"/d/a.png\n", Ending::Killed, false, ""},
        {"", Ending::Exit0, false, ""}, // printed nothing
        {"\n", Ending::Exit0, false, ""},
        {"/a\n/b\n", Ending::Exit0, false, ""},                        // two paths
        {"/d/\xe2\x98\x83\n", Ending::Exit0, true, "/d/\xe2\x98\x83"}, // any name the system holds
        {longest + "\n", Ending::Exit0, true, longest},
        {longest + "q\n", Ending::Exit0, false, ""},                 // 1024 bytes: never cut
        {std::string(100000, 'p') + "\n", Ending::Exit0, false, ""}, // more than a pipe holds
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answer.substr(0, 40));
        DialogScript script;
        script.install("zenity", c.answer, c.ending);
        std::string path = "old";
        EXPECT_EQ(runFileDialog(true, {}, "/", path), c.chosen);
        EXPECT_EQ(path, c.path);
    }
}

TEST(FileDialogTest, KdialogWhenZenityIsMissingAndNothingWhenNeitherIs) {
    {
        DialogScript script(true);
        script.install("kdialog", "/k/b.txt\n");
        std::string path;
        ASSERT_TRUE(runFileDialog(false, {{"Pictures", "*.png;*.JPG"}}, "/start", path));
        EXPECT_EQ(path, "/k/b.txt");
        EXPECT_EQ(script.arguments(),
                  (std::vector<std::string>{"--getsavefilename", "/start/",
                                            "*.[pP][nN][gG] *.[jJ][pP][gG]|Pictures"}));
    }
    DialogScript script(true);
    std::string path = "old";
    EXPECT_FALSE(runFileDialog(true, {}, "/", path));
    EXPECT_EQ(path, "");
}

TEST(FileDialogTest, NothingStartsWhenNobodyCanAnswer) {
    DialogScript script;
    script.install("zenity", "/x/a.txt\n");
    std::string path;
    setenv("TINDREL_NONINTERACTIVE", "1", 1);
    EXPECT_FALSE(runFileDialog(true, {}, "/", path));
    EXPECT_FALSE(script.started());
    unsetenv("TINDREL_NONINTERACTIVE");
    const char* display = std::getenv("DISPLAY");
    const std::string saved = display != nullptr ? display : "";
    unsetenv("DISPLAY");
    unsetenv("WAYLAND_DISPLAY");
    EXPECT_FALSE(runFileDialog(true, {}, "/", path));
    EXPECT_FALSE(script.started());
    setenv("WAYLAND_DISPLAY", "wayland-9", 1);
    EXPECT_TRUE(runFileDialog(true, {}, "/", path));
    EXPECT_TRUE(script.started());
    unsetenv("WAYLAND_DISPLAY");
    setenv("DISPLAY", saved.c_str(), 1);
}

} // namespace
} // namespace tdl

namespace tdl {
namespace {

// The real dialog program in a virtual X server of the test's own, one dialog per test (each
// within its own time bound on a busy machine): a name typed into the open dialog and Return
// give that file's path byte for byte: a non-ASCII name found in the starting folder, whose
// name is not ASCII either; a whole path with a '\' inside a name. Escape is a cancel.
struct RealDialogCase {
    const char* name;
    const char* file; // below the starting folder; null for none
    bool wholePath;   // typed as its whole path, else as its bare name
    const char* lastKey;
};

void PrintTo(const RealDialogCase& c, std::ostream* out) {
    *out << c.name;
}

class RealZenityTest : public ::testing::TestWithParam<RealDialogCase> {};

TEST_P(RealZenityTest, AnswersTheTypedFileOrCancels) {
    if (!onPath("zenity") || !onPath("xdotool") || !onPath("xmodmap") || !onPath("xclip") ||
        !testing::xvfbInstalled())
        GTEST_SKIP() << "needs zenity, xdotool, xmodmap, xclip and Xvfb";
    testing::ChildTestRun run;
    run.ownXvfb = true;
    run.environment = {"TINDREL_NONINTERACTIVE=0", "LANG=C.UTF-8"};
    run.timeoutSeconds = 280; // the dialog started and typed into on a busy machine
    if (testing::ranInFreshProcess(run)) return;

    const RealDialogCase& c = GetParam();
    testing::ScratchFolder scratch;
    const std::string start = scratch.at("r\xc3\xa9pertoire");
    scratch.write("r\xc3\xa9pertoire/caf\xc3\xa9.txt", "coffee");
    scratch.write("r\xc3\xa9pertoire/folder/back\\slash.txt", "slash");
    const std::string file = c.file != nullptr ? start + "/" + c.file : "";
    const std::string typed = c.file == nullptr ? "" : c.wholePath ? file : c.file;
    std::thread driver(answerDialog, typed, c.lastKey);
    std::string path = "unchanged";
    const bool answered = runFileDialog(true, {{"Text", "*.txt"}}, start, path);
    driver.join();
    EXPECT_EQ(answered, c.file != nullptr);
    if (c.file != nullptr) {
        EXPECT_EQ(path, file);
        EXPECT_EQ(access(path.c_str(), R_OK), 0) << "the answer names the file itself";
    }
}

INSTANTIATE_TEST_SUITE_P(
    FileDialog, RealZenityTest,
    ::testing::Values(RealDialogCase{"BareNonAsciiName", "caf\xc3\xa9.txt", false, "Return"},
                      RealDialogCase{"WholePathWithBackslash", "folder/back\\slash.txt", true,
                                     "Return"},
                      RealDialogCase{"Escape", nullptr, false, "Escape"}),
    [](const ::testing::TestParamInfo<RealDialogCase>& info) { return info.param.name; });

} // namespace
} // namespace tdl
