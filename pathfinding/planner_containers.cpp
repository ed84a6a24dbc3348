// The node pool, the closed-set hash table of the grid search with the cursor that finds,
// unlinks and walks its nodes, and the open list's heap. The ring buffer is a template in the
// header.
#include "pathfinding/planner_containers.h"

#include "platform/memory.h"

namespace tdl {

// ---- Node pool -------------------------------------------------------------------------------

void freeNodePool(NodeFactory& pool) {
    freeZeroedBlock(pool.nodes, static_cast<std::size_t>(pool.blockNodes) * sizeof(Node));
    pool.nodes = nullptr;
    pool.capacity = 0;
    pool.used = 0;
    pool.blockNodes = 0;
}

NodeFactory::~NodeFactory() {
    freeNodePool(*this);
}

bool reserveNodePool(NodeFactory& pool, uint32_t count) {
    if (count == 0) return false;
    pool.used = 0;
    if (pool.nodes != nullptr && count <= pool.blockNodes) {
        pool.capacity = count;
        return true;
    }
    freeNodePool(pool);
    // Node is a plain record that zeroed storage can hold. A search writes every node it takes
    // before reading it, so the pages of nodes never handed out are never touched.
    pool.nodes =
        static_cast<Node*>(allocateZeroedBlock(static_cast<std::size_t>(count) * sizeof(Node)));
    if (pool.nodes == nullptr) return false;
    pool.capacity = count;
    pool.blockNodes = count;
    return true;
}

// ---- Closed set ------------------------------------------------------------------------------

namespace {

uint32_t bucketCount(const NodeHashTable& table) {
    return table.buckets == nullptr ? 0 : 1u << table.bits;
}

// Bucket arrays come zeroed: a table sized to a large grid gets its pages as buckets are
// first used, not all at once.
Node** allocateBuckets(std::size_t count) {
    return static_cast<Node**>(allocateZeroedBlock(count * sizeof(Node*)));
}

// The table takes a bucket array of `count` buckets (null: none).
void takeBuckets(NodeHashTable& table, Node** buckets, std::size_t count) {
    table.buckets = buckets;
    table.bucketRoom = buckets == nullptr ? 0 : static_cast<uint32_t>(count);
}

// Freed by the room it was allocated with, whatever bits says.
void freeBuckets(NodeHashTable& table) {
    freeZeroedBlock(table.buckets, static_cast<std::size_t>(table.bucketRoom) * sizeof(Node*));
    table.buckets = nullptr;
    table.bucketRoom = 0;
}

// A copy of the chain heads of `other`, or null (with bits 0) when there is nothing to copy
// or no memory for it.
void copyBuckets(NodeHashTable& table, const NodeHashTable& other) {
    const uint32_t count = bucketCount(other);
    table.bits = count == 0 ? 0 : other.bits;
    takeBuckets(table, count == 0 ? nullptr : allocateBuckets(count), count);
    if (table.buckets == nullptr) {
        table.bits = 0;
        return;
    }
    for (uint32_t b = 0; b < count; ++b)
        table.buckets[b] = other.buckets[b];
}

} // namespace

NodeHashTable::NodeHashTable() : buckets(nullptr), bits(0), bucketRoom(0) {
    takeBuckets(*this, allocateBuckets(1), 1);
}

NodeHashTable::NodeHashTable(const NodeHashTable& other)
    : buckets(nullptr), bits(0), bucketRoom(0) {
    copyBuckets(*this, other);
}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
    if (this == &other) return *this;
    freeBuckets(*this);
    copyBuckets(*this, other);
    return *this;
}

NodeHashTable::~NodeHashTable() {
    freeBuckets(*this);
}

int32_t resizeNodeHashTable(NodeHashTable& table, uint32_t bits) {
    bits = effectiveHashBits(bits);
    const std::size_t count = std::size_t{1} << bits;
    Node** buckets = allocateBuckets(count);
    if (buckets == nullptr) return -1;
    freeBuckets(table);
    takeBuckets(table, buckets, count);
    table.bits = static_cast<int32_t>(bits);
    return table.bits;
}

void releaseHashNodes(NodeHashTable& table, NodeFactory& pool) {
    for (uint32_t b = bucketCount(table); b > 0; --b) {
        for (Node* n = table.buckets[b - 1]; n != nullptr; n = n->nextInBucket) {
            releasePoolNode(pool);
        }
    }
    clearHashBuckets(table);
}

void releaseHashNodesOf(NodeHashTable& table, NodeFactory& pool, const Node* nodes,
                        uint32_t count) {
    if (count >= bucketCount(table)) {
        releaseHashNodes(table, pool);
        return;
    }
    for (uint32_t i = 0; i < count; ++i) {
        Node*& head = table.buckets[hashCellIndex(table, nodes[i].x, nodes[i].y)];
        for (Node* n = head; n != nullptr; n = n->nextInBucket)
            releasePoolNode(pool);
        head = nullptr; // a later node of the same bucket finds it empty
    }
}

