// Reading and writing VXM files. The reader treats every count in the file as untrusted:
// each is checked in 64 bits against the bytes left before it sizes an array, and node
// records are taken a frame at a time from one checked block.
#include "mesh/vxm_file.h"

#include <bit>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "mesh/intersection.h"
#include "mesh/vxma_file.h"
#include "platform/files.h"
#include "runtime/error_log.h"
#include "runtime/file_reader.h"
#include "runtime/memory_files.h"

namespace tdl {

// Row i is the direction a stored normal index i stands for: the readers copy row i into a node's
// normal and quantiseVxmNormal writes back the index of the closest row, so the row order is part
// of the format and rows cannot be moved or removed without changing what existing files mean. The
// packed reader also uses row 0 as every node's tangent and bitangent.
const float VXM_NORMAL_TABLE[VXM_NORMAL_COUNT][3] = {
    {-0.525731f, 0.000000f, 0.850651f},   {-0.442863f, 0.238856f, 0.864188f},
    {-0.295242f, 0.000000f, 0.955423f},   {-0.309017f, 0.500000f, 0.809017f},
    {-0.162460f, 0.262866f, 0.951056f},   {0.000000f, 0.000000f, 1.000000f},
    {0.000000f, 0.850651f, 0.525731f},    {-0.147621f, 0.716567f, 0.681718f},
    {0.147621f, 0.716567f, 0.681718f},    {0.000000f, 0.525731f, 0.850651f},
    {0.309017f, 0.500000f, 0.809017f},    {0.525731f, 0.000000f, 0.850651f},
    {0.295242f, 0.000000f, 0.955423f},    {0.442863f, 0.238856f, 0.864188f},
    {0.162460f, 0.262866f, 0.951056f},    {-0.681718f, 0.147621f, 0.716567f},
    {-0.809017f, 0.309017f, 0.500000f},   {-0.587785f, 0.425325f, 0.688191f},
    {-0.850651f, 0.525731f, 0.000000f},   {-0.864188f, 0.442863f, 0.238856f},
    {-0.716567f, 0.681718f, 0.147621f},   {-0.688191f, 0.587785f, 0.425325f},
    {-0.500000f, 0.809017f, 0.309017f},   {-0.238856f, 0.864188f, 0.442863f},
    {-0.425325f, 0.688191f, 0.587785f},   {-0.716567f, 0.681718f, -0.147621f},
    {-0.500000f, 0.809017f, -0.309017f},  {-0.525731f, 0.850651f, 0.000000f},
    {0.000000f, 0.850651f, -0.525731f},   {-0.238856f, 0.864188f, -0.442863f},
    {0.000000f, 0.955423f, -0.295242f},   {-0.262866f, 0.951056f, -0.162460f},
    {0.000000f, 1.000000f, 0.000000f},    {0.000000f, 0.955423f, 0.295242f},
    {-0.262866f, 0.951056f, 0.162460f},   {0.238856f, 0.864188f, 0.442863f},
    {0.262866f, 0.951056f, 0.162460f},    {0.500000f, 0.809017f, 0.309017f},
    {0.238856f, 0.864188f, -0.442863f},   {0.262866f, 0.951056f, -0.162460f},
    {0.500000f, 0.809017f, -0.309017f},   {0.850651f, 0.525731f, 0.000000f},
    {0.716567f, 0.681718f, 0.147621f},    {0.716567f, 0.681718f, -0.147621f},
    {0.525731f, 0.850651f, 0.000000f},    {0.425325f, 0.688191f, 0.587785f},
    {0.864188f, 0.442863f, 0.238856f},    {0.688191f, 0.587785f, 0.425325f},
    {0.809017f, 0.309017f, 0.500000f},    {0.681718f, 0.147621f, 0.716567f},
    {0.587785f, 0.425325f, 0.688191f},    {0.955423f, 0.295242f, 0.000000f},
    {1.000000f, 0.000000f, 0.000000f},    {0.951056f, 0.162460f, 0.262866f},
    {0.850651f, -0.525731f, 0.000000f},   {0.955423f, -0.295242f, 0.000000f},
    {0.864188f, -0.442863f, 0.238856f},   {0.951056f, -0.162460f, 0.262866f},
    {0.809017f, -0.309017f, 0.500000f},   {0.681718f, -0.147621f, 0.716567f},
    {0.850651f, 0.000000f, 0.525731f},    {0.864188f, 0.442863f, -0.238856f},
    {0.809017f, 0.309017f, -0.500000f},   {0.951056f, 0.162460f, -0.262866f},
    {0.525731f, 0.000000f, -0.850651f},   {0.681718f, 0.147621f, -0.716567f},
    {0.681718f, -0.147621f, -0.716567f},  {0.850651f, 0.000000f, -0.525731f},
    {0.809017f, -0.309017f, -0.500000f},  {0.864188f, -0.442863f, -0.238856f},
    {0.951056f, -0.162460f, -0.262866f},  {0.147621f, 0.716567f, -0.681718f},
    {0.309017f, 0.500000f, -0.809017f},   {0.425325f, 0.688191f, -0.587785f},
    {0.442863f, 0.238856f, -0.864188f},   {0.587785f, 0.425325f, -0.688191f},
    {0.688191f, 0.587785f, -0.425325f},   {-0.147621f, 0.716567f, -0.681718f},
    {-0.309017f, 0.500000f, -0.809017f},  {0.000000f, 0.525731f, -0.850651f},
    {-0.525731f, 0.000000f, -0.850651f},  {-0.442863f, 0.238856f, -0.864188f},
    {-0.295242f, 0.000000f, -0.955423f},  {-0.162460f, 0.262866f, -0.951056f},
    {0.000000f, 0.000000f, -1.000000f},   {0.295242f, 0.000000f, -0.955423f},
    {0.162460f, 0.262866f, -0.951056f},   {-0.442863f, -0.238856f, -0.864188f},
    {-0.309017f, -0.500000f, -0.809017f}, {-0.162460f, -0.262866f, -0.951056f},
    {0.000000f, -0.850651f, -0.525731f},  {-0.147621f, -0.716567f, -0.681718f},
    {0.147621f, -0.716567f, -0.681718f},  {0.000000f, -0.525731f, -0.850651f},
    {0.309017f, -0.500000f, -0.809017f},  {0.442863f, -0.238856f, -0.864188f},
    {0.162460f, -0.262866f, -0.951056f},  {0.238856f, -0.864188f, -0.442863f},
    {0.500000f, -0.809017f, -0.309017f},  {0.425325f, -0.688191f, -0.587785f},
    {0.716567f, -0.681718f, -0.147621f},  {0.688191f, -0.587785f, -0.425325f},
    {0.587785f, -0.425325f, -0.688191f},  {0.000000f, -0.955423f, -0.295242f},
    {0.000000f, -1.000000f, 0.000000f},   {0.262866f, -0.951056f, -0.162460f},
    {0.000000f, -0.850651f, 0.525731f},   {0.000000f, -0.955423f, 0.295242f},
    {0.238856f, -0.864188f, 0.442863f},   {0.262866f, -0.951056f, 0.162460f},
    {0.500000f, -0.809017f, 0.309017f},   {0.716567f, -0.681718f, 0.147621f},
    {0.525731f, -0.850651f, 0.000000f},   {-0.238856f, -0.864188f, -0.442863f},
    {-0.500000f, -0.809017f, -0.309017f}, {-0.262866f, -0.951056f, -0.162460f},
    {-0.850651f, -0.525731f, 0.000000f},  {-0.716567f, -0.681718f, -0.147621f},
    {-0.716567f, -0.681718f, 0.147621f},  {-0.525731f, -0.850651f, 0.000000f},
    {-0.500000f, -0.809017f, 0.309017f},  {-0.238856f, -0.864188f, 0.442863f},
    {-0.262866f, -0.951056f, 0.162460f},  {-0.864188f, -0.442863f, 0.238856f},
    {-0.809017f, -0.309017f, 0.500000f},  {-0.688191f, -0.587785f, 0.425325f},
    {-0.681718f, -0.147621f, 0.716567f},  {-0.442863f, -0.238856f, 0.864188f},
    {-0.587785f, -0.425325f, 0.688191f},  {-0.309017f, -0.500000f, 0.809017f},
    {-0.147621f, -0.716567f, 0.681718f},  {-0.425325f, -0.688191f, 0.587785f},
    {-0.162460f, -0.262866f, 0.951056f},  {0.442863f, -0.238856f, 0.864188f},
    {0.162460f, -0.262866f, 0.951056f},   {0.309017f, -0.500000f, 0.809017f},
    {0.147621f, -0.716567f, 0.681718f},   {0.000000f, -0.525731f, 0.850651f},
    {0.425325f, -0.688191f, 0.587785f},   {0.587785f, -0.425325f, 0.688191f},
    {0.688191f, -0.587785f, 0.425325f},   {-0.955423f, 0.295242f, 0.000000f},
    {-0.951056f, 0.162460f, 0.262866f},   {-1.000000f, 0.000000f, 0.000000f},
    {-0.850651f, 0.000000f, 0.525731f},   {-0.955423f, -0.295242f, 0.000000f},
    {-0.951056f, -0.162460f, 0.262866f},  {-0.864188f, 0.442863f, -0.238856f},
    {-0.951056f, 0.162460f, -0.262866f},  {-0.809017f, 0.309017f, -0.500000f},
    {-0.864188f, -0.442863f, -0.238856f}, {-0.951056f, -0.162460f, -0.262866f},
    {-0.809017f, -0.309017f, -0.500000f}, {-0.681718f, 0.147621f, -0.716567f},
    {-0.681718f, -0.147621f, -0.716567f}, {-0.850651f, 0.000000f, -0.525731f},
    {-0.688191f, 0.587785f, -0.425325f},  {-0.587785f, 0.425325f, -0.688191f},
    {-0.425325f, 0.688191f, -0.587785f},  {-0.425325f, -0.688191f, -0.587785f},
    {-0.587785f, -0.425325f, -0.688191f}, {-0.688191f, -0.587785f, -0.425325f},
};

namespace {

// Bytes of a version 2.0 node (f32 x, y, z, normal index, palette index) and of an older
// node (x, y, z bytes, normal index, palette index); an older frame's offset and scale.
constexpr int64_t NODE_SIZE = 14;
constexpr int64_t PACKED_NODE_SIZE = 5;
// Three f32 offsets at bytes 0, 4 and 8, then three f32 scales at bytes 12, 16 and 20.
constexpr int64_t PACKED_FRAME_HEADER_SIZE = 24;

// Assembles the word in little-endian order whatever the host order is: bytes 01 02 03 04 give
// 0x04030201.
uint32_t le32(const uint8_t* p) {
    return uint32_t{p[0]} | uint32_t{p[1]} << 8 | uint32_t{p[2]} << 16 | uint32_t{p[3]} << 24;
}

// Takes the bits as they are, so a NaN or infinity in the file comes through unchanged.
float leFloat(const uint8_t* p) {
    return std::bit_cast<float>(le32(p));
}

// Writes straight into data without growing it, so the caller must already have reserved 4 more
// bytes; writeHead and writeFrame reserve a whole record before the first put.
void putLe32(GrowArray<uint8_t>& out, uint32_t value) {
    for (int shift = 0; shift < 32; shift += 8)
        out.data[out.count++] = static_cast<uint8_t>(value >> shift);
}

// Bit-exact, so leFloat reads back the same float, NaN payloads included.
void putFloat(GrowArray<uint8_t>& out, float value) {
    putLe32(out, std::bit_cast<uint32_t>(value));
}

// A reader with the bytes it has left.
struct VxmInput {
    FileReader reader{};
    // Whole file length, set by loadVxmObject only once the file has turned out to be binary;
    // left() means nothing before that.
    int64_t size = 0;

