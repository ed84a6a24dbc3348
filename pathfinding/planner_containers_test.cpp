#include "pathfinding/planner_containers.h"
#include "pathfinding/sorted_list_search_testlib.h"

#include <gtest/gtest.h>

#include <cmath>
#include <deque>
#include <random>
#include <string>
#include <vector>

using namespace tdl;

namespace {

// Nodes labelled by a letter in x, so a deque's contents read as a string.
struct Letters {
    Node nodes[26]{};
    Letters() {
        for (int i = 0; i < 26; ++i)
            nodes[i].x = 'a' + i;
    }
    Node* operator[](char c) { return &nodes[c - 'a']; }
};

std::string contents(const FixedDeque<Node*>& deque) {
    std::string s;
    for (uint32_t i = 0; i < dequeSize(deque); ++i)
        s += static_cast<char>(dequeAt(deque, i)->x);
    return s;
}

Node cellNode(int32_t x, int32_t y) {
    Node n{};
    n.x = x;
    n.y = y;
    return n;
}

} // namespace

// ---- Node pool -------------------------------------------------------------------------------

TEST(NodeFactory, HandsOutInOrderUntilExhaustedAndTakesBackByCount) {
    NodeFactory pool;
    EXPECT_EQ(takePoolNode(pool), nullptr); // never reserved
    ASSERT_TRUE(reserveNodePool(pool, 4));
    std::vector<Node*> taken;
    for (int i = 0; i < 4; ++i)
        taken.push_back(takePoolNode(pool));
    for (int i = 0; i < 4; ++i)
        EXPECT_EQ(taken[i], &pool.nodes[i]);
    EXPECT_EQ(takePoolNode(pool), nullptr);
    EXPECT_EQ(pool.used, 4u);

    // A release names no node: the last one handed out comes back next.
    releasePoolNode(pool);
    EXPECT_EQ(takePoolNode(pool), taken[3]);
    for (int i = 0; i < 6; ++i)
        releasePoolNode(pool);
    EXPECT_EQ(pool.used, 0u); // never below 0
    EXPECT_EQ(takePoolNode(pool), taken[0]);
}

TEST(NodeFactory, ReserveZeroKeepsThePoolAndAReserveStartsOver) {
    NodeFactory pool;
    ASSERT_TRUE(reserveNodePool(pool, 4));
    takePoolNode(pool);
    const Node* nodes = pool.nodes;
    EXPECT_FALSE(reserveNodePool(pool, 0));
    EXPECT_EQ(pool.nodes, nodes);
    EXPECT_EQ(pool.capacity, 4u);
    EXPECT_EQ(pool.used, 1u);

    ASSERT_TRUE(reserveNodePool(pool, 2));
    EXPECT_EQ(pool.capacity, 2u);
    EXPECT_EQ(pool.used, 0u);
    EXPECT_NE(takePoolNode(pool), nullptr);
    EXPECT_NE(takePoolNode(pool), nullptr);
    EXPECT_EQ(takePoolNode(pool), nullptr);
}

// ---- Closed set ------------------------------------------------------------------------------

TEST(NodeHashTable, ResizeRoundsBitsToAnEvenValueOfAtMost24) {
    struct Case {
        uint32_t asked;
        int32_t bits;
    } cases[] = {{8, 8}, {9, 8}, {30, 24},
                 {0, 0}, {1, 0}, {0xFFFFFFFFu, 24}}; // a negative request as the table sees it
    for (const Case& c : cases) {
        NodeHashTable table;
        EXPECT_EQ(resizeNodeHashTable(table, c.asked), c.bits) << c.asked;
        EXPECT_EQ(table.bits, c.bits);
        // Every bucket the cell index can name exists and starts empty.
        const int32_t buckets = 1 << c.bits;
        for (int32_t b = 0; b < buckets; b += buckets / 4 + 1)
            EXPECT_EQ(table.buckets[b], nullptr);
        EXPECT_EQ(table.buckets[buckets - 1], nullptr);
        const int32_t top = hashCellIndex(table, 0x7FFFFFFF, 0x7FFFFFFF);
        EXPECT_EQ(top, buckets - 1);
    }
}