uint32_t countHashNodes(const NodeHashTable& table) {
    uint32_t count = 0;
    for (uint32_t b = 0; b < bucketCount(table); ++b) {
        for (Node* n = table.buckets[b]; n != nullptr; n = n->nextInBucket)
            ++count;
    }
    return count;
}

void clearHashBuckets(NodeHashTable& table) {
    for (uint32_t b = 0; b < bucketCount(table); ++b)
        table.buckets[b] = nullptr;
}

void freeHashBuckets(NodeHashTable& table) {
    freeBuckets(table);
}

// ---- Cursor ----------------------------------------------------------------------------------

void initHashCursor(HashCursor& cursor, NodeHashTable& table) {
    cursor.table = &table;
    cursor.bucket = 0;
    cursor.node = nullptr;
    cursor.link = nullptr;
}

namespace {

// Moves the cursor to the head of the first non-empty bucket from `from` on, or to the end.
Node* seekBucketFrom(HashCursor& cursor, uint32_t from) {
    const NodeHashTable* table = cursor.table;
    const uint32_t count = table == nullptr ? 0 : bucketCount(*table);
    for (uint32_t b = from; b < count; ++b) {
        if (table->buckets[b] != nullptr) {
            cursor.bucket = static_cast<int32_t>(b);
            cursor.link = &table->buckets[b];
            cursor.node = table->buckets[b];
            return cursor.node;
        }
    }
    cursor.bucket = static_cast<int32_t>(count);
    cursor.link = nullptr;
    cursor.node = nullptr;
    return nullptr;
}

} // namespace

Node* firstHashNode(HashCursor& cursor) {
    return seekBucketFrom(cursor, 0);
}

Node* nextHashNode(HashCursor& cursor) {
    Node* node = cursor.node;
    if (node == nullptr) return nullptr;
    if (node->nextInBucket != nullptr) {
        cursor.link = &node->nextInBucket;
        cursor.node = node->nextInBucket;
        return cursor.node;
    }
    return seekBucketFrom(cursor, static_cast<uint32_t>(cursor.bucket) + 1);
}

Node* removeAndNextHashNode(HashCursor& cursor) {
    Node* left = cursor.node;
    if (left == nullptr) return nullptr;
    Node** leftLink = cursor.link;
    nextHashNode(cursor);
    *leftLink = left->nextInBucket;
    // The next node of the same chain is now reached through the slot that held `left`.
    if (cursor.link == &left->nextInBucket) cursor.link = leftLink;
    return left;
}

// ---- Open list -------------------------------------------------------------------------------

void freeOpenHeap(OpenHeap& heap) {
    freeZeroedBlock(heap.entries, static_cast<std::size_t>(heap.entryRoom) * sizeof(OpenEntry));
    freeZeroedBlock(heap.slots, static_cast<std::size_t>(heap.slotRoom) * sizeof(uint32_t));
    heap.entries = nullptr;
    heap.slots = nullptr;
    heap.capacity = 0;
    heap.size = 0;
    heap.cells = 0;
    heap.nextOrder = 0;
    heap.entryRoom = 0;
    heap.slotRoom = 0;
}

OpenHeap::~OpenHeap() {
    freeOpenHeap(*this);
}

bool reserveOpenHeap(OpenHeap& heap, uint32_t capacity, uint32_t cells) {
    clearOpenHeap(heap); // every slot back to 0
    if (capacity <= heap.entryRoom && cells <= heap.slotRoom) {
        heap.capacity = capacity;
        heap.cells = cells;
        return true;
    }
    freeOpenHeap(heap);
    // Entries are written before they are read; the slots must start at 0. Both, like the
    // pool, get their pages as they are first used.
    const std::size_t entryBytes = static_cast<std::size_t>(capacity) * sizeof(OpenEntry);
    const std::size_t slotBytes = static_cast<std::size_t>(cells) * sizeof(uint32_t);
    OpenEntry* entries = static_cast<OpenEntry*>(allocateZeroedBlock(entryBytes));
    uint32_t* slots = static_cast<uint32_t*>(allocateZeroedBlock(slotBytes));
    if ((capacity > 0 && entries == nullptr) || (cells > 0 && slots == nullptr)) {
        freeZeroedBlock(entries, entryBytes);
        freeZeroedBlock(slots, slotBytes);
        return false;
    }
    heap.entries = entries;
    heap.slots = slots;
    heap.capacity = capacity;
    heap.cells = cells;
    heap.entryRoom = capacity;
    heap.slotRoom = cells;
    return true;
}

void clearOpenHeap(OpenHeap& heap) {
    for (uint32_t i = 0; i < heap.size; ++i)
        heap.slots[heap.entries[i].cell] = 0;
    heap.size = 0;
    heap.nextOrder = 0;
}

Node* openNodeAt(const OpenHeap& heap, uint32_t i) {
    return i < heap.size ? heap.entries[i].node : nullptr;
}

} // namespace tdl
