// GrowArray: the engine's growable array of any element. Its reserve rule is shared by the
// text vertices, the polygon batch, the input queues, the INI document and the DLL table:
// a block is kept while its capacity exceeds the request; otherwise the new capacity is the
// minimum capacity when that covers the request, else step * (n / step + 1).
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/memory.h"

namespace tdl {

// Capacity the reserve rule gives for a request of n elements when the block must grow.
inline uint32_t growArrayCapacityFor(uint32_t n, uint32_t step, uint32_t minimum) {
    if (minimum >= n) return minimum;
    if (step == 0) step = 1;
    const uint64_t grown = static_cast<uint64_t>(step) * (n / step + 1);
    return grown > UINT32_MAX ? 0 : static_cast<uint32_t>(grown);
}

template <typename T> struct GrowArray {
    T* data = nullptr;     // block of `capacity` elements, null when none
    uint32_t count = 0;    // elements in use
    uint32_t capacity = 0; // elements the block holds
    uint32_t growthStep = 128;
    uint32_t minimumCapacity = 512;

    GrowArray() = default;
    constexpr GrowArray(uint32_t step, uint32_t minimum)
        : growthStep(step), minimumCapacity(minimum) {}
    GrowArray(const GrowArray&) = delete;
    GrowArray& operator=(const GrowArray&) = delete;
    ~GrowArray() { release(); }

    // Makes room for n elements by the reserve rule, moving the old elements into the new
    // block. Returns false (and leaves the array unchanged) when memory or size runs out.
    bool reserve(uint32_t n) {
        if (capacity > n) return true;
        const uint32_t newCapacity = growArrayCapacityFor(n, growthStep, minimumCapacity);
        if (newCapacity == 0 || newCapacity < n) return false;
        return moveToBlockOf(newCapacity);
    }

    // reserve, asking for at least twice the capacity whenever the block must grow, so that
    // n appends one by one move each element a bounded number of times in all (the rule's
    // fixed steps alone make a long run of appends quadratic).
    bool reserveDoubling(uint32_t n) {
        if (capacity > n) return true;
        const uint64_t doubled = static_cast<uint64_t>(capacity) * 2;
        return reserve(doubled > n && doubled < UINT32_MAX ? static_cast<uint32_t>(doubled) : n);
    }

    // Makes the block hold exactly n elements when it holds fewer (no rule, no spare room).
    bool reserveExactly(uint32_t n) { return capacity >= n || moveToBlockOf(n); }

    // Appends one element, growing by the rule; false when growing fails.
    bool push(const T& value) {
        if (count >= capacity && !reserve(count + 1)) return false;
        data[count++] = value;
        return true;
    }

    T& operator[](uint32_t i) { return data[i]; }
    const T& operator[](uint32_t i) const { return data[i]; }

    // Frees the block; count and capacity become 0, the growth parameters stay.
    void release() {
        if (data) {
            for (uint32_t i = 0; i < capacity; ++i)
                data[i].~T();
            ::operator delete(data);
        }
        data = nullptr;
        count = 0;
        capacity = 0;
    }

  private:
    // Moves the elements into a new block of newCapacity (at least count) elements.
    bool moveToBlockOf(uint32_t newCapacity) {
        if (static_cast<uint64_t>(newCapacity) * sizeof(T) > SIZE_MAX / 2) return false;
        T* block = static_cast<T*>(::operator new(sizeof(T) * newCapacity, std::nothrow));
        if (!block) return false;
        prepareLargeBlock(block, sizeof(T) * newCapacity); // written whole just below
        for (uint32_t i = 0; i < count; ++i)
            new (&block[i]) T(std::move(data[i]));
        // Slots past count are value-initialised, so a block always holds live elements.
        for (uint32_t i = count; i < newCapacity; ++i)
            new (&block[i]) T();
        for (uint32_t i = 0; i < capacity; ++i)
            data[i].~T();
        ::operator delete(data);
        data = block;
        capacity = newCapacity;
        return true;
    }
};

} // namespace tdl