TEST(NodeHashTable, CellIndexTilesTheGrid) {
    struct Case {
        uint32_t bits;
        int32_t x, y, bucket;
    } cases[] = {
        {8, 3, 5, 83},
        {8, 19, 21, 83},
        {8, 0, 0, 0},
        {8, 15, 15, 255},
        {8, 16, 0, 0},
        {8, 0, 16, 0},
        {8, 1, 1, 17},
        {2, 1, 1, 3},
        {2, 2, 3, 2},
        {0, 7, 9, 0},
        {24, 4095, 1, 4095 + 4096},
    };
    for (const Case& c : cases) {
        NodeHashTable table;
        table.bits = static_cast<int32_t>(c.bits); // the index depends on the bits alone
        EXPECT_EQ(hashCellIndex(table, c.x, c.y), c.bucket) << c.bits << " " << c.x << "," << c.y;
    }
}

TEST(NodeHashTable, InsertRefusesNullAndANodeAlreadyChained) {
    NodeHashTable table;
    resizeNodeHashTable(table, 8);
    Node a = cellNode(3, 5);
    EXPECT_TRUE(insertHashNode(table, &a));
    EXPECT_FALSE(insertHashNode(table, &a));
    EXPECT_FALSE(insertHashNode(table, nullptr));
    EXPECT_EQ(countHashNodes(table), 1u);
    EXPECT_EQ(table.buckets[83], &a);
    EXPECT_EQ(a.nextInBucket, nullptr);
}

// Cells 16 apart share a bucket: the chain is searched by cell and unlinked at its head,
// middle and tail through the cursor's link slot.
TEST(NodeHashTable, CollidingCellsChainAndUnlinkAnywhere) {
    NodeHashTable table;
    resizeNodeHashTable(table, 8);
    Node a = cellNode(3, 5), b = cellNode(19, 21), c = cellNode(35, 5), d = cellNode(3, 21);
    Node other = cellNode(4, 5);
    for (Node* n : {&a, &b, &c, &d, &other})
        ASSERT_TRUE(insertHashNode(table, n));
    EXPECT_EQ(table.buckets[83], &d); // the newest heads the chain: d, c, b, a

    HashCursor cursor;
    EXPECT_EQ(findHashNode(cursor, 3, 5), nullptr); // no table
    initHashCursor(cursor, table);
    EXPECT_EQ(findHashNode(cursor, 19, 21), &b);
    EXPECT_EQ(cursor.bucket, 83);
    EXPECT_EQ(cursor.link, &c.nextInBucket);
    EXPECT_EQ(findHashNode(cursor, 51, 5), nullptr); // same bucket, cell absent
    EXPECT_EQ(unlinkCursorNode(cursor), nullptr);

    struct Step {
        int32_t x, y;
        Node* node;
        uint32_t left;
    } steps[] = {{19, 21, &b, 4}, {3, 21, &d, 3}, {3, 5, &a, 2}, {35, 5, &c, 1}};
    for (const Step& s : steps) {
        ASSERT_EQ(findHashNode(cursor, s.x, s.y), s.node);
        EXPECT_EQ(unlinkCursorNode(cursor), s.node);
        EXPECT_EQ(findHashNode(cursor, s.x, s.y), nullptr);
        EXPECT_EQ(countHashNodes(table), s.left);
    }
    EXPECT_EQ(table.buckets[83], nullptr);
    EXPECT_EQ(findHashNode(cursor, 4, 5), &other);
}

TEST(NodeHashTable, ReleaseGivesOnePoolNodePerChainedNode) {
    NodeFactory pool;
    reserveNodePool(pool, 8);
    NodeHashTable table;
    resizeNodeHashTable(table, 2);
    for (int i = 0; i < 6; ++i) {
        Node* n = takePoolNode(pool);
        n->x = i;
        n->y = i * 3;
        insertHashNode(table, n);
    }
    takePoolNode(pool); // one more out, held elsewhere
    releaseHashNodes(table, pool);
    EXPECT_EQ(pool.used, 1u);
    EXPECT_EQ(countHashNodes(table), 0u);
    for (int b = 0; b < 4; ++b)
        EXPECT_EQ(table.buckets[b], nullptr);
}

