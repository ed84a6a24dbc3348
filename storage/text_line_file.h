// The numbered text-line file: one small text file held in memory as up to 256 numbered
// lines, read and set by number, and written back when another file is named or at the end
// of the run. Main thread only.
#pragma once

#include "storage/storage_globals.h"
#include "runtime/string_value.h"

#include <cstdint>
#include <string>

namespace tdl {

constexpr int32_t TEXT_LINE_COUNT = 256;      // lines held; numbers 0..255
constexpr int32_t TEXT_LINE_SIZE = 1024;      // slot bytes, terminator included
constexpr int32_t TEXT_LINE_NAME_SIZE = 1024; // name bytes, terminator included

// The held file. Zero-filled (no name) at start.
struct TextLineFile {
    char fileName[TEXT_LINE_NAME_SIZE];          // name as the game gave it; empty when none
    char lines[TEXT_LINE_COUNT][TEXT_LINE_SIZE]; // line texts without line ends
    int32_t highestLine;                         // highest slot of the file; 0 when empty
    uint8_t dirty;                               // 1 after a line was set
    // Where the write-back goes: the name made absolute against the current folder at load
    // time, so a later change of folder does not move the file. Empty for memory-file names.
    std::string writePath;
    // Bytes of a loaded line past its first 1023, per slot; written back after the slot's
    // text while the slot was not set, so a long line survives unchanged.
    std::string lineRest[TEXT_LINE_COUNT];
    // The file's bytes after its 256th line, written back unchanged after the held lines.
    std::string tail;
    // 1 when the file exists but could not be read at load (another process writing it, no
    // read permission, a failed read): the write-back is then refused, since writing the
    // held lines would replace every line of the file that was never read.
    uint8_t unread;
};

// Clears lastErrorCode; writes the held file back when it changed (a memory-file name is
// never written), clears it and, with a name, loads that file. The same name (exactly, case
// sensitive) keeps the held lines. 0, or error 3 when the file cannot be read or the name is
// longer than 1023 characters (then no name is held); on a failed read the name stays held
// so a later write-back creates the file, or, when the file exists all the same, refuses
// and logs that it was not read. Null name: write back and clear only.
int32_t loadTextLineFile(TextLineFile& file, const char* name);

// Line `line` of file `name` into text: 0, or 7 ("NO_DATA") for a number outside 0..255, or
// 3 ("NO_FILE") when the file cannot be read. Trailing bytes 0..31 are removed; an empty
// line gives "NO_DATA".
int32_t readTextFileLine(const char* name, int32_t line, StringValue& text);

// The read commands. The name goes through the archive first; a name that is neither a file
// nor an archive entry leaves out unchanged and raises nothing. The number is truncated.
void readTextLineString(const StringValue& name, double line, StringValue& out);
void readTextLineInt(const StringValue& name, double line, int32_t& out);
void readTextLineFloat(const StringValue& name, double line, double& out);

// Sets line `line` of file `name` (the first 1023 bytes of text): 0, or 7 for a number
// outside 0..255, or 3 when the name is longer than 1023 characters (nothing held). A file
// that cannot be read is held empty and created by the write-back.
int32_t writeTextFileLine(const char* name, int32_t line, const char* text);
void writeTextLineString(const StringValue& name, double line, const StringValue& text);
// Writes the engine's text of the number.
void writeTextLineNumber(const StringValue& name, double line, double value);

// End-of-run step: writes the held file back when it changed, then clears it. Registered
// with the exit list on the first read or write, and called by the shutdown sequence.
void flushTextLineFileAtExit();

} // namespace tdl
