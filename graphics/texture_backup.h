// Texture backup: the pixels of every sprite written to one file in the temporary folder,
// and the sprites made again from that file, which is then deleted. Main thread only, with
// the GL context current in both directions; also the host entry that runs it on the
// graphics object.
#pragma once

#include <cstdint>

#include "graphics/graphics_object.h"

namespace tdl {

// Highest sprite id a backup holds; ids 0 to 65535 are written and accepted back.
inline constexpr int32_t TEXTURE_BACKUP_LAST_ID = 65535;
// Bytes of a record before its pixels: id, width and height, each 32-bit little-endian.
inline constexpr int64_t TEXTURE_BACKUP_RECORD_HEADER = 12;

// restore 0: writes one record {id, width, height, width * height * 4 RGBA bytes, top row
// first} for each sprite of width greater than 0, in increasing id order, to the backup
// file, which is made anew: what was at its name is removed, then the file is created
// exclusively, without following a link, readable by its owner only. A memory-file name is
// refused. Result 1 when the whole file was written; 0 when it could not be created or a
// write failed (the partial file is then deleted). The sprites stay as they are.
// restore non-zero: makes each sprite of the file again (replacing the sprite of that id)
// and deletes the file. Reading stops at the first record that is cut short or invalid (id
// outside 0..65535, a negative side, a size above the texture or image limits); the records
// before it are kept. Result 1 when the file could be opened, else 0.
uint8_t swapTexturesWithTempFile(OpenGLLumora& g, uint8_t restore);

// The backup file name of graphicsEngine (textureBackupFileName above), as text that stays
// valid until the next call; empty while there is no graphics object.
const char* textureBackupFileName();

// A host entry that nothing calls: the texture backup of the graphics object (flag 0 saves
// every sprite's pixels to the temporary backup file, non-zero makes the sprites again from
// it). 1 when that call succeeded, 0 when it failed or there is no graphics object.
int32_t swapTextures(int32_t flag);

} // namespace tdl
