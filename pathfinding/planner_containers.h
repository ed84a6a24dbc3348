// The grid search's storage, all reserved at set-up so a search never allocates: the search
// node, the node pool NodeFactory, the closed set NodeHashTable with its HashCursor, the open
// list OpenHeap, and the fixed ring buffer FixedDeque with positional insert and erase.
#pragma once

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <new>

namespace tdl {

// One search node per grid cell reached.
struct Node {
    Node* parent;       // the node this cell was reached from; null for the start
    int32_t x, y;       // the cell
    float f;            // ordering value in the open list
    float g;            // cost of the best known path from the start to this cell
    Node* nextInBucket; // next node of the same closed-set bucket chain
};

// ---- Node pool -------------------------------------------------------------------------------

// Creates all nodes at once, in one block, and hands them out in order. Nodes come back only
// by count (a release names no node), so they return all together at the end of a search; a
// node taken and released straight away is the same node handed out again. The fields of a
// node are not initialised, so nodes never handed out cost address space only. A reserve for
// no more nodes than the block holds keeps the block (its touched pages stay resident).
class NodeFactory {
  public:
    uint32_t capacity = 0;   // nodes created
    Node* nodes = nullptr;   // `capacity` nodes, handed out from the first; owned
    uint32_t used = 0;       // nodes handed out
    uint32_t blockNodes = 0; // nodes the block has room for (at least capacity)

    NodeFactory() = default;
    NodeFactory(const NodeFactory&) = delete;
    NodeFactory& operator=(const NodeFactory&) = delete;
    virtual ~NodeFactory(); // frees the block
};

// Count 0: false and the pool stays as it is. Otherwise the old nodes go, `used` := 0 and
// count nodes are created (in the old block when it has room for them). False, with an empty
// pool, when the memory cannot be had.
bool reserveNodePool(NodeFactory& pool, uint32_t count);
// The node at `used` (and `used` += 1), or null when the pool is exhausted or never reserved.
inline Node* takePoolNode(NodeFactory& pool) {
    if (pool.nodes == nullptr || pool.used >= pool.capacity) return nullptr;
    return &pool.nodes[pool.used++];
}
// `used` -= 1 unless it is already 0.
inline void releasePoolNode(NodeFactory& pool) {
    if (pool.used > 0) --pool.used;
}
// Frees the block: no nodes, no room, nothing handed out (none may be in use).
void freeNodePool(NodeFactory& pool);

// ---- Closed set ------------------------------------------------------------------------------

constexpr uint32_t MAX_HASH_BITS = 24;

// Chained hash table keyed by cell, 2^bits buckets (bits even, at most 24). The chains run
// through the nodes' nextInBucket fields; the table does not own the nodes. A table whose
// bucket array was freed (or could not be had) has `buckets` null and holds nothing.
class NodeHashTable {
  public:
    Node** buckets; // 2^bits chain heads, owned
    int32_t bits;
    uint32_t bucketRoom; // buckets the array was allocated with (what freeing it gives back)

