// File open and save dialogs: the desktop's dialog program (zenity, else kdialog) started
// without a shell, its answer read from its standard output. Main thread; blocks until the
// dialog closes.
#pragma once

#include <string>
#include <vector>

namespace tdl {

// One file type of the dialog: a description and the Windows pattern list ("*.txt;*.doc").
struct FileDialogFilter {
    std::string description;
    std::string patterns;
};

// Longest path the dialog hands back, in bytes; a longer answer counts as no answer.
constexpr size_t FILE_DIALOG_PATH_LIMIT = 1023;

// zenity's file-filter argument for one type: "--file-filter=DESCRIPTION | P1 P2", each
// pattern made case-blind ("*.Txt" gives "*.[tT][xX][tT]") and "*.*" given as "*".
std::string zenityFilterArgument(const FileDialogFilter& filter);

// Shows the open (open true) or save dialog starting in folder (the file system's bytes, '/'
// separators) with the given file types (descriptions in Windows-1252). True with the chosen
// path in path, byte for byte as the dialog printed it (the file system's bytes, so the
// engine's file calls find it), when the user chose one; false when the dialog was cancelled,
// failed, was killed, printed nothing or more than one line, gave a path of more than
// FILE_DIALOG_PATH_LIMIT bytes, when no dialog program exists, or when nobody can answer
// (desktopCanBeAsked false: then nothing is started).
bool runFileDialog(bool open, const std::vector<FileDialogFilter>& filters,
                   const std::string& folder, std::string& path);

} // namespace tdl
