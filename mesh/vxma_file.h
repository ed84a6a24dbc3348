// VXMA, the text form of the engine's 3D object file: texture coordinates, polygon faces
// with a colour each, and animation frames of vertices, as white-space separated numbers.
// It is only read; the binary VXM reader hands every file without its magic to it.
#pragma once

#include <cstdint>

#include "mesh/mesh_model.h"
#include "runtime/grow_array.h"

namespace tdl {

// Room of the token buffer: a token keeps at most VXMA_TOKEN_SIZE - 1 characters.
inline constexpr int32_t VXMA_TOKEN_SIZE = 1024;
// A comment runs to the end of its line for at most this many characters after the "#"; a
// longer comment goes on as ordinary text after them.
inline constexpr int32_t VXMA_COMMENT_LINE_SIZE = 512;
// The newest version read; files of this version and above give vertex normals.
inline constexpr float VXMA_VERSION = 1.1f;
// Nodes (and frame records) the mesh of a file may hold per byte of the file. Every count is
// bounded by the bytes left, but frames share the faces, so frames times corners is not: a
// small file could otherwise demand gigabytes. Real objects stay far below this (a frame's
// vertices take at least six bytes each, and a 50 MB grid gives 0.1 nodes per byte).
inline constexpr int64_t VXMA_NODES_PER_BYTE = 4;

struct VxmaTexCoord {
    float u = 0, v = 0;
};

struct VxmaVertex {
    float x = 0, y = 0, z = 0;    // position
    float nx = 0, ny = 0, nz = 0; // vertex normal; 0 for files below version 1.1
};

// One polygon: its colour and, per corner, a vertex index into each frame's vertex list and
// a texture-coordinate index. Movable (faces are held in a growing array), not copyable.
struct VxmaFace {
    int32_t r = 0, g = 0, b = 0;
    GrowArray<int32_t> vertexIndices{128, 512};
    GrowArray<int32_t> texIndices{128, 512};

    VxmaFace() = default;
    VxmaFace(VxmaFace&& other) noexcept;
    VxmaFace& operator=(VxmaFace&& other) noexcept;
};

// One animation frame: a vertex list. Movable, not copyable.
struct VxmaFrame {
    GrowArray<VxmaVertex> vertices{128, 512};

    VxmaFrame() = default;
    VxmaFrame(VxmaFrame&& other) noexcept;
    VxmaFrame& operator=(VxmaFrame&& other) noexcept;
};

// The parse result. Lists read from a file are reserved exactly to the counts it states.
struct VxmaDocument {
    char token[VXMA_TOKEN_SIZE] = {}; // text of the last token read, terminated
    GrowArray<VxmaFace> faces{128, 512};
    GrowArray<VxmaTexCoord> texCoords{128, 512};
    GrowArray<VxmaFrame> frames{128, 512};
    float version = 0; // the file's version number
};

// Text being tokenised: a block of bytes (not owned) and the offset of the next byte.
struct VxmaText {
    const uint8_t* data = nullptr;
    int64_t size = 0;
    int64_t position = 0;
    bool ranOut = false; // a number was asked for after the last token
};

// Reads the next token into document.token. White space is blank, tab, LF and CR; "#" is
// white space too and starts a comment (see VXMA_COMMENT_LINE_SIZE). Characters beyond
// VXMA_TOKEN_SIZE - 1 are dropped. False, with an empty token, when the text holds none.
bool readVxmaToken(VxmaDocument& document, VxmaText& text);

// The next token as a number by the engine's decimal scan (no hex, "inf", "nan" or locale),
// as f32; 0 for a token that is no number, and 0 with text.ranOut set when no token is left.
float readVxmaNumber(VxmaDocument& document, VxmaText& text);

// Empties the document, then parses the file (a path or a memory-file name, read once
// whole) into it. False, with the document empty, when the file cannot be opened or read,
// its first token is not exactly "VXMA", its version is above 1.1, it ends before the last
// number its counts call for, a count is larger than the bytes left in the file, the mesh
// would hold more than VXMA_NODES_PER_BYTE nodes per byte of it, or an index lies outside
// its list (a vertex index at or beyond the vertex count of any frame, a texture index at or
// beyond the texture-coordinate count when there are texture coordinates). Negative counts
// read no entries; nothing after the last frame is read.
bool parseVxmaFile(VxmaDocument& document, const char* path);
// The same over a block of text.
bool parseVxmaText(VxmaDocument& document, const uint8_t* data, int64_t size);

// Empties the document: every list released, version 0.
void clearVxmaDocument(VxmaDocument& document);

// Copies r, g, b and both index lists (exactly sized) into destination; returns it. When
// memory runs out the index lists of destination are left empty.
VxmaFace& copyVxmaFace(VxmaFace& destination, const VxmaFace& source);

// Replaces the mesh's content with the document's frames: per frame, every face becomes a
// fan marker followed by one node per corner (position and normal of its vertex, u and -v
// of its texture coordinate when the document has any, the face colour with every
// component & 255); then the palette and palette indices. Files of version 1.1 and above
// give the normals and normalsValid 1; older files give none, so the normals are computed
// by position. False, with the mesh empty, when memory runs out, a frame's nodes do not fit
// one array, or an index lies outside its list (as parseVxmaFile checks).
bool convertVxmaToMesh(const VxmaDocument& document, MeshObject& mesh);

} // namespace tdl