// Released by the nodes given: each chained node once, though several given nodes share a
// bucket and one of them is not chained at all; with as many nodes as buckets every bucket
// is walked instead. Either way the table ends empty and the count is the same.
TEST(NodeHashTable, ReleaseByTheGivenNodesEmptiesTheTable) {
    for (uint32_t bits : {8u, 2u}) {
        NodeFactory pool;
        ASSERT_TRUE(reserveNodePool(pool, 8));
        NodeHashTable table;
        resizeNodeHashTable(table, bits);
        const int32_t cells[8][2] = {{0, 0}, {16, 0}, {3, 5},  {19, 21},
                                     {1, 1}, {7, 2},  {0, 16}, {2, 2}};
        for (const auto& c : cells) {
            Node* n = takePoolNode(pool);
            n->x = c[0];
            n->y = c[1];
        }
        for (uint32_t i = 0; i < 7; ++i) // the last node stays out, as an open node would
            ASSERT_TRUE(insertHashNode(table, &pool.nodes[i]));
        releaseHashNodesOf(table, pool, pool.nodes, pool.used);
        SCOPED_TRACE(bits);
        EXPECT_EQ(pool.used, 1u);
        EXPECT_EQ(countHashNodes(table), 0u);
        for (uint32_t b = 0; b < (1u << bits); ++b)
            EXPECT_EQ(table.buckets[b], nullptr) << b;
    }
}

TEST(NodeHashTable, ResizeDropsTheChainsAndClearKeepsThePool) {
    NodeHashTable table;
    Node a = cellNode(1, 2), b = cellNode(5, 9);
    insertHashNode(table, &a); // bits 0: every cell in the one bucket
    insertHashNode(table, &b);
    EXPECT_EQ(countHashNodes(table), 2u);
    EXPECT_EQ(resizeNodeHashTable(table, 4), 4);
    EXPECT_EQ(countHashNodes(table), 0u);
    insertHashNode(table, &a);
    clearHashBuckets(table);
    EXPECT_EQ(countHashNodes(table), 0u);
}

TEST(NodeHashTable, WalkVisitsEveryNodeOnceInBucketOrder) {
    NodeHashTable table;
    resizeNodeHashTable(table, 2); // 4 buckets over 2 x 2 tiles
    Node n[5] = {cellNode(0, 0), cellNode(2, 0), cellNode(1, 1), cellNode(0, 2), cellNode(1, 0)};
    for (Node& node : n)
        insertHashNode(table, &node);
    // Buckets: 0 holds (0,2), (2,0), (0,0) newest first; 1 holds (1,0); 3 holds (1,1).
    const Node* expected[] = {&n[3], &n[1], &n[0], &n[4], &n[2]};
    HashCursor cursor(table);
    std::vector<const Node*> seen;
    for (Node* node = firstHashNode(cursor); node; node = nextHashNode(cursor))
        seen.push_back(node);
    EXPECT_EQ(seen, std::vector<const Node*>(std::begin(expected), std::end(expected)));
    EXPECT_EQ(nextHashNode(cursor), nullptr);

    HashCursor empty;
    EXPECT_EQ(firstHashNode(empty), nullptr);
}

// Remove-and-next must keep the cursor's link right when the node after the removed one
// sits in the same chain.
TEST(NodeHashTable, RemoveAndNextTakesChosenNodesOutWhileWalking) {
    NodeHashTable table;
    resizeNodeHashTable(table, 2);
    Node n[6] = {cellNode(0, 0), cellNode(2, 0), cellNode(0, 2),
                 cellNode(1, 0), cellNode(3, 0), cellNode(1, 1)};
    for (Node& node : n)
        insertHashNode(table, &node);
    // Walk order: (0,2) (2,0) (0,0) | (3,0) (1,0) | (1,1). Keeping (0,2) and (1,0) removes
    // a chain's middle and tail after a kept head, a head before a kept node, and a lone node.
    auto removes = [&](const Node* node) { return node != &n[2] && node != &n[3]; };
    HashCursor cursor(table);
    std::vector<const Node*> removed;
    Node* node = firstHashNode(cursor);
    while (node) {
        if (removes(node)) {
            removed.push_back(removeAndNextHashNode(cursor));
            node = cursor.node;
        } else {
            node = nextHashNode(cursor);
        }
    }
    EXPECT_EQ(removed, (std::vector<const Node*>{&n[1], &n[0], &n[4], &n[5]}));
    EXPECT_EQ(countHashNodes(table), 2u);
    EXPECT_EQ(table.buckets[0], &n[2]);
    EXPECT_EQ(n[2].nextInBucket, nullptr);
    EXPECT_EQ(table.buckets[1], &n[3]);
    EXPECT_EQ(table.buckets[3], nullptr);

    // Removing everything empties the table.
    for (Node* left = firstHashNode(cursor); left;) {
        EXPECT_EQ(removeAndNextHashNode(cursor), left);
        left = cursor.node;
    }
    EXPECT_EQ(countHashNodes(table), 0u);
    EXPECT_EQ(removeAndNextHashNode(cursor), nullptr);
}

