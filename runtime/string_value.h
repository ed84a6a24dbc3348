// StringValue: the engine's one text type, a plain owning byte buffer with a cached length.
// Holds its growth rule, the outside-write protocol, construction, assignment, appending,
// concatenation of two texts, equality, trailing-control stripping and destruction.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>

namespace tdl {

// The one process-wide empty buffer: a single zero byte in read-only storage. Every value
// without a buffer of its own points here with capacity 0; a write through it faults.
extern const char sharedEmptyBuffer[1];

struct StringValue;
void stringDestroy(StringValue& value);

// Text of 8-bit bytes, always followed by a zero byte. Invariants kept by every operation:
//  - capacity == 0 exactly when buf is sharedEmptyBuffer (which is never written or freed);
//  - buf[length] == 0, and length < capacity when capacity > 0;
//  - each value owns its buffer alone (copies copy the bytes);
//  - buffers come from new[] and go back through delete[];
//  - a reserve never shrinks; only stringDestroy and the buffer-swapping assignments
//    (stringAssignCString, stringAssignCStringExact of empty text) go back to the shared buffer.
// The text may hold zero bytes before length; operations that work from length carry them,
// operations that measure a C string stop at the first one.
// Zero-filled storage (buf null) is accepted by stringDestroy and stringReserve as empty.
struct StringValue {
    char* buf;         // the text and its terminator; never null once constructed
    uint32_t capacity; // bytes owned at buf, terminator included; 0 only on sharedEmptyBuffer
    int32_t length;    // text bytes before the terminator, never negative

