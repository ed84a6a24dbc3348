// Reading VXMA text. The file is read once whole and tokenised from memory; every count it
// states is checked against the bytes left (each entry takes at least one byte) and the
// mesh's size against the file's before it sizes a list, every index against its list before
// the mesh is made, and a text that ends before its last number is refused.
#include "mesh/vxma_file.h"

#include <cstring>
#include <utility>

#include "mesh/mesh_normals.h"
#include "runtime/file_reader.h"
#include "runtime/number_text.h"
#include "runtime/numeric_helpers.h"

namespace tdl {

namespace {

// Takes over source's block and counts; source is left without a block.
template <typename T> void takeArray(GrowArray<T>& destination, GrowArray<T>& source) {
    if (&destination == &source) return;
    destination.release();
    destination.data = std::exchange(source.data, nullptr);
    destination.count = std::exchange(source.count, 0u);
    destination.capacity = std::exchange(source.capacity, 0u);
    destination.growthStep = source.growthStep;
    destination.minimumCapacity = source.minimumCapacity;
}

// An empty list whose block holds exactly n entries (none for n <= 0); false when memory
// runs out.
template <typename T> bool reserveExact(GrowArray<T>& array, int32_t n) {
    array.release();
    array.growthStep = array.minimumCapacity = 1;
    return n <= 0 || array.reserveExactly(static_cast<uint32_t>(n));
}

bool isVxmaSpace(uint8_t c) {
    return c == ' ' || c == '\t' || c == '\n' || c == '\r';
}

// Skips the comment after a "#": the line with its LF when the LF comes within
// VXMA_COMMENT_LINE_SIZE + 1 bytes (or the text ends first), else its first
// VXMA_COMMENT_LINE_SIZE characters only.
void skipComment(VxmaText& text) {
    const int64_t left = text.size - text.position;
    const int64_t window = left <= VXMA_COMMENT_LINE_SIZE ? left : VXMA_COMMENT_LINE_SIZE + 1;
    const void* lf = std::memchr(text.data + text.position, '\n', static_cast<size_t>(window));
    if (lf != nullptr)
        text.position = static_cast<const uint8_t*>(lf) - text.data + 1;
    else if (left <= VXMA_COMMENT_LINE_SIZE)
        text.position = text.size;
    else
        text.position += VXMA_COMMENT_LINE_SIZE;
}

int64_t bytesLeft(const VxmaText& text) {
    return text.size - text.position;
}

// A count, index or colour component: the number truncated toward zero.
int32_t readVxmaInt(VxmaDocument& document, VxmaText& text) {
    return truncToInt32(readVxmaNumber(document, text));
}

// A count of entries that each take at least one more byte of the text.
bool readCount(VxmaDocument& document, VxmaText& text, int32_t& count) {
    count = readVxmaInt(document, text);
    return count <= bytesLeft(text);
}

bool readFace(VxmaDocument& document, VxmaText& text, VxmaFace& face) {
    face.r = readVxmaInt(document, text);
    face.g = readVxmaInt(document, text);
    face.b = readVxmaInt(document, text);
    int32_t n = 0;
    if (!readCount(document, text, n) || !reserveExact(face.vertexIndices, n) ||
        !reserveExact(face.texIndices, n))
        return false;
    for (int32_t k = 0; k < n; ++k) {
        face.vertexIndices[face.vertexIndices.count++] = readVxmaInt(document, text);
        face.texIndices[face.texIndices.count++] = readVxmaInt(document, text);
    }
    return true;
}

// Nodes one frame of the mesh takes: a marker per face and a node per corner.
int64_t nodesPerFrame(const VxmaDocument& document) {
    int64_t nodes = 0;
    for (uint32_t f = 0; f < document.faces.count; ++f)
        nodes += 1 + int64_t{document.faces[f].vertexIndices.count};
    return nodes;
}

bool readFrame(VxmaDocument& document, VxmaText& text, VxmaFrame& frame, bool withNormals) {
    int32_t n = 0;
    if (!readCount(document, text, n) || !reserveExact(frame.vertices, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        VxmaVertex v;
        v.x = readVxmaNumber(document, text);
        v.y = readVxmaNumber(document, text);
        v.z = readVxmaNumber(document, text);
        if (withNormals) {
            v.nx = readVxmaNumber(document, text);
            v.ny = readVxmaNumber(document, text);
            v.nz = readVxmaNumber(document, text);
        }
        frame.vertices[frame.vertices.count++] = v;
    }
    return true;
}

// The checks that keep the converter inside its lists: a frame's nodes fit one array, and
// every index lies inside its list.
bool withinLimits(const VxmaDocument& document) {
    if (document.frames.count > 0 && nodesPerFrame(document) >= int64_t{UINT32_MAX}) return false;
    uint32_t vertices = UINT32_MAX; // the smallest vertex count of any frame
    for (uint32_t k = 0; k < document.frames.count; ++k)
        if (document.frames[k].vertices.count < vertices)
            vertices = document.frames[k].vertices.count;
    const uint32_t pairs = document.texCoords.count;
    for (uint32_t f = 0; f < document.faces.count; ++f) {
        const VxmaFace& face = document.faces[f];
        for (uint32_t k = 0; k < face.vertexIndices.count; ++k) {
            const int32_t vi = face.vertexIndices[k];
            const int32_t ti = face.texIndices[k];
            if (document.frames.count > 0 && (vi < 0 || static_cast<uint32_t>(vi) >= vertices))
                return false;
            if (pairs > 0 && (ti < 0 || static_cast<uint32_t>(ti) >= pairs)) return false;
        }
    }
    return true;
}

bool parseBody(VxmaDocument& document, VxmaText& text) {
    if (!readVxmaToken(document, text) || std::strcmp(document.token, "VXMA") != 0) return false;
    document.version = readVxmaNumber(document, text);
    if (document.version > VXMA_VERSION) return false;

    int32_t n = 0;
    if (!readCount(document, text, n) || !reserveExact(document.texCoords, n)) return false;
    for (int32_t i = 0; i < n; ++i) {
        VxmaTexCoord& pair = document.texCoords[document.texCoords.count++];
        pair.u = readVxmaNumber(document, text);
        pair.v = readVxmaNumber(document, text);
    }

    if (!readCount(document, text, n) || !reserveExact(document.faces, n)) return false;
    for (int32_t i = 0; i < n; ++i)
        if (!readFace(document, text, document.faces[document.faces.count++])) return false;

    // The mesh holds a marker and the corners of every face per frame, and a frame record.
    if (!readCount(document, text, n) ||
        int64_t{n} * (nodesPerFrame(document) + 1) > VXMA_NODES_PER_BYTE * text.size ||
        !reserveExact(document.frames, n))
        return false;
    const bool withNormals = document.version >= VXMA_VERSION;
    for (int32_t i = 0; i < n; ++i)
        if (!readFrame(document, text, document.frames[document.frames.count++], withNormals))
            return false;
    // A text cut short reads its missing numbers as 0: refused.
    return !text.ranOut && withinLimits(document);
}

} // namespace

VxmaFace::VxmaFace(VxmaFace&& other) noexcept {
    *this = std::move(other);
}

VxmaFace& VxmaFace::operator=(VxmaFace&& other) noexcept {
    r = other.r;
    g = other.g;
    b = other.b;
    takeArray(vertexIndices, other.vertexIndices);
    takeArray(texIndices, other.texIndices);
    return *this;
}

VxmaFrame::VxmaFrame(VxmaFrame&& other) noexcept {
    *this = std::move(other);
}

VxmaFrame& VxmaFrame::operator=(VxmaFrame&& other) noexcept {
    takeArray(vertices, other.vertices);
    return *this;
}

bool readVxmaToken(VxmaDocument& document, VxmaText& text) {
    int32_t length = 0;
    bool started = false;
    while (text.position < text.size) {
        const uint8_t c = text.data[text.position++];
        if (c == '#') {
            skipComment(text);
            if (started) break;
            continue;
        }
        if (isVxmaSpace(c)) {
            if (started) break;
            continue;
        }
        started = true;
        if (length < VXMA_TOKEN_SIZE - 1) document.token[length++] = static_cast<char>(c);
    }
    document.token[length] = 0;
    return started;
}

float readVxmaNumber(VxmaDocument& document, VxmaText& text) {
    if (!readVxmaToken(document, text)) {
        text.ranOut = true;
        return 0;
    }
    return static_cast<float>(cStringToDouble(document.token));
}

void clearVxmaDocument(VxmaDocument& document) {
    document.faces.release();
    document.texCoords.release();
    document.frames.release();
    document.version = 0;
    document.token[0] = 0;
}

bool parseVxmaText(VxmaDocument& document, const uint8_t* data, int64_t size) {
    clearVxmaDocument(document);
    VxmaText text{data, data ? size : 0, 0};
    if (parseBody(document, text)) return true;
    clearVxmaDocument(document);
    return false;
}

bool parseVxmaFile(VxmaDocument& document, const char* path) {
    clearVxmaDocument(document);
    FileReader reader{};
    if (!fileReaderOpen(reader, path)) return false;
    const int64_t size = fileReaderSize(reader);
    GrowArray<uint8_t> bytes{1, 1};
    int64_t copied = 0;
    const bool read = size > 0 && size < int64_t{UINT32_MAX} &&
                      bytes.reserveExactly(static_cast<uint32_t>(size)) &&
                      fileReaderRead(reader, bytes.data, size, &copied) && copied == size;
    fileReaderClose(reader);
    return read && parseVxmaText(document, bytes.data, size);
}

VxmaFace& copyVxmaFace(VxmaFace& destination, const VxmaFace& source) {
    if (&destination == &source) return destination;
    destination.r = source.r;
    destination.g = source.g;
    destination.b = source.b;
    const uint32_t n = source.vertexIndices.count;
    if (reserveExact(destination.vertexIndices, static_cast<int32_t>(n)) &&
        reserveExact(destination.texIndices, static_cast<int32_t>(n))) {
        if (n) {
            std::memcpy(destination.vertexIndices.data, source.vertexIndices.data, n * 4u);
            std::memcpy(destination.texIndices.data, source.texIndices.data, n * 4u);
        }
        destination.vertexIndices.count = destination.texIndices.count = n;
    } else {
        destination.vertexIndices.release();
        destination.texIndices.release();
    }
    return destination;
}

bool convertVxmaToMesh(const VxmaDocument& document, MeshObject& mesh) {
    clearMeshObject(mesh, true);
    if (!withinLimits(document)) return false;
    const int64_t perFrame = nodesPerFrame(document);
    mesh.frames.growthStep = mesh.frames.minimumCapacity = 1;
    if (!reserveMeshFrameArray(mesh.frames, document.frames.count)) return false;
    const bool hasTexture = document.texCoords.count > 0;
    for (uint32_t i = 0; i < document.frames.count; ++i) {
        const GrowArray<VxmaVertex>& vertices = document.frames[i].vertices;
        GrowArray<MeshVertex>& nodes = mesh.frames[i].nodes;
        nodes.growthStep = nodes.minimumCapacity = 1;
        if (!reserveVertexArray(nodes, perFrame)) {
            clearMeshObject(mesh, true);
            return false;
        }
        ++mesh.frames.count;
        for (uint32_t f = 0; f < document.faces.count; ++f) {
            const VxmaFace& face = document.faces[f];
            MeshVertex marker{};
            setVertexColour(marker, MESH_GROUP_FAN);
            nodes[nodes.count++] = marker;
            const uint32_t colour = (static_cast<uint32_t>(face.r) & 255u) |
                                    (static_cast<uint32_t>(face.g) & 255u) << 8 |
                                    (static_cast<uint32_t>(face.b) & 255u) << 16;
            for (uint32_t k = 0; k < face.vertexIndices.count; ++k) {
                const VxmaVertex& v = vertices[static_cast<uint32_t>(face.vertexIndices[k])];
                MeshVertex node{};
                node.position = Vec3{v.x, v.y, v.z};
                node.normal = Vec3{v.nx, v.ny, v.nz};
                if (hasTexture) {
                    const VxmaTexCoord& t =
                        document.texCoords[static_cast<uint32_t>(face.texIndices[k])];
                    node.u = t.u;
                    node.v = -t.v;
                }
                setVertexColour(node, colour);
                nodes[nodes.count++] = node;
            }
        }
    }
    rebuildMeshPalette(mesh);
    if (document.version >= VXMA_VERSION) {
        mesh.normalsValid = 1;
    } else {
        // The file gives no normals: derive them, so that lit objects are not black.
        computeMeshNormals(mesh, true, true, false);
    }
    return true;
}

} // namespace tdl