TEST(NodeHashTable, CopiesShareTheNodes) {
    NodeHashTable table;
    resizeNodeHashTable(table, 4);
    Node a = cellNode(1, 1), b = cellNode(2, 3);
    insertHashNode(table, &a);
    insertHashNode(table, &b);

    NodeHashTable copy(table);
    EXPECT_EQ(copy.bits, 4);
    EXPECT_NE(copy.buckets, table.buckets);
    HashCursor cursor(copy);
    EXPECT_EQ(findHashNode(cursor, 2, 3), &b);

    NodeHashTable assigned;
    assigned = table;
    EXPECT_EQ(countHashNodes(assigned), 2u);
    Node** buckets = assigned.buckets;
    const NodeHashTable& same = assigned; // assignment to itself
    assigned = same;
    EXPECT_EQ(assigned.buckets, buckets);
    EXPECT_EQ(countHashNodes(assigned), 2u);
}

TEST(NodeHashTable, FreedBucketsHoldNothingUntilResized) {
    NodeHashTable table;
    resizeNodeHashTable(table, 2);
    Node a = cellNode(1, 1);
    insertHashNode(table, &a);
    freeHashBuckets(table);
    EXPECT_EQ(table.buckets, nullptr);
    EXPECT_FALSE(insertHashNode(table, &a));
    HashCursor cursor(table);
    EXPECT_EQ(findHashNode(cursor, 1, 1), nullptr);
    EXPECT_EQ(firstHashNode(cursor), nullptr);
    EXPECT_EQ(countHashNodes(table), 0u);
    NodeFactory pool;
    releaseHashNodes(table, pool);
    NodeHashTable copy(table);
    EXPECT_EQ(copy.buckets, nullptr);
    EXPECT_EQ(resizeNodeHashTable(table, 2), 2);
    EXPECT_TRUE(insertHashNode(table, &a));
}

// ---- Fixed ring buffer -----------------------------------------------------------------------

TEST(FixedDeque, PushesFillTheRingFromBothEnds) {
    Letters l;
    FixedDeque<Node*> deque(4);
    EXPECT_TRUE(dequeIsEmpty(deque));
    EXPECT_EQ(dequeBack(deque), nullptr);
    for (char c : std::string("abc"))
        ASSERT_TRUE(dequePushBack(deque, l[c]));
    ASSERT_TRUE(dequePushFront(deque, l['d']));
    EXPECT_EQ(contents(deque), "dabc");
    EXPECT_EQ(deque.head, 3u);
    EXPECT_EQ(deque.end, 3u);
    EXPECT_TRUE(dequeIsFull(deque));
    EXPECT_EQ(dequeSize(deque), 4u);
    EXPECT_EQ(dequeBack(deque), l['c']);
    EXPECT_FALSE(dequePushBack(deque, l['e']));
    EXPECT_FALSE(dequePushFront(deque, l['e']));
    EXPECT_FALSE(dequeInsertAt(deque, 2, l['e']));
    EXPECT_EQ(contents(deque), "dabc");
}

