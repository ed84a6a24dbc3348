// The game's eight numbered file channels (fileChannels, runtime/file_reader.h): opening in
// read, write or append mode, text lines, strings and little-endian binary numbers, seeking,
// position and end tests, and closing. Failures become runtime error codes: a channel number
// outside 0..7 raises error 7 and ends the run (opening only raises it), a channel that
// cannot serve a read or write raises error 3 and ends the run. Main thread only.
#pragma once

#include "runtime/string_value.h"

#include <cstdint>

namespace tdl {

// Clears lastErrorCode and opens the channel on name, closing what it held first. Mode >= 1
// reads (files, memory-file names, archive entries through the media archive slot), mode 0
// replaces the file by a new empty one, mode < 0 appends (created when missing). 1 or 0; a
// read of a name that is neither a file nor an archive entry and any refused write or
// append open raise error 3; an out-of-range channel raises error 7; none ends the run.
int32_t openFileChannel(int32_t channel, const StringValue& name, int32_t mode);

// Clears lastErrorCode, closes the file or forgets the block and zeroes the record.
void closeFileChannel(int32_t channel);

// The lowest channel holding neither a file nor a block; -1 when all are open.
int32_t findFreeFileChannel();

// 1 when the position is at or past the size (a closed channel gives 1).
int32_t isFileChannelAtEnd(int32_t channel);

// Mode > 0: from the position; mode < 0: from the size; mode 0: from the start. Nothing is
// clamped (a sum beyond the 64-bit range is held at its end); a closed channel does nothing.
// A position beyond a block's end or a file's end makes later reads fail; a position the
// system refuses for a file makes every later read and write of the channel fail (error 3)
// until the next open, close or accepted seek.
void seekFileChannel(int32_t channel, int64_t offset, int32_t mode);

// The channel's position (writes do not move it).
int64_t fileChannelPosition(int32_t channel);

// Writes. The bytes go to the channel's file; numbers are little-endian.
void writeChannelLine(int32_t channel, const StringValue& text);   // the text, then CR LF
void writeChannelString(int32_t channel, const StringValue& text); // no terminator
void writeChannelFloat(int32_t channel, double value);             // 4 bytes, single precision
void writeChannelDouble(int32_t channel, double value);            // 8 bytes
void writeChannelUInt32(int32_t channel, uint32_t value);
void writeChannelInt32(int32_t channel, int32_t value);
void writeChannelUInt16(int32_t channel, int32_t value); // the low 2 bytes
void writeChannelInt16(int32_t channel, int32_t value);
void writeChannelUInt8(int32_t channel, int32_t value); // the low byte
void writeChannelInt8(int32_t channel, int32_t value);

// Reads. A file read that cannot deliver every byte, and a block read that starts beyond
// the block's end, raise error 3 and end the run; a block read that starts at or before
// its end succeeds, the missing bytes reading as 0. A line ends at LF (a CR before it
// dropped); of a line of 1024 bytes or more the first 1024 come back, unterminated by the
// reader, and the rest, LF included, with the next call.
void readChannelLine(int32_t channel, StringValue& out);
void readChannelLineInt(int32_t channel, int32_t& out);  // the line by the atoi rule
void readChannelLineFloat(int32_t channel, double& out); // the line by the atof rule
// n bytes into a text of length n (zero bytes kept; bytes a block did not deliver read as
// 0); n <= 0 gives an empty text before the channel is looked at. A read bound to fail
// leaves an empty text and allocates nothing; room for n bytes that cannot be had leaves an
// empty text too and raises error 7, which ends the run.
void readChannelBytes(int32_t channel, StringValue& out, int32_t n);
void readChannelFloat(int32_t channel, double& out); // single precision widened
void readChannelDouble(int32_t channel, double& out);
void readChannelUInt32(int32_t channel, int32_t& out); // the same 32 bits
void readChannelInt32(int32_t channel, int32_t& out);
void readChannelUInt16(int32_t channel, int32_t& out); // zero-extended
void readChannelInt16(int32_t channel, int32_t& out);  // sign-extended
void readChannelUInt8(int32_t channel, int32_t& out);
void readChannelInt8(int32_t channel, int32_t& out);

// Closes channels 0 to 7 in order (shutdown, which runs the game's exit hook next).
void closeAllFileChannels();

} // namespace tdl
