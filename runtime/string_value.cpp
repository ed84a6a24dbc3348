// StringValue operations: the 16-byte growth rule (doubling for appends), the outside-write
// protocol, construction, assignment, appending, concatenation, equality and destruction.
#include "runtime/string_value.h"

#include <cstring>
#include <new>
#include <utility>

namespace tdl {

// Const storage lands in a read-only section, so a stray write through buf faults.
const char sharedEmptyBuffer[1] = {0};

namespace {

char* emptyBuffer() {
    return const_cast<char*>(sharedEmptyBuffer);
}

bool ownsBuffer(const char* buf) {
    return buf != nullptr && buf != sharedEmptyBuffer;
}

void releaseBuffer(char* buf) {
    if (ownsBuffer(buf)) delete[] buf;
}

// Length of a C string, lstrlenA style: null counts as empty.
size_t measure(const char* text) {
    return text ? std::strlen(text) : 0;
}

// The longest text a value can hold: length is a non-negative int32. Keeping n at or below
// it also keeps n + 1 and the grown capacity inside 32 bits.
constexpr uint64_t MAX_TEXT_LENGTH = INT32_MAX;

// Length of a text of `length` + `added` bytes, or std::bad_alloc when no value can hold it.
uint32_t checkedTotal(uint64_t length, uint64_t added) {
    const uint64_t total = length + added;
    if (total > MAX_TEXT_LENGTH) throw std::bad_alloc();
    return static_cast<uint32_t>(total);
}

// The growth rule: the largest multiple of 16 not above n + 1, plus 16.
uint32_t grownCapacity(uint32_t n) {
    return ((n + 1) & ~uint32_t{15}) + 16;
}

bool fits(const StringValue& value, uint32_t n) {
    return value.capacity >= n + 1;
}

// Allocates a buffer by the growth rule for n text bytes and sets `capacity` to its size.
char* allocateGrown(uint32_t n, uint32_t& capacity) {
    capacity = grownCapacity(n);
    return new char[capacity];
}

// Installs a new buffer and releases the old one last, after every read of it is done.
void replaceBuffer(StringValue& value, char* buf, uint32_t capacity, int32_t length) {
    char* old = value.buf;
    value.buf = buf;
    value.capacity = capacity;
    value.length = length;
    releaseBuffer(old);
}

// Capacity of the buffer an append that has run out of room moves to: the growth rule's
// capacity for the new text, or twice the old capacity (rounded up to the 16-byte step) when
// that is larger, so that a text built piece by piece moves each byte a bounded number of
// times in all instead of once per 16 bytes of growth.
uint32_t appendCapacity(const StringValue& value, uint32_t total) {
    const uint32_t rule = grownCapacity(total);
    const uint64_t doubled = (static_cast<uint64_t>(value.capacity) * 2 + 15) & ~uint64_t{15};
    const uint64_t largest = grownCapacity(static_cast<uint32_t>(MAX_TEXT_LENGTH));
    return doubled > rule ? static_cast<uint32_t>(doubled < largest ? doubled : largest) : rule;
}

// Makes room for `total` text bytes for an append, keeping the text (see appendCapacity).
void reserveForAppend(StringValue& value, uint32_t total) {
    if (fits(value, total)) return;
    const uint32_t capacity = appendCapacity(value, total);
    char* buf = new char[capacity];
    const uint32_t length = static_cast<uint32_t>(value.length);
    if (length > 0) std::memcpy(buf, value.buf, length);
    buf[length] = 0;
    replaceBuffer(value, buf, capacity, value.length);
}

// Builds fresh fields for `n` bytes at `bytes` (read before anything is released), then
// replaces whatever `value` held.
void constructFrom(StringValue& value, const char* bytes, uint32_t n) {
    if (n == 0) {
        replaceBuffer(value, emptyBuffer(), 0, 0);
        return;
    }
    uint32_t capacity = 0;
    char* buf = allocateGrown(n, capacity);
    std::memcpy(buf, bytes, n);
    buf[n] = 0;
    replaceBuffer(value, buf, capacity, static_cast<int32_t>(n));
}

} // namespace

// ---- Growth and direct writing ----

void stringReserve(StringValue& value, uint32_t n, bool keep) {
    if (n == 0) return;
    if (n > MAX_TEXT_LENGTH) throw std::bad_alloc();
    if (fits(value, n)) return;
    uint32_t capacity = 0;
    char* buf = allocateGrown(n, capacity);
    if (keep && value.length > 0) {
        std::memcpy(buf, value.buf, static_cast<uint32_t>(value.length));
        buf[value.length] = 0;
    } else {
        std::memset(buf, 0, 4); // every grown capacity is at least 16
    }
    replaceBuffer(value, buf, capacity, value.length);
}

char* stringReserveBuffer(StringValue& value, int32_t n) {
    if (n < 0) throw std::bad_alloc();
    stringReserve(value, static_cast<uint32_t>(n), true);
    return value.buf;
}

void stringRecomputeLength(StringValue& value) {
    if (value.capacity == 0) {
        value.length = 0;
        return;
    }
    const void* zero = std::memchr(value.buf, 0, value.capacity);
    if (zero) {
        value.length = static_cast<int32_t>(static_cast<const char*>(zero) - value.buf);
    } else {
        value.buf[value.capacity - 1] = 0;
        value.length = static_cast<int32_t>(value.capacity - 1);
    }
}

// ---- Construction ----

void stringInitEmpty(StringValue& value) {
    replaceBuffer(value, emptyBuffer(), 0, 0);
}

void stringFromCString(StringValue& value, const char* text) {
    constructFrom(value, text, checkedTotal(0, measure(text)));
}

void stringCopy(StringValue& value, const StringValue& source) {
    constructFrom(value, source.buf, static_cast<uint32_t>(source.length));
}

StringValue::StringValue(const char* text) : StringValue() {
    stringFromCString(*this, text);
}

StringValue::StringValue(const StringValue& other) : StringValue() {
    stringCopy(*this, other);
}

StringValue& StringValue::operator=(const StringValue& other) {
    return stringAssign(*this, other);
}

StringValue& StringValue::operator=(StringValue&& other) noexcept {
    if (this != &other) {
        replaceBuffer(*this, other.buf, other.capacity, other.length);
        other.buf = emptyBuffer();
        other.capacity = 0;
        other.length = 0;
    }
    return *this;
}

StringValue& StringValue::operator=(const char* text) {
    return stringAssignCString(*this, text);
}

// ---- Assignment ----

StringValue& stringAssign(StringValue& target, const StringValue& source) {
    if (target.buf == source.buf) return target;
    if (source.length == 0) {
        if (ownsBuffer(target.buf)) target.buf[0] = 0;
        target.length = 0;
        return target;
    }
    const uint32_t n = static_cast<uint32_t>(source.length);
    stringReserve(target, n, false);
    std::memcpy(target.buf, source.buf, n + 1);
    target.length = source.length;
    return target;
}

StringValue& stringAssignCString(StringValue& target, const char* text) {
    StringValue fresh;
    stringFromCString(fresh, text);
    std::swap(target.buf, fresh.buf);
    std::swap(target.capacity, fresh.capacity);
    std::swap(target.length, fresh.length);
    return target; // fresh, now holding the old buffer, is destroyed here
}

StringValue& stringAssignCStringExact(StringValue& target, const char* text) {
    const uint32_t n = checkedTotal(0, measure(text));
    if (n == 0) {
        replaceBuffer(target, emptyBuffer(), 0, 0);
        return target;
    }
    char* buf = new char[n + 1];
    copyBytes(buf, text, n);
    buf[n] = 0;
    replaceBuffer(target, buf, n + 1, static_cast<int32_t>(n));
    return target;
}

// ---- Appending ----

StringValue& stringAppend(StringValue& target, const StringValue& source) {
    if (source.length == 0) return target;
    const uint32_t added = static_cast<uint32_t>(source.length);
    const uint32_t total = checkedTotal(static_cast<uint32_t>(target.length), added);
    reserveForAppend(target, total);
    // Read the source after the reserve: appended to itself, it now lives in the new buffer.
    std::memcpy(target.buf + target.length, source.buf, added);
    target.length = static_cast<int32_t>(total);
    target.buf[total] = 0;
    return target;
}

StringValue& stringAppendCStringGrowing(StringValue& target, const char* text, size_t measured) {
    if (measured == 0) return target;
    const uint32_t n = static_cast<uint32_t>(measured);
    const uint32_t length = static_cast<uint32_t>(target.length);
    const uint32_t total = checkedTotal(length, measured);
    if (fits(target, total)) {
        // The text may lie in the target's own buffer (even past its terminator): memmove.
        std::memmove(target.buf + length, text, n);
        target.buf[total] = 0;
        target.length = static_cast<int32_t>(total);
        return target;
    }
    // Growing: fill the new buffer from the old text and the source, then release the old
    // buffer, so a source inside it is still readable while it is copied.
    const uint32_t capacity = appendCapacity(target, total);
    char* buf = new char[capacity];
    std::memcpy(buf, target.buf, length);
    std::memcpy(buf + length, text, n);
    buf[total] = 0;
    replaceBuffer(target, buf, capacity, static_cast<int32_t>(total));
    return target;
}

StringValue& stringAppendCharGrowing(StringValue& target, char c) {
    const uint32_t total = checkedTotal(static_cast<uint32_t>(target.length), 1);
    reserveForAppend(target, total);
    target.buf[total - 1] = c;
    target.buf[total] = 0;
    target.length = static_cast<int32_t>(total);
    return target;
}

// ---- Concatenation of two texts ----

StringValue stringConcat(const StringValue& left, const StringValue& right) {
    StringValue result;
    stringCopy(result, left);
    stringAppend(result, right);
    return result;
}

StringValue stringPlusCString(const StringValue& left, const char* right) {
    StringValue result;
    stringCopy(result, left);
    stringAppendCString(result, right);
    return result;
}

StringValue cStringPlusString(const char* left, const StringValue& right) {
    StringValue result;
    stringFromCString(result, left);
    stringAppend(result, right);
    return result;
}

StringValue cStringPlusCString(const char* left, const char* right) {
    StringValue result;
    stringFromCString(result, left);
    stringAppendCString(result, right);
    return result;
}

// ---- Equality ----

int32_t stringEquals(const StringValue& a, const StringValue& b) {
    if (a.length != b.length) return 0;
    return std::memcmp(a.buf, b.buf, static_cast<uint32_t>(a.length)) == 0 ? 1 : 0;
}

int32_t stringEqualsCString(const StringValue& a, const char* b) {
    const size_t n = measure(b);
    if (n != static_cast<uint32_t>(a.length)) return 0;
    return n == 0 || std::memcmp(a.buf, b, n) == 0 ? 1 : 0;
}

// ---- Other operations ----

void stringStripTrailingControls(StringValue& value) {
    while (value.length > 0 && static_cast<unsigned char>(value.buf[value.length - 1]) <= 31) {
        value.length -= 1;
        value.buf[value.length] = 0;
    }
}

void stringDestroy(StringValue& value) {
    replaceBuffer(value, emptyBuffer(), 0, 0);
}

int32_t cStringLength(const char* const* text) {
    return static_cast<int32_t>(measure(*text));
}

void* copyBytes(void* destination, const void* source, uint32_t n) {
    if (n != 0) std::memcpy(destination, source, n);
    return destination;
}

} // namespace tdl