TEST(FixedDeque, PopsEmptyTheRingAndWrapAround) {
    Letters l;
    FixedDeque<Node*> deque(3);
    EXPECT_FALSE(dequePopBack(deque));
    EXPECT_FALSE(dequePopFront(deque));
    for (char c : std::string("abc"))
        dequePushBack(deque, l[c]);
    EXPECT_TRUE(dequePopFront(deque));
    EXPECT_TRUE(dequePushBack(deque, l['d'])); // end wraps to index 0 then 1
    EXPECT_EQ(contents(deque), "bcd");
    EXPECT_TRUE(dequePopBack(deque));
    EXPECT_TRUE(dequePopBack(deque));
    EXPECT_TRUE(dequePopBack(deque));
    EXPECT_TRUE(dequeIsEmpty(deque));
    EXPECT_EQ(dequeSize(deque), 0u);
    EXPECT_FALSE(dequePopBack(deque));
    dequePushFront(deque, l['e']);
    clearFixedDeque(deque);
    EXPECT_TRUE(dequeIsEmpty(deque));
    EXPECT_EQ(deque.head, 0u);
    EXPECT_EQ(deque.end, 0u);
}

TEST(FixedDeque, EraseAtTheEndsPopsAndInsideRebuilds) {
    Letters l;
    auto dabc = [&](FixedDeque<Node*>& deque) {
        for (char c : std::string("abc"))
            dequePushBack(deque, l[c]);
        dequePushFront(deque, l['d']);
    };
    FixedDeque<Node*> deque(4);
    dabc(deque);
    ASSERT_TRUE(dequeEraseAt(deque, 3));
    EXPECT_EQ(contents(deque), "dab");
    ASSERT_TRUE(dequeEraseAt(deque, 0));
    EXPECT_EQ(contents(deque), "ab");

    FixedDeque<Node*> middle(4);
    dabc(middle);
    ASSERT_TRUE(dequeEraseAt(middle, 1));
    EXPECT_EQ(contents(middle), "dbc");
    EXPECT_EQ(middle.head, 0u);
    EXPECT_EQ(middle.end, 3u);
    EXPECT_EQ(dequeBack(middle), l['c']);

    FixedDeque<Node*> empty(4);
    EXPECT_FALSE(dequeEraseAt(empty, 0));
    EXPECT_FALSE(dequeEraseAt(middle, 3));
    EXPECT_FALSE(dequeEraseAt(middle, 7)); // 7 would wrap onto the index of the back
    EXPECT_EQ(contents(middle), "dbc");
}

TEST(FixedDeque, InsertAtPlacesTheElementAtThatPosition) {
    Letters l;
    FixedDeque<Node*> deque(5);
    for (char c : std::string("abc"))
        dequePushBack(deque, l[c]);
    ASSERT_TRUE(dequeInsertAt(deque, 2, l['x']));
    EXPECT_EQ(contents(deque), "abxc");
    EXPECT_EQ(deque.head, 0u);
    EXPECT_EQ(deque.end, 4u);
    ASSERT_TRUE(dequeInsertAt(deque, 4, l['y'])); // at the size: the back
    ASSERT_TRUE(dequePopFront(deque));
    ASSERT_TRUE(dequeInsertAt(deque, 0, l['z'])); // at 0: the front
    EXPECT_EQ(contents(deque), "zbxcy");
    EXPECT_FALSE(dequeInsertAt(deque, 1, l['w'])); // full

    FixedDeque<Node*> two(4);
    dequePushBack(two, l['a']);
    dequePushBack(two, l['b']);
    EXPECT_FALSE(dequeInsertAt(two, 3, l['x']));
    EXPECT_FALSE(dequeInsertAt(two, 6, l['x'])); // 6 would wrap onto the index of the end
    EXPECT_EQ(contents(two), "ab");
}

TEST(FixedDeque, RebuildUnrollsAWrappedRing) {
    Letters l;
    FixedDeque<Node*> deque(5);
    for (char c : std::string("abc"))
        dequePushBack(deque, l[c]);
    dequePopFront(deque);
    dequePopFront(deque);
    for (char c : std::string("def"))
        dequePushBack(deque, l[c]);
    ASSERT_EQ(deque.head, 2u);
    ASSERT_EQ(deque.end, 1u);
    ASSERT_TRUE(dequeInsertAt(deque, 2, l['x']));
    EXPECT_EQ(contents(deque), "cdxef");
    EXPECT_EQ(deque.head, 0u);
    EXPECT_EQ(deque.end, 0u); // the size reached the capacity
    EXPECT_TRUE(dequeIsFull(deque));
    EXPECT_EQ(dequeBack(deque), l['f']);

    dequePopFront(deque);
    dequePopFront(deque);
    dequePushBack(deque, l['g']); // wrapped again: x e f g from head 2
    ASSERT_TRUE(dequeEraseAt(deque, 2));
    EXPECT_EQ(contents(deque), "xeg");
    EXPECT_EQ(deque.head, 0u);
    EXPECT_EQ(deque.end, 3u);
}

