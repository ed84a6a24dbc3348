// Tests of the file dialogs against a scripted dialog program: the arguments it is given,
// how its answer is taken (exit status, kill, empty or long output, characters outside
// Windows-1252), the kdialog and no-program fallbacks, and that nothing starts when nobody
// could answer.
#include "platform/dialog_script_testlib.h"
#include "platform/file_dialog.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

namespace tdl {
namespace {

using Ending = DialogScript::Ending;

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
    ASSERT_TRUE(runFileDialog(false, {}, "/f\xe9", path));
    EXPECT_EQ(script.arguments(),
              (std::vector<std::string>{"--file-selection", "--save", "--confirm-overwrite",
                                        "--filename=/f\xc3\xa9/"}));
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
         "/d/\xe9t\xe9.png"},                          // UTF-8 to Windows-1252
        {"/d/a.png", Ending::Exit0, true, "/d/a.png"}, // no line end
        {"/d/a.png\n", Ending::Exit1, false, ""},      // cancelled
        {"/d/a.png\n", Ending::Killed, false, ""},
        {"", Ending::Exit0, false, ""}, // printed nothing
        {"\n", Ending::Exit0, false, ""},
        {"/a\n/b\n", Ending::Exit0, false, ""},                      // two paths
        {"/d/\xe2\x82\xac\xe2\x98\x83\n", Ending::Exit0, false, ""}, // a snowman has no byte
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