    NodeHashTable(); // bits 0: one empty bucket
    // A copy shares the nodes: same bits, its own bucket array with the same chain heads.
    NodeHashTable(const NodeHashTable& other);
    NodeHashTable& operator=(const NodeHashTable& other);
    virtual ~NodeHashTable();
};

// The bits a table resized to `bits` gets: above 24 becomes 24, an odd value the even one
// below it.
inline uint32_t effectiveHashBits(uint32_t bits) {
    return (bits > MAX_HASH_BITS ? MAX_HASH_BITS : bits) & ~1u;
}
// Above 24 becomes 24 and an odd value the even value below it; the old buckets are freed
// and 2^bits empty ones taken. Returns the bits, or -1 (table unchanged) when the memory
// cannot be had.
int32_t resizeNodeHashTable(NodeHashTable& table, uint32_t bits);
// (x AND mask) OR ((y AND mask) << half), half = bits / 2, mask = 2^half - 1: the table
// covers a square tile of cells, and cells 2^half apart in x or y share a bucket.
inline int32_t hashCellIndex(const NodeHashTable& table, int32_t x, int32_t y) {
    const int32_t half = table.bits / 2;
    const int32_t mask = (1 << half) - 1;
    return (x & mask) | ((y & mask) << half);
}
// Null, or a node already in its bucket's chain: false. Otherwise the node heads the chain.
inline bool insertHashNode(NodeHashTable& table, Node* node) {
    if (node == nullptr || table.buckets == nullptr) return false;
    Node*& head = table.buckets[hashCellIndex(table, node->x, node->y)];
    for (Node* n = head; n != nullptr; n = n->nextInBucket) {
        if (n == node) return false;
    }
    node->nextInBucket = head;
    head = node;
    return true;
}
// Releases one pool node per chained node (buckets from the last to the first), then
// empties every bucket.
void releaseHashNodes(NodeHashTable& table, NodeFactory& pool);
// The same for a table whose chains hold only (some of) the `count` nodes given: empties just
// the buckets their cells fall into when they are fewer than the buckets, so clearing a large
// table after a short search costs the nodes handed out rather than every bucket.
void releaseHashNodesOf(NodeHashTable& table, NodeFactory& pool, const Node* nodes, uint32_t count);
// Number of nodes over all chains.
uint32_t countHashNodes(const NodeHashTable& table);
// Empties every bucket without releasing anything.
void clearHashBuckets(NodeHashTable& table);
// Frees the bucket array; the table then holds nothing until it is resized.
void freeHashBuckets(NodeHashTable& table);

// Lookup state over one table: what the last lookup found and the link slot (a bucket head
// or a nextInBucket field) that points at it, so the find can be followed by an unlink.
struct HashCursor {
    NodeHashTable* table = nullptr;
    int32_t bucket = 0;    // bucket of the last lookup
    Node* node = nullptr;  // what the last lookup found, or null
    Node** link = nullptr; // slot pointing at `node`