TEST(FixedDeque, WithoutStorageNothingIsStored) {
    Letters l;
    FixedDeque<Node*> deque;
    EXPECT_EQ(deque.capacity, 0u);
    EXPECT_EQ(deque.items, nullptr);
    EXPECT_FALSE(dequePushBack(deque, l['a']));
    EXPECT_FALSE(dequePushFront(deque, l['a']));
    EXPECT_FALSE(dequeInsertAt(deque, 0, l['a']));
    EXPECT_EQ(dequeSize(deque), 0u);
    EXPECT_EQ(dequeBack(deque), nullptr);

    ASSERT_TRUE(reserveFixedDeque(deque, 2));
    EXPECT_TRUE(dequePushBack(deque, l['a']));
    ASSERT_TRUE(reserveFixedDeque(deque, 3));
    EXPECT_TRUE(dequeIsEmpty(deque));
    EXPECT_EQ(deque.capacity, 3u);
}

// Random pushes, pops, inserts and erases (positions past the size included) against a
// standard deque, over a small ring that wraps constantly.
TEST(FixedDeque, MatchesAReferenceDequeUnderRandomOperations) {
    Node nodes[64]{};
    std::mt19937 rng(7);
    FixedDeque<Node*> deque(7);
    std::deque<Node*> model;
    for (int step = 0; step < 20000; ++step) {
        Node* node = &nodes[rng() % 64];
        const uint32_t size = static_cast<uint32_t>(model.size());
        const uint32_t pos = rng() % (size + 3);
        switch (rng() % 6) {
        case 0: {
            const bool ok = model.size() < 7;
            ASSERT_EQ(dequePushBack(deque, node), ok);
            if (ok) model.push_back(node);
            break;
        }
        case 1: {
            const bool ok = model.size() < 7;
            ASSERT_EQ(dequePushFront(deque, node), ok);
            if (ok) model.push_front(node);
            break;
        }
        case 2:
            ASSERT_EQ(dequePopBack(deque), !model.empty());
            if (!model.empty()) model.pop_back();
            break;
        case 3:
            ASSERT_EQ(dequePopFront(deque), !model.empty());
            if (!model.empty()) model.pop_front();
            break;
        case 4: {
            const bool ok = size < 7 && pos <= size;
            ASSERT_EQ(dequeInsertAt(deque, pos, node), ok) << step;
            if (ok) model.insert(model.begin() + pos, node);
            break;
        }
        default: {
            const bool ok = pos < size;
            ASSERT_EQ(dequeEraseAt(deque, pos), ok) << step;
            if (ok) model.erase(model.begin() + pos);
            break;
        }
        }
        ASSERT_EQ(dequeSize(deque), model.size());
        ASSERT_EQ(dequeIsEmpty(deque), model.empty());
        for (uint32_t i = 0; i < model.size(); ++i)
            ASSERT_EQ(dequeAt(deque, i), model[i]);
        if (!model.empty()) {
            ASSERT_EQ(dequeBack(deque), model.back());
        }
    }
}

// ---- Open list -------------------------------------------------------------------------------

namespace {

Node keyedNode(float f, int32_t x = 0) {
    Node n{};
    n.f = f;
    n.x = x;
    return n;
}

std::vector<Node*> popAll(OpenHeap& heap) {
    std::vector<Node*> order;
    while (Node* n = popOpenNode(heap))
        order.push_back(n);
    return order;
}

} // namespace