    constexpr StringValue() noexcept
        : buf(const_cast<char*>(sharedEmptyBuffer)), capacity(0), length(0) {}
    StringValue(const char* text);         // stringFromCString; null is the empty text
    StringValue(const StringValue& other); // stringCopy
    StringValue(StringValue&& other) noexcept
        : buf(other.buf), capacity(other.capacity), length(other.length) {
        other.buf = const_cast<char*>(sharedEmptyBuffer);
        other.capacity = 0;
        other.length = 0;
    }
    // stringDestroy; a value without a buffer of its own (the common case of the elements
    // of a string array) has nothing to release, which is tested here without a call.
    ~StringValue() {
        if (buf != sharedEmptyBuffer && buf != nullptr) stringDestroy(*this);
    }
    StringValue& operator=(const StringValue& other);     // stringAssign
    StringValue& operator=(StringValue&& other) noexcept; // takes other's buffer, other empty
    StringValue& operator=(const char* text);             // stringAssignCString
};

// Growth and direct writing.

// Makes room for n text bytes plus the terminator. Nothing changes when n == 0 or
// capacity >= n + 1; otherwise the capacity becomes ((n + 1) & ~15) + 16 and a new buffer is
// allocated. With keep the old text and its terminator are carried over; without, the new
// buffer reads as empty and length is left for the caller to set. A request whose text
// could not be held (n above INT32_MAX, so n + 1 or the capacity could wrap) throws
// std::bad_alloc like any failed allocation.
void stringReserve(StringValue& value, uint32_t n, bool keep);

// Outside-write protocol, step 1: stringReserve(value, n, keep) and returns buf, which the
// writer may fill with a zero-terminated text of at most capacity bytes. With n == 0 nothing
// is reserved and the result may be sharedEmptyBuffer, which must not be written. A negative
// n is a request no text can satisfy and throws std::bad_alloc.
char* stringReserveBuffer(StringValue& value, int32_t n);

// Outside-write protocol, step 2: length = bytes before the first zero byte, counting no
// further than capacity; when no terminator lies inside the buffer, its last byte becomes
// the terminator and length = capacity - 1.
void stringRecomputeLength(StringValue& value);

// Construction. Each builds the value from the empty state; a value that already held a
// buffer gets its new text first and has the old buffer released afterwards, so a source
// inside the old text is safe. The fields of raw storage must be zero-filled or constructed.

void stringInitEmpty(StringValue& value);
// Measures the C string (null is empty); empty text allocates nothing, otherwise the value
// reserves exactly the text's length.
void stringFromCString(StringValue& value, const char* text);
// Copies source's length bytes, zero bytes included; an empty source allocates nothing.
void stringCopy(StringValue& value, const StringValue& source);

// Assignment; each returns the target.

// Same buffer: nothing. Empty source: the target keeps its buffer and becomes "". Otherwise
// the target reserves the source length (keeping its buffer while it is large enough) and
// takes the text and terminator.
StringValue& stringAssign(StringValue& target, const StringValue& source);
// Builds a new value from the C string, swaps it into the target and destroys the old
// buffer, so the target never reuses its buffer and a pointer into it is read first.
StringValue& stringAssignCString(StringValue& target, const char* text);
// Capacity exactly n + 1 for n bytes (the growth rule does not apply); empty text returns
// the target to sharedEmptyBuffer. The text is copied before the old buffer is released.
StringValue& stringAssignCStringExact(StringValue& target, const char* text);

// Appending in place; each returns the target and keeps its text. While the resulting text
// fits, the buffer stays. When it does not, the buffer grows to the growth rule's capacity
// for the resulting length or to twice the old capacity (in the 16-byte step), whichever is
// larger, so building a text by n appends costs time in proportion to n, not n squared.
// Values made by construction, copy or assignment keep the rule's capacity exactly. Empty
// operands change nothing and allocate nothing.

// Appends source's length bytes, zero bytes included; a value appended to itself doubles.
StringValue& stringAppend(StringValue& target, const StringValue& source);
// Appends the C string's bytes up to its first zero byte (null appends nothing). A C string
// inside the target's own buffer is read before the old buffer is released. The append that
// fits is done here, where the caller can inline it (a literal's length is then known);
// stringAppendCStringGrowing takes the rest, the text measured as n bytes.
StringValue& stringAppendCStringGrowing(StringValue& target, const char* text, size_t n);
inline StringValue& stringAppendCString(StringValue& target, const char* text) {
    const size_t n = text ? std::strlen(text) : 0;
    if (n == 0) return target;
    const uint32_t length = static_cast<uint32_t>(target.length);
    // No room, or a text longer than a value can hold (which the growing path refuses).
    const uint64_t total = static_cast<uint64_t>(length) + n;
    if (total >= target.capacity || total > INT32_MAX)
        return stringAppendCStringGrowing(target, text, n);
    // The text may lie in the target's own buffer (even past its terminator): memmove.
    std::memmove(target.buf + length, text, n);
    target.buf[length + n] = 0;
    target.length = static_cast<int32_t>(length + n);
    return target;
}
// Appends one byte; a zero byte is stored and counted like any other. As above, the append
// that fits is done here and stringAppendCharGrowing takes the rest.
StringValue& stringAppendCharGrowing(StringValue& target, char c);
inline StringValue& stringAppendChar(StringValue& target, char c) {
    const uint32_t length = static_cast<uint32_t>(target.length);
    if (length + 1 >= target.capacity || length + 1 > INT32_MAX)
        return stringAppendCharGrowing(target, c);
    target.buf[length] = c;
    target.buf[length + 1] = 0;
    target.length = static_cast<int32_t>(length + 1);
    return target;
}

// Concatenation of two texts into a new value; the operands are not changed.
StringValue stringConcat(const StringValue& left, const StringValue& right);
StringValue stringPlusCString(const StringValue& left, const char* right);
StringValue cStringPlusString(const char* left, const StringValue& right);
StringValue cStringPlusCString(const char* left, const char* right);

// Equality by length and bytes: 1 equal, 0 not. A null C string equals the empty text; a
// value with a zero byte inside its text never equals a C string.
int32_t stringEquals(const StringValue& a, const StringValue& b);
int32_t stringEqualsCString(const StringValue& a, const char* b);

// Removes trailing bytes 0x00..0x1F (each overwritten with 0); buffer and capacity stay.
void stringStripTrailingControls(StringValue& value);

// Releases the buffer (unless it is sharedEmptyBuffer or null) and leaves the value empty
// and usable; destroying twice is harmless.
void stringDestroy(StringValue& value);

// Measured length of the C string *text points at; a null C string gives 0.
int32_t cStringLength(const char* const* text);

// Copies n bytes between non-overlapping areas; returns the destination.
void* copyBytes(void* destination, const void* source, uint32_t n);

} // namespace tdl