    HashCursor() = default;
    explicit HashCursor(NodeHashTable& searched) : table(&searched) {}
};

// The table, bucket 0, no node, no link.
void initHashCursor(HashCursor& cursor, NodeHashTable& table);
// The node of cell (x, y), or null; null too when the cursor has no table.
inline Node* findHashNode(HashCursor& cursor, int32_t x, int32_t y) {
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
// Takes the node the cursor holds out of its chain and returns it; null when it holds none.
inline Node* unlinkCursorNode(HashCursor& cursor) {
    if (cursor.node == nullptr) return nullptr;
    *cursor.link = cursor.node->nextInBucket;
    return cursor.node;
}
// Walking every node: the head of the first non-empty bucket; then along the chain and on
// to the next non-empty bucket; null at the end. Remove-and-next moves on as next does,
// takes the node it left out of its chain and returns that node.
Node* firstHashNode(HashCursor& cursor);
Node* nextHashNode(HashCursor& cursor);
Node* removeAndNextHashNode(HashCursor& cursor);

// ---- Open list -------------------------------------------------------------------------------

// An open node and the key it leaves the open list by.
struct OpenEntry {
    float key;      // the node's f when it went in; NaN is stored as +infinity (see OpenHeap)
    uint32_t cell;  // y * width + x: the slot that records where this entry is
    uint64_t order; // insertion number: among equal keys the smaller leaves first
    Node* node;
};

// The open list: a binary min-heap of nodes ordered by (f, insertion number), with a slot per
// grid cell that holds where the cell's entry is, so a node is found by its cell and moved in
// place when its f changes. Every insertion, also of a reopened node or of one whose f was
// changed, takes the next insertion number, so nodes leave in exactly the order of a list kept
// in descending f where each node goes in front of its equals: smallest f first, and among
// equal f the one that went in first. A NaN f (a NaN or out-of-range cost in the grid) has no
// place in that order; it is keyed as +infinity, so such nodes leave after all others, among
// themselves first in, first out. Capacity and slots are fixed when reserved. A slot is
// non-zero only while its cell is open, so emptying the list resets exactly the slots it used
// and a later reserve for no more entries and cells keeps both arrays as they are.
class OpenHeap {
  public:
    OpenEntry* entries = nullptr; // `capacity` entries, the first `size` a heap; owned
    uint32_t* slots = nullptr;    // per cell: index of its entry + 1, 0 when not open; owned
    uint32_t capacity = 0;
    uint32_t size = 0;
    uint32_t cells = 0;     // cells the slots cover
    uint64_t nextOrder = 0; // insertion number of the next insertion
    uint32_t entryRoom = 0; // entries the entry array has room for (at least capacity)
    uint32_t slotRoom = 0;  // cells the slot array has room for (at least cells), all 0

    OpenHeap() = default;
    OpenHeap(const OpenHeap&) = delete;
    OpenHeap& operator=(const OpenHeap&) = delete;
    virtual ~OpenHeap();
};

// Storage for `capacity` entries over a grid of `cells` cells, empty, numbering from 0. The
// list is emptied first; arrays with room enough are kept, others replaced. Capacity 0 gives
// a list that takes nothing. False, with capacity 0 and no cells, when the memory cannot be
// had.
bool reserveOpenHeap(OpenHeap& heap, uint32_t capacity, uint32_t cells);
// Empties the list (the slots of its entries back to 0) and numbers from 0 again.
void clearOpenHeap(OpenHeap& heap);
// Frees both arrays: a list that takes nothing until it is reserved again.
void freeOpenHeap(OpenHeap& heap);
// The i-th entry's node in heap order (index 0 leaves next), null at or past the size.
Node* openNodeAt(const OpenHeap& heap, uint32_t i);

inline uint32_t openHeapSize(const OpenHeap& heap) {
    return heap.size;
}
inline bool openHeapIsEmpty(const OpenHeap& heap) {
    return heap.size == 0;
}
// A list without storage counts as full, so nothing is ever stored into it.
inline bool openHeapIsFull(const OpenHeap& heap) {
    return heap.size == heap.capacity;
}
// The open node of a cell, or null when the cell is not open (or lies outside the slots).
inline Node* findOpenNode(const OpenHeap& heap, uint32_t cell) {
    if (cell >= heap.cells || heap.slots[cell] == 0) return nullptr;
    return heap.entries[heap.slots[cell] - 1].node;
}
// The node that leaves next, null when the list is empty.
inline Node* topOpenNode(const OpenHeap& heap) {
    return heap.size > 0 ? heap.entries[0].node : nullptr;
}

// The steps of the heap operations below, which a search repeats for every neighbour and
// so are defined here, where the search can inline them.
namespace open_heap_detail {

inline bool leavesBefore(const OpenEntry& a, const OpenEntry& b) {
    return a.key < b.key || (a.key == b.key && a.order < b.order);
}

// A NaN compares false with everything and would leave the heap unordered.
inline float openKey(float f) {
    return std::isnan(f) ? INFINITY : f;
}

inline void place(OpenHeap& heap, uint32_t index, const OpenEntry& entry) {
    heap.entries[index] = entry;
    heap.slots[entry.cell] = index + 1;
}

// Puts the entry at `index` or above it, moving parents that leave later down a level.
inline void siftUp(OpenHeap& heap, uint32_t index, const OpenEntry& entry) {
    while (index > 0) {
        const uint32_t parent = (index - 1) / 2;
        if (!leavesBefore(entry, heap.entries[parent])) break;
        place(heap, index, heap.entries[parent]);
        index = parent;
    }
    place(heap, index, entry);
}

// Puts the entry at `index` or below it, moving children that leave sooner up a level.
inline void siftDown(OpenHeap& heap, uint32_t index, const OpenEntry& entry) {
    for (;;) {
        const uint64_t left = 2 * static_cast<uint64_t>(index) + 1;
        if (left >= heap.size) break;
        uint32_t child = static_cast<uint32_t>(left);
        if (left + 1 < heap.size && leavesBefore(heap.entries[child + 1], heap.entries[child]))
            ++child;
        if (!leavesBefore(heap.entries[child], entry)) break;
        place(heap, index, heap.entries[child]);
        index = child;
    }
    place(heap, index, entry);
}

} // namespace open_heap_detail

// Takes the node in for its cell with key node->f and the next insertion number. False when
// the list is full, the cell lies outside the slots, or the cell is open already.
inline bool pushOpenNode(OpenHeap& heap, Node* node, uint32_t cell) {
    if (openHeapIsFull(heap) || cell >= heap.cells || heap.slots[cell] != 0) return false;
    const OpenEntry entry{open_heap_detail::openKey(node->f), cell, heap.nextOrder++, node};
    open_heap_detail::siftUp(heap, heap.size++, entry);
    return true;
}

// Takes out and returns the node that leaves next; null when the list is empty.
inline Node* popOpenNode(OpenHeap& heap) {
    if (heap.size == 0) return nullptr;
    const OpenEntry top = heap.entries[0];
    heap.slots[top.cell] = 0;
    if (--heap.size > 0) open_heap_detail::siftDown(heap, 0, heap.entries[heap.size]);
    return top.node;
}

// After the f of an open cell's node changed: re-keyed with the new f and the next insertion
// number and moved to its place, as if taken out and put in again. Nothing when not open.
inline void reinsertOpenNode(OpenHeap& heap, uint32_t cell) {
    if (cell >= heap.cells || heap.slots[cell] == 0) return;
    const uint32_t index = heap.slots[cell] - 1;
    OpenEntry entry = heap.entries[index];
    entry.key = open_heap_detail::openKey(entry.node->f);
    entry.order = heap.nextOrder++;
    // A lower f moves the entry up; an equal f, now with the newest number, moves it down.
    if (index > 0 && open_heap_detail::leavesBefore(entry, heap.entries[(index - 1) / 2])) {
        open_heap_detail::siftUp(heap, index, entry);
    } else {
        open_heap_detail::siftDown(heap, index, entry);
    }
}

// ---- Fixed ring buffer -----------------------------------------------------------------------

// Ring buffer of fixed capacity with positional insert and erase, for a list kept in order by
// inserting where bisection finds the place. Elements run from `head` forward around the ring
// to `end`; head == end is empty when `empty` is set, else full. Position i lies at index
// (head + i) mod capacity. Inserting or erasing elsewhere than at the two ends rebuilds the
// ring in order through `scratch`, straight from index 0.
template <typename T> class FixedDeque {
  public:
    T* items = nullptr;   // capacity entries, owned
    T* scratch = nullptr; // capacity entries for rebuilding, owned
    uint32_t capacity = 0;
    uint32_t head = 0; // index of the first element
    uint32_t end = 0;  // index one past the last element, 0 after the last index
    uint8_t empty = 1;

    explicit FixedDeque(uint32_t initialCapacity = 0) { allocate(initialCapacity); }
    FixedDeque(const FixedDeque&) = delete;
    FixedDeque& operator=(const FixedDeque&) = delete;
    virtual ~FixedDeque() { release(); }

    // Storage for `count` entries (none for 0); false, with capacity 0, when it cannot be had.
    bool allocate(uint32_t count) {
        head = 0;
        end = 0;
        empty = 1;
        capacity = 0;
        if (count == 0) return true;
        items = new (std::nothrow) T[count];
        scratch = items ? new (std::nothrow) T[count] : nullptr;
        if (scratch == nullptr) {
            release();
            return false;
        }
        capacity = count;
        return true;
    }
    void release() {
        if (items != nullptr) delete[] scratch;
        delete[] items;
        items = nullptr;
        scratch = nullptr;
    }
};

template <typename T> uint32_t dequeSize(const FixedDeque<T>& deque) {
    if (deque.empty) return 0;
    if (deque.head < deque.end) return deque.end - deque.head;
    return deque.capacity + deque.end - deque.head;
}

template <typename T> bool dequeIsEmpty(const FixedDeque<T>& deque) {
    return deque.empty != 0;
}

// A deque without storage counts as full, so nothing is ever stored into it.
template <typename T> bool dequeIsFull(const FixedDeque<T>& deque) {
    return deque.capacity == 0 || (!deque.empty && deque.head == deque.end);
}

// Frees the arrays and starts over empty with the new capacity. False (capacity 0) when the
// memory cannot be had.
template <typename T> bool reserveFixedDeque(FixedDeque<T>& deque, uint32_t capacity) {
    deque.release();
    return deque.allocate(capacity);
}

template <typename T> void clearFixedDeque(FixedDeque<T>& deque) {
    deque.head = 0;
    deque.end = 0;
    deque.empty = 1;
}

// Index in `items` of position i (callers keep i within the size, or i == size).
template <typename T> uint32_t dequeIndexOf(const FixedDeque<T>& deque, uint32_t i) {
    return static_cast<uint32_t>((static_cast<uint64_t>(deque.head) + i) % deque.capacity);
}

template <typename T> uint32_t dequeLastIndex(const FixedDeque<T>& deque) {
    return (deque.end > 0 ? deque.end : deque.capacity) - 1;
}

// The last element; callers test for emptiness first (an empty deque gives T{}).
template <typename T> T dequeBack(const FixedDeque<T>& deque) {
    if (deque.empty) return T{};
    return deque.items[dequeLastIndex(deque)];
}

// The element at position i; T{} for a position not below the size.
template <typename T> T dequeAt(const FixedDeque<T>& deque, uint32_t i) {
    if (i >= dequeSize(deque)) return T{};
    return deque.items[dequeIndexOf(deque, i)];
}

template <typename T> bool dequePushBack(FixedDeque<T>& deque, T element) {
    if (dequeIsFull(deque)) return false;
    deque.items[deque.end] = element;
    deque.end = deque.end + 1 == deque.capacity ? 0 : deque.end + 1;
    deque.empty = 0;
    return true;
}

template <typename T> bool dequePushFront(FixedDeque<T>& deque, T element) {
    if (dequeIsFull(deque)) return false;
    deque.head = deque.head == 0 ? deque.capacity - 1 : deque.head - 1;
    deque.items[deque.head] = element;
    deque.empty = 0;
    return true;
}

template <typename T> bool dequePopBack(FixedDeque<T>& deque) {
    if (deque.empty) return false;
    deque.end = deque.end == 0 ? deque.capacity - 1 : deque.end - 1;
    if (deque.end == deque.head) deque.empty = 1;
    return true;
}

template <typename T> bool dequePopFront(FixedDeque<T>& deque) {
    if (deque.empty) return false;
    deque.head = deque.head + 1 == deque.capacity ? 0 : deque.head + 1;
    if (deque.head == deque.end) deque.empty = 1;
    return true;
}

// Inserts so that the element ends up at position i (0..size). At the back or the front
// this is a push; elsewhere the ring is rebuilt in order. False when full or i > size.
template <typename T> bool dequeInsertAt(FixedDeque<T>& deque, uint32_t i, T element) {
    const uint32_t size = dequeSize(deque);
    // Checked before any index is formed: a position past the size could otherwise wrap
    // onto the index of the back or the front.
    if (i > size || dequeIsFull(deque)) return false;
    const uint32_t q = dequeIndexOf(deque, i);
    if (q == deque.end) return dequePushBack(deque, element);
    if (q == deque.head) return dequePushFront(deque, element);
    uint32_t n = 0;
    for (uint32_t p = 0; p < i; ++p)
        deque.scratch[n++] = deque.items[dequeIndexOf(deque, p)];
    deque.scratch[n++] = element;
    for (uint32_t p = i; p < size; ++p)
        deque.scratch[n++] = deque.items[dequeIndexOf(deque, p)];
    T* swap = deque.items;
    deque.items = deque.scratch;
    deque.scratch = swap;
    deque.head = 0;
    deque.end = n == deque.capacity ? 0 : n;
    deque.empty = 0;
    return true;
}

// Removes the element at position i (0..size - 1). At the back or the front this is a pop;
// elsewhere the ring is rebuilt in order without it. False when empty or i >= size.
template <typename T> bool dequeEraseAt(FixedDeque<T>& deque, uint32_t i) {
    const uint32_t size = dequeSize(deque);
    if (deque.empty || i >= size) return false;
    const uint32_t q = dequeIndexOf(deque, i);
    if (q == dequeLastIndex(deque)) return dequePopBack(deque);
    if (q == deque.head) return dequePopFront(deque);
    uint32_t n = 0;
    for (uint32_t p = 0; p < size; ++p) {
        if (p != i) deque.scratch[n++] = deque.items[dequeIndexOf(deque, p)];
    }
    T* swap = deque.items;
    deque.items = deque.scratch;
    deque.scratch = swap;
    deque.head = 0;
    deque.end = n;
    deque.empty = n == 0 ? 1 : 0;
    return true;
}

} // namespace tdl