TEST(OpenHeap, SmallestFLeavesFirstAndEqualFInTheOrderTheyWentIn) {
    struct Case {
        const char* name;
        std::vector<float> pushed;
        std::vector<int> order; // indices into pushed
    } cases[] = {
        {"ascending", {1, 2, 3}, {0, 1, 2}},
        {"descending", {3, 2, 1}, {2, 1, 0}},
        {"all equal", {2, 2, 2, 2, 2}, {0, 1, 2, 3, 4}},
        {"ties among others", {5, 3, 3, 1, 3, 5}, {3, 1, 2, 4, 0, 5}},
        {"negative and zero", {0, -1, 0, -1}, {1, 3, 0, 2}},
        {"infinity last", {INFINITY, 1, INFINITY, 2}, {1, 3, 0, 2}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        std::vector<Node> nodes;
        for (float f : c.pushed)
            nodes.push_back(keyedNode(f));
        OpenHeap heap;
        ASSERT_TRUE(reserveOpenHeap(heap, 8, 8));
        for (uint32_t i = 0; i < nodes.size(); ++i)
            ASSERT_TRUE(pushOpenNode(heap, &nodes[i], i));
        std::vector<Node*> expected;
        for (int i : c.order)
            expected.push_back(&nodes[i]);
        EXPECT_EQ(popAll(heap), expected);
        EXPECT_TRUE(openHeapIsEmpty(heap));
    }
}

// A NaN f cannot be ordered against anything: it is keyed as +infinity, so such nodes leave
// after every finite one, first in first out among themselves, and the heap stays ordered.
TEST(OpenHeap, NaNKeysLeaveAfterAllOthersInTheOrderTheyWentIn) {
    const float nan = std::nanf("");
    std::vector<Node> nodes = {keyedNode(nan),  keyedNode(3), keyedNode(nan),     keyedNode(1),
                               keyedNode(-nan), keyedNode(2), keyedNode(INFINITY)};
    OpenHeap heap;
    ASSERT_TRUE(reserveOpenHeap(heap, 8, 8));
    for (uint32_t i = 0; i < nodes.size(); ++i)
        ASSERT_TRUE(pushOpenNode(heap, &nodes[i], i));
    const std::vector<Node*> expected = {&nodes[3], &nodes[5], &nodes[1], &nodes[0],
                                         &nodes[2], &nodes[4], &nodes[6]};
    EXPECT_EQ(popAll(heap), expected);
}

TEST(OpenHeap, SlotsFindOpenCellsAndRefuseWhatCannotGoIn) {
    Node a = keyedNode(2), b = keyedNode(1), c = keyedNode(3);
    OpenHeap heap;
    EXPECT_TRUE(openHeapIsFull(heap)); // never reserved: takes nothing
    EXPECT_FALSE(pushOpenNode(heap, &a, 0));
    EXPECT_EQ(findOpenNode(heap, 0), nullptr);
    EXPECT_EQ(popOpenNode(heap), nullptr);

    ASSERT_TRUE(reserveOpenHeap(heap, 2, 10));
    EXPECT_FALSE(pushOpenNode(heap, &a, 10)); // outside the cells
    ASSERT_TRUE(pushOpenNode(heap, &a, 4));
    EXPECT_FALSE(pushOpenNode(heap, &c, 4)); // the cell is open already
    ASSERT_TRUE(pushOpenNode(heap, &b, 9));
    EXPECT_TRUE(openHeapIsFull(heap));
    EXPECT_FALSE(pushOpenNode(heap, &c, 5));
    EXPECT_EQ(findOpenNode(heap, 4), &a);
    EXPECT_EQ(findOpenNode(heap, 9), &b);
    EXPECT_EQ(findOpenNode(heap, 5), nullptr);
    EXPECT_EQ(findOpenNode(heap, 11), nullptr);
    EXPECT_EQ(topOpenNode(heap), &b);

    EXPECT_EQ(popOpenNode(heap), &b);
    EXPECT_EQ(findOpenNode(heap, 9), nullptr); // left the list: its slot is free again
    ASSERT_TRUE(pushOpenNode(heap, &c, 9));
    reinsertOpenNode(heap, 5); // not open: nothing happens
    EXPECT_EQ(openHeapSize(heap), 2u);

    clearOpenHeap(heap);
    EXPECT_TRUE(openHeapIsEmpty(heap));
    EXPECT_EQ(heap.nextOrder, 0u);
    for (uint32_t cell = 0; cell < 10; ++cell)
        EXPECT_EQ(findOpenNode(heap, cell), nullptr) << cell;
    ASSERT_TRUE(reserveOpenHeap(heap, 0, 0)); // capacity 0: a list that takes nothing
    EXPECT_FALSE(pushOpenNode(heap, &a, 0));
}

// Re-keying an open node puts it where taking it out and putting it in again would: a lower
// f moves it forward, an equal f behind every other node of that f.
TEST(OpenHeap, ReinsertCountsAsANewInsertion) {
    std::vector<Node> nodes = {keyedNode(4), keyedNode(2), keyedNode(3), keyedNode(2),
                               keyedNode(5)};
    OpenHeap heap;
    ASSERT_TRUE(reserveOpenHeap(heap, 8, 8));
    for (uint32_t i = 0; i < nodes.size(); ++i)
        ASSERT_TRUE(pushOpenNode(heap, &nodes[i], i));
    reinsertOpenNode(heap, 1); // f 2 again: now behind node 3
    nodes[4].f = 2;
    reinsertOpenNode(heap, 4); // 5 down to 2: behind both
    nodes[0].f = 1;
    reinsertOpenNode(heap, 0); // 4 down to 1: first
    const std::vector<Node*> expected = {&nodes[0], &nodes[3], &nodes[1], &nodes[4], &nodes[2]};
    EXPECT_EQ(popAll(heap), expected);
}

// Random pushes, pops and re-keyings with few distinct f values (so ties abound) against a
// list kept in descending f by bisection, as the sorted-list search keeps its open list:
// every pop gives the same node, and every cell's slot says whether it is open.
TEST(OpenHeap, ReleasesNodesInTheOrderOfASortedListUnderRandomOperations) {
    constexpr uint32_t CELLS = 40;
    constexpr uint32_t CAPACITY = 16;
    Node nodes[CELLS]{};
    std::mt19937 rng(11);
    OpenHeap heap;
    ASSERT_TRUE(reserveOpenHeap(heap, CAPACITY, CELLS));
    FixedDeque<Node*> model(CAPACITY);
    auto modelPosition = [&model](const Node* node) {
        for (uint32_t i = 0; i < dequeSize(model); ++i) {
            if (dequeAt(model, i) == node) return static_cast<int64_t>(i);
        }
        return int64_t{-1};
    };
    for (int step = 0; step < 20000; ++step) {
        const uint32_t cell = rng() % CELLS;
        Node* node = &nodes[cell];
        const int64_t position = modelPosition(node);
        switch (rng() % 3) {
        case 0: // in, or a new f for a node that is in
            if (position < 0) {
                node->f = static_cast<float>(rng() % 4);
                const bool room = dequeSize(model) < CAPACITY;
                ASSERT_EQ(pushOpenNode(heap, node, cell), room) << step;
                if (room) {
                    ASSERT_TRUE(insertOpenInOrder(model, node));
                }
            } else {
                ASSERT_TRUE(dequeEraseAt(model, static_cast<uint32_t>(position)));
                node->f = static_cast<float>(rng() % 4);
                ASSERT_TRUE(insertOpenInOrder(model, node));
                reinsertOpenNode(heap, cell);
            }
            break;
        case 1:
            if (position >= 0 && node->f > 0) { // lowered, as a cheaper path lowers it
                ASSERT_TRUE(dequeEraseAt(model, static_cast<uint32_t>(position)));
                node->f -= 1;
                ASSERT_TRUE(insertOpenInOrder(model, node));
                reinsertOpenNode(heap, cell);
            }
            break;
        default: {
            Node* expected = dequeBack(model);
            if (expected != nullptr) dequePopBack(model);
            ASSERT_EQ(popOpenNode(heap), expected) << step;
            break;
        }
        }
        ASSERT_EQ(openHeapSize(heap), dequeSize(model));
        ASSERT_EQ(topOpenNode(heap), dequeBack(model));
        for (uint32_t c = 0; c < CELLS; ++c)
            ASSERT_EQ(findOpenNode(heap, c) != nullptr, modelPosition(&nodes[c]) >= 0) << step;
    }
}
