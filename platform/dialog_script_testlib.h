// A scripted stand-in for the desktop's dialog program in tests: an executable "zenity" (or
// "kdialog") put first on PATH that records its arguments and prints a given answer, with
// the environment set so that someone could answer (DISPLAY set, the non-interactive
// setting off) until destruction.
#pragma once

#include "testing/scratch_folder.h"

#include <string>
#include <vector>

namespace tdl {

class DialogScript {
  public:
    // How the script ends after printing its answer.
    enum class Ending { Exit0, Exit1, Killed };

    // PATH becomes the script folder, followed by the old PATH unless alone is set (then no
    // real dialog program can be found).
    explicit DialogScript(bool alone = false);
    ~DialogScript();
    DialogScript(const DialogScript&) = delete;
    DialogScript& operator=(const DialogScript&) = delete;

    // Installs a program of that name printing answer (as it stands) and ending so.
    void install(const std::string& program, const std::string& answer,
                 Ending ending = Ending::Exit0);
    // The arguments of the last run (without the program name); empty when none ran.
    std::vector<std::string> arguments() const;
    // True when any installed program was started.
    bool started() const;
    // Removes the log, so a following run can be told apart.
    void clearLog();

    testing::ScratchFolder folder;

  private:
    std::string savedPath_, savedDisplay_, savedNonInteractive_;
    bool hadDisplay_ = false, hadNonInteractive_ = false;
};

} // namespace tdl