    // Bytes still unread; each count check compares against this before anything is allocated.
    int64_t left() const { return size - reader.position; }

    // Reads exactly n bytes; false when fewer arrive.
    bool read(void* destination, int64_t n) {
        // A zero-length read succeeds without calling the reader, so an empty palette or an empty
        // frame needs no bytes.
        if (n == 0) return true;
        int64_t copied = 0;
        // A short read fails even when fileReaderRead itself reports success.
        return fileReaderRead(reader, destination, n, &copied) && copied == n;
    }

    bool readInt32(int32_t& value) { return fileReaderReadInt32(reader, &value); }

    // Reads n bytes into block when the file still holds them.
    bool readBlock(GrowArray<uint8_t>& block, int64_t n) {
        // Checked before the reserve, so a count that claims more bytes than the file still holds
        // allocates nothing: a frame of 1e9 nodes asks for 14e9 bytes, which is more than left(),
        // and is refused. The UINT32_MAX bound keeps the size within a GrowArray count.
        if (n < 0 || n > left() || n >= static_cast<int64_t>(UINT32_MAX)) return false;
        // The block is reused from frame to frame; its count stays 0 until the whole read has
        // arrived.
        block.count = 0;
        if (!block.reserve(static_cast<uint32_t>(n)) || !read(block.data, n)) return false;
        block.count = static_cast<uint32_t>(n);
        return true;
    }
};

// Two lines in the error log: the heading, then the path.
void logReadFailure(const char* path) {
    appendErrorLog("# read error\n");
    appendErrorLog((std::string(path) + "\n").c_str());
}

// The node fields every version shares: normal from the table, palette index and colour.
// False for an index the table or the palette does not hold.
bool setNodeIndices(MeshVertex& node, uint8_t normalIndex, uint8_t paletteIndex,
                    const GrowArray<uint32_t>& palette) {
    // The palette must already be read: every node is checked against its final count, which is
    // why readBody reads the palette before any frame.
    if (normalIndex >= VXM_NORMAL_COUNT || paletteIndex >= palette.count) return false;
    const float* n = VXM_NORMAL_TABLE[normalIndex];
    node.normal = Vec3{n[0], n[1], n[2]};
    node.paletteIndex = paletteIndex;
    setVertexColour(node, palette[paletteIndex]);
    return true;
}

// Texture coordinates of node l: pair l of the file, (0, 0) past the last pair.
void setNodeTexture(MeshVertex& node, uint32_t l, const GrowArray<uint8_t>& pairs, bool negateV) {
    // In 64 bits, so a large l cannot wrap; with 3 pairs (24 bytes) node 3 would need bytes 24 to
    // 31, so it keeps the texture coordinates of a default MeshVertex.
    if (static_cast<uint64_t>(l) * 8 + 8 > pairs.count) return;
    node.u = leFloat(pairs.data + l * 8u);
    const float v = leFloat(pairs.data + l * 8u + 4);
    // Only the packed reader negates v; version 2.0 stores v as the node holds it.
    node.v = negateV ? -v : v;
}

// Version 2.0 frames: node positions as stored, no tangents.
bool readFrames(VxmInput& in, MeshObject& mesh, int32_t frameCount,
                const GrowArray<uint8_t>& pairs) {
    if (!reserveMeshFrameArray(mesh.frames, frameCount)) return false;
    // The count is set before the nodes are filled, so a failure leaves later frames empty;
    // loadVxmObject then clears the whole mesh.
    mesh.frames.count = static_cast<uint32_t>(frameCount);
    // One block for all frames, so its capacity only grows to the largest frame's bytes.
    GrowArray<uint8_t> block{1, 1};
    for (int32_t f = 0; f < frameCount; ++f) {
        int32_t n = 0;
        // n * NODE_SIZE is formed in 64 bits, so no int32 count can overflow it, and readBlock
        // checks it against the bytes left before the node array is sized.
        if (!in.readInt32(n) || n < 0 || !in.readBlock(block, n * NODE_SIZE)) return false;
        GrowArray<MeshVertex>& nodes = mesh.frames[static_cast<uint32_t>(f)].nodes;
        if (!reserveVertexArray(nodes, n)) return false;
        nodes.count = static_cast<uint32_t>(n);
        for (uint32_t l = 0; l < nodes.count; ++l) {
            // Each 14-byte record: f32 x, y, z at bytes 0, 4 and 8, normal index at 12, palette
            // index at 13.
            const uint8_t* record = block.data + l * NODE_SIZE;
            MeshVertex node;
            node.position = Vec3{leFloat(record), leFloat(record + 4), leFloat(record + 8)};
            // One bad index refuses the whole file, not just the node.
            if (!setNodeIndices(node, record[12], record[13], mesh.palette)) return false;
            setNodeTexture(node, l, pairs, false);
            nodes[l] = node;
        }
    }
    return true;
}

// Older frames: byte coordinates with a per-frame offset and scale, v negated, tangent and
// bitangent both table entry 0.
bool readPackedFrames(VxmInput& in, MeshObject& mesh, int32_t frameCount,
                      const GrowArray<uint8_t>& pairs) {
    mesh.frames.growthStep = mesh.frames.minimumCapacity = 1;
    if (!reserveMeshFrameArray(mesh.frames, frameCount)) return false;
    const Vec3 entry0{VXM_NORMAL_TABLE[0][0], VXM_NORMAL_TABLE[0][1], VXM_NORMAL_TABLE[0][2]};
    GrowArray<uint8_t> block{1, 1};
    // Each frame is built in this scratch frame and then copied in, and the frame count rises only
    // after a copy succeeds, so a failed frame is never counted.
    MeshFrame frame;
    for (int32_t f = 0; f < frameCount; ++f) {
        int32_t n = 0;
        uint8_t transform[PACKED_FRAME_HEADER_SIZE];
        // The order of checks follows the record: node count, 24-byte transform, then 5 bytes per
        // node.
        if (!in.readInt32(n) || n < 0 || !in.read(transform, PACKED_FRAME_HEADER_SIZE) ||
            !in.readBlock(block, n * PACKED_NODE_SIZE))
            return false;
        float offset[3], scale[3];
        for (int k = 0; k < 3; ++k) {
            offset[k] = leFloat(transform + 4 * k);
            scale[k] = leFloat(transform + 12 + 4 * k);
        }
        frame.nodes.count = 0;
        if (!reserveVertexArray(frame.nodes, n)) return false;
        frame.nodes.count = static_cast<uint32_t>(n);
        for (uint32_t m = 0; m < frame.nodes.count; ++m) {
            const uint8_t* record = block.data + m * PACKED_NODE_SIZE;
            MeshVertex node;
            // Each byte coordinate becomes (byte - offset) * scale: byte 200 with offset 100 and
            // scale 0.5 gives 50.
            node.position =
                Vec3{(record[0] - offset[0]) * scale[0], (record[1] - offset[1]) * scale[1],
                     (record[2] - offset[2]) * scale[2]};
            if (!setNodeIndices(node, record[3], record[4], mesh.palette)) return false;
            setNodeTexture(node, m, pairs, true);
            // Row 0 of the table for both, whatever the node's normal is.
            node.tangent = node.bitangent = entry0;
            frame.nodes[m] = node;
        }
        if (!copyMeshFrame(mesh.frames[mesh.frames.count], frame)) return false;
        ++mesh.frames.count;
    }
    return true;
}

// Everything after the version: counts, palette, texture coordinates and frames.
bool readBody(VxmInput& in, MeshObject& mesh, double version) {
    int32_t frameCount = 0, colourCount = 0, pairCount = 0;
    if (!in.readInt32(frameCount) || !in.readInt32(colourCount) || !in.readInt32(pairCount))
        return false;
    // A negative count refuses the file before any arithmetic uses it.
    if (frameCount < 0 || colourCount < 0 || pairCount < 0) return false;
    const bool packed = version < VXM_VERSION;
    // The least a frame can take: a zero-node version 2.0 frame is just its 4-byte count, a packed
    // one also carries its 24-byte transform.
    const int64_t smallestFrame = packed ? 4 + PACKED_FRAME_HEADER_SIZE : 4;
    // A lower bound on the bytes the counts need, summed in 64 bits so the largest int32 counts
    // cannot overflow it: 10 colours, 5 pairs and 2 version 2.0 frames need 40 + 40 + 8 = 88 bytes
    // still unread. Node bytes are checked frame by frame later.
    if (int64_t{colourCount} * 4 + int64_t{pairCount} * 8 + int64_t{frameCount} * smallestFrame >
        in.left())
        return false;

    GrowArray<uint8_t> block{1, 1};
    mesh.palette.growthStep = mesh.palette.minimumCapacity = 1;
    if (!in.readBlock(block, int64_t{colourCount} * 4) ||
        !reserveIntArray(mesh.palette, colourCount))
        return false;
    // Each colour is a raw little-endian word; the reserve above has made room for all of them.
    for (int32_t i = 0; i < colourCount; ++i)
        mesh.palette.push(le32(block.data + 4 * i));

    GrowArray<uint8_t> pairs{1, 1};
    // The pairs stay as raw bytes; setNodeTexture decodes the pair of each node as it is read.
    if (!in.readBlock(pairs, int64_t{pairCount} * 8)) return false;
    return packed ? readPackedFrames(in, mesh, frameCount, pairs)
                  : readFrames(in, mesh, frameCount, pairs);
}

} // namespace

bool loadVxmObject(MeshObject& mesh, const char* path) {
    // Cleared first, and again on every failure below, so a refused file leaves an empty mesh.
    clearMeshObject(mesh, true);
    VxmInput in;
    if (!fileReaderOpen(in.reader, path)) return false;
    uint8_t magic[4];
    // A file too short to hold a magic word also falls through to the text reader.
    if (!in.read(magic, 4) || le32(magic) != VXM_MAGIC) {
        // Not binary: the text form of the object file.
        fileReaderClose(in.reader);
        VxmaDocument document;
        if (!parseVxmaFile(document, path) || !convertVxmaToMesh(document, mesh)) {
            logReadFailure(path);
            clearMeshObject(mesh, true);
            return false;
        }
        return true;
    }
    in.size = fileReaderSize(in.reader);
    uint8_t versionBytes[8];
    double version = 0;
    // A short read leaves version at 0, which the range check below refuses.
    if (in.read(versionBytes, 8)) version = std::bit_cast<double>(versionBytes);
    // Written so that a version that is not a number is refused too.
    if (!(version >= VXM_OLDEST_VERSION && version <= VXM_VERSION)) {
        char line[128];
        std::snprintf(line, sizeof line, "Wrong .vxm version: %.2f. Can use 1.02-%.2f\n", version,
                      VXM_VERSION);
        // Version line, then the usual heading and path.
        appendErrorLog(line);
        logReadFailure(path);
        fileReaderClose(in.reader);
        clearMeshObject(mesh, true);
        return false;
    }
    const bool read = readBody(in, mesh, version);
    // Closed whether or not the body was read.
    fileReaderClose(in.reader);
    if (!read) {
        logReadFailure(path);
        clearMeshObject(mesh, true);
        return false;
    }
    // The normals have just been set from the table for every node.
    mesh.normalsValid = 1;
    return true;
}

// For a unit n, d = |n·n - n·t| = |1 - n·t|, so the smallest d is the row with the smallest angle
// to n. A NaN component makes every d NaN, every comparison false, and the result row 0.
uint8_t quantiseVxmNormal(const Vec3& normal) {
    Vec3 n = normal;
    normalizeVector(n);
    float best = 10000.0f;
    int index = 0;
    for (int i = 0; i < VXM_NORMAL_COUNT; ++i) {
        const float* t = VXM_NORMAL_TABLE[i];
        const float d = std::fabs(n.x * (n.x - t[0]) + n.y * (n.y - t[1]) + n.z * (n.z - t[2]));
        // With <=, the later of two equally close rows wins, except that an exact match stops the
        // scan at the first one.
        if (d <= best) {
            index = i;
            if (d == 0) break;
            best = d;
        }
    }
    return static_cast<uint8_t>(index);
}

namespace {

// A count as the file stores it: 0 when it does not fit a signed word.
int32_t storedCount(uint32_t count) {
    // Anything above INT32_MAX is written as 0: a count of 3e9 stores 0 and its entries are not
    // written.
    return count > static_cast<uint32_t>(INT32_MAX) ? 0 : static_cast<int32_t>(count);
}

bool writeBlock(PlatformFile file, const GrowArray<uint8_t>& block) {
    return writeToFile(file, block.data, block.count);
}

// Header, palette and frame 0's texture coordinates.
bool writeHead(PlatformFile file, const MeshObject& mesh) {
    // The pairs written are frame 0's, one per frame-0 node; the reader gives node l of every
    // frame pair l, so later frames share frame 0's texture coordinates.
    const GrowArray<MeshVertex>& first = mesh.frames[0].nodes;
    const int32_t colours = storedCount(mesh.palette.count);
    const int32_t pairs = storedCount(first.count);
    // In 64 bits and reserved in one step, so every put below has room: the header words, 4 bytes
    // per colour and 8 per pair.
    const uint64_t size = VXM_HEADER_SIZE + uint64_t(colours) * 4 + uint64_t(pairs) * 8;
    GrowArray<uint8_t> out{1, 1};
    if (size >= UINT32_MAX || !out.reserve(static_cast<uint32_t>(size))) return false;
    putLe32(out, VXM_MAGIC);
    // The double's bits as two words, low word first.
    const uint64_t version = std::bit_cast<uint64_t>(VXM_VERSION);
    putLe32(out, static_cast<uint32_t>(version));
    putLe32(out, static_cast<uint32_t>(version >> 32));
    putLe32(out, static_cast<uint32_t>(storedCount(mesh.frames.count)));
    putLe32(out, static_cast<uint32_t>(colours));
    putLe32(out, static_cast<uint32_t>(pairs));
    for (int32_t i = 0; i < colours; ++i)
        putLe32(out, mesh.palette[static_cast<uint32_t>(i)]);
    // u then v, with v as stored; the version 2.0 reader does not negate it.
    for (int32_t i = 0; i < pairs; ++i) {
        putFloat(out, first[static_cast<uint32_t>(i)].u);
        putFloat(out, first[static_cast<uint32_t>(i)].v);
    }
    return writeBlock(file, out);
}

bool writeFrame(PlatformFile file, const MeshFrame& frame, GrowArray<uint8_t>& out) {
    // The caller passes one buffer for every frame; its count is reset here before each frame.
    const int32_t n = storedCount(frame.nodes.count);
    // The node count word plus 14 bytes per node, in 64 bits.
    const uint64_t size = 4 + uint64_t(n) * NODE_SIZE;
    out.count = 0;
    if (size >= UINT32_MAX || !out.reserve(static_cast<uint32_t>(size))) return false;
    putLe32(out, static_cast<uint32_t>(n));
    for (int32_t i = 0; i < n; ++i) {
        const MeshVertex& node = frame.nodes[static_cast<uint32_t>(i)];
        putFloat(out, node.position.x);
        putFloat(out, node.position.y);
        putFloat(out, node.position.z);
        // The normal becomes the index of the nearest table row, so a reloaded node gets that row
        // rather than its exact normal.
        out.data[out.count++] = quantiseVxmNormal(node.normal);
        out.data[out.count++] = node.paletteIndex;
    }
    return writeBlock(file, out);
}

// The first palette index of a written node that the palette does not hold, or -1. The
// reader refuses a file with such a node, so it is not written: an object whose palette was
// never built (its build still open, or refused) has nodes pointing into an empty palette.
int32_t indexBeyondPalette(const MeshObject& mesh) {
    // Uses storedCount exactly as the writers do, so it checks just the nodes that would be
    // written.
    const uint32_t colours = static_cast<uint32_t>(storedCount(mesh.palette.count));
    const uint32_t frames = static_cast<uint32_t>(storedCount(mesh.frames.count));
    for (uint32_t f = 0; f < frames; ++f) {
        const GrowArray<MeshVertex>& nodes = mesh.frames[f].nodes;
        const uint32_t n = static_cast<uint32_t>(storedCount(nodes.count));
        for (uint32_t i = 0; i < n; ++i) {
            // Returns the index itself (0 to 255), which the error line reports.
            if (nodes[i].paletteIndex >= colours) return nodes[i].paletteIndex;
        }
    }
    return -1;
}

} // namespace

int32_t saveVxmObject(const MeshObject& mesh, const char* path) {
    // 0 for no frames, no path or a memory file name, before anything on disk is touched.
    if (mesh.frames.count == 0 || path == nullptr || isMemoryFileName(path)) return 0;
    // Checked before the file is opened, so an existing file is left as it was.
    if (const int32_t index = indexBeyondPalette(mesh); index >= 0) {
        char line[128];
        std::snprintf(line, sizeof line,
                      "Cannot write .vxm: a node has palette index %d, the palette %u colours\n",
                      index, static_cast<unsigned>(storedCount(mesh.palette.count)));
        appendErrorLog(line);
        appendErrorLog((std::string(path) + "\n").c_str());
        return 0;
    }
    // The file service takes both separators and replaces a file or an empty folder; the old
    // file stays until the whole object is written.
    PlatformFile file = beginFileReplacement(path);
    // 0 when the replacement cannot be begun; nothing has been written yet.
    if (!file) return 0;
    bool written = writeHead(file, mesh);
    GrowArray<uint8_t> out{1, 1};
    const uint32_t frames = static_cast<uint32_t>(storedCount(mesh.frames.count));
    // Stops at the first frame that fails; later frames are not attempted.
    for (uint32_t f = 0; written && f < frames; ++f)
        written = writeFrame(file, mesh.frames[f], out);
    // Committed only when the head and every frame were written.
    written = written && commitFileReplacement(file);
    closeFile(file);
    // 1 on success, 0 on any failure, matching the early returns above.
    return written ? 1 : 0;
}

} // namespace tdl
