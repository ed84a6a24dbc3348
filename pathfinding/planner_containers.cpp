// The node pool and the closed-set hash table of the grid search, with the cursor that
// finds, unlinks and walks its nodes. The ring buffer is a template in the header.
#include "pathfinding/planner_containers.h"

namespace tdl {

// ---- Node pool -------------------------------------------------------------------------------

namespace {

void deletePoolNodes(NodeFactory& pool) {
    if (pool.nodes != nullptr) {
        for (uint32_t i = pool.capacity; i > 0; --i)
            delete pool.nodes[i - 1];
    }
    delete[] pool.nodes;
    pool.nodes = nullptr;
    pool.capacity = 0;
}

} // namespace

NodeFactory::~NodeFactory() {
    deletePoolNodes(*this);
}

bool reserveNodePool(NodeFactory& pool, uint32_t count) {
    if (count == 0) return false;
    deletePoolNodes(pool);
    pool.used = 0;
    Node** nodes = new (std::nothrow) Node*[count];
    if (nodes == nullptr) return false;
    for (uint32_t i = 0; i < count; ++i) {
        nodes[i] = new (std::nothrow) Node();
        if (nodes[i] == nullptr) {
            while (i > 0)
                delete nodes[--i];
            delete[] nodes;
            return false;
        }
    }
    pool.nodes = nodes;
    pool.capacity = count;
    return true;
}

Node* takePoolNode(NodeFactory& pool) {
    if (pool.nodes == nullptr || pool.used >= pool.capacity) return nullptr;
    return pool.nodes[pool.used++];
}

void releasePoolNode(NodeFactory& pool) {
    if (pool.used > 0) --pool.used;
}

// ---- Closed set ------------------------------------------------------------------------------

namespace {

uint32_t bucketCount(const NodeHashTable& table) {
    return table.buckets == nullptr ? 0 : 1u << table.bits;
}

// A copy of the chain heads of `other`, or null (with bits 0) when there is nothing to copy
// or no memory for it.
void copyBuckets(NodeHashTable& table, const NodeHashTable& other) {
    const uint32_t count = bucketCount(other);
    table.bits = count == 0 ? 0 : other.bits;
    table.buckets = count == 0 ? nullptr : new (std::nothrow) Node*[count];
    if (table.buckets == nullptr) {
        table.bits = 0;
        return;
    }
    for (uint32_t b = 0; b < count; ++b)
        table.buckets[b] = other.buckets[b];
}

} // namespace

NodeHashTable::NodeHashTable() : buckets(new (std::nothrow) Node*[1]()), bits(0) {}

NodeHashTable::NodeHashTable(const NodeHashTable& other) : buckets(nullptr), bits(0) {
    copyBuckets(*this, other);
}

NodeHashTable& NodeHashTable::operator=(const NodeHashTable& other) {
    if (this == &other) return *this;
    delete[] buckets;
    copyBuckets(*this, other);
    return *this;
}

NodeHashTable::~NodeHashTable() {
    delete[] buckets;
}

int32_t resizeNodeHashTable(NodeHashTable& table, uint32_t bits) {
    if (bits > MAX_HASH_BITS) bits = MAX_HASH_BITS;
    bits &= ~1u;
    Node** buckets = new (std::nothrow) Node*[std::size_t{1} << bits]();
    if (buckets == nullptr) return -1;
    delete[] table.buckets;
    table.buckets = buckets;
    table.bits = static_cast<int32_t>(bits);
    return table.bits;
}

int32_t hashCellIndex(const NodeHashTable& table, int32_t x, int32_t y) {
    const int32_t half = table.bits / 2;
    const int32_t mask = (1 << half) - 1;
    return (x & mask) | ((y & mask) << half);
}

bool insertHashNode(NodeHashTable& table, Node* node) {
    if (node == nullptr || table.buckets == nullptr) return false;
    Node*& head = table.buckets[hashCellIndex(table, node->x, node->y)];
    for (Node* n = head; n != nullptr; n = n->nextInBucket) {
        if (n == node) return false;
    }
    node->nextInBucket = head;
    head = node;
    return true;
}

void releaseHashNodes(NodeHashTable& table, NodeFactory& pool) {
    for (uint32_t b = bucketCount(table); b > 0; --b) {
        for (Node* n = table.buckets[b - 1]; n != nullptr; n = n->nextInBucket) {
            releasePoolNode(pool);
        }
    }
    clearHashBuckets(table);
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
    delete[] table.buckets;
    table.buckets = nullptr;
}

// ---- Cursor ----------------------------------------------------------------------------------

void initHashCursor(HashCursor& cursor, NodeHashTable& table) {
    cursor.table = &table;
    cursor.bucket = 0;
    cursor.node = nullptr;
    cursor.link = nullptr;
}

Node* findHashNode(HashCursor& cursor, int32_t x, int32_t y) {
    cursor.node = nullptr;
    cursor.link = nullptr;
    if (cursor.table == nullptr || cursor.table->buckets == nullptr) return nullptr;
    cursor.bucket = hashCellIndex(*cursor.table, x, y);
    Node** link = &cursor.table->buckets[cursor.bucket];
    while (*link != nullptr && ((*link)->x != x || (*link)->y != y))
        link = &(*link)->nextInBucket;
    cursor.link = link;
    cursor.node = *link;
    return cursor.node;
}

Node* unlinkCursorNode(HashCursor& cursor) {
    if (cursor.node == nullptr) return nullptr;
    *cursor.link = cursor.node->nextInBucket;
    return cursor.node;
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

} // namespace tdl
