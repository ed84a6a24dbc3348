// Memory-file names and the registry of live blocks handed out under them.
#include "runtime/memory_files.h"

#include <cstdio>
#include <cstring>
#include <mutex>
#include <unordered_map>

namespace tdl {

namespace {

// A function-local static, built on first use, that guards every registry access.
std::mutex& registryMutex() {
    static std::mutex mutex;
    return mutex;
}

// Block start -> registered byte size. Built on first use and never destroyed, so blocks
// released by static destructors at exit still find it.
std::unordered_map<uintptr_t, uint64_t>& registry() {
    static auto* blocks = new std::unordered_map<uintptr_t, uint64_t>();
    return *blocks;
}

// -1 makes parseHexField reject any byte that is not a hexadecimal digit.
int hexDigitValue(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

// Blanks, then 1 to maxDigits hexadecimal digits filling text[begin, end).
bool parseHexField(const char* text, size_t begin, size_t end, int maxDigits, uint64_t& value) {
    size_t i = begin;
    while (i < end && text[i] == ' ')
        ++i;
    // An all-blank field, or more digits than maxDigits (17 for a 16-digit address), is refused.
    if (i == end || static_cast<int>(end - i) > maxDigits) return false;
    value = 0;
    for (; i < end; ++i) {
        int digit = hexDigitValue(text[i]);
        // The loop runs to end, so a trailing blank or any other byte refuses the name.
        if (digit < 0) return false;
        value = value * 16 + static_cast<uint64_t>(digit);
    }
    return true;
}

} // namespace

bool isMemoryFileName(const char* name) {
    // strncmp stops at a shorter name's terminator, so "mem:/" does not match.
    return name != nullptr && std::strncmp(name, MEMORY_FILE_PREFIX, 6) == 0;
}

bool makeMemoryFileName(char* destination, size_t destinationSize, const void* block,
                        uint64_t size) {
    // Both checks come before snprintf, so nothing is written on failure.
    if (size > MEMORY_FILE_MAX_SIZE || destinationSize < MEMORY_FILE_NAME_CAPACITY) return false;
    // %8x pads to at least 8; a 16-digit address gives 31 characters plus the terminator, within
    // the capacity.
    std::snprintf(destination, destinationSize, "mem://%8x.%8jx", static_cast<unsigned>(size),
                  static_cast<uintmax_t>(reinterpret_cast<uintptr_t>(block)));
    return true;
}

bool parseMemoryFileName(const char* name, uintptr_t& address, uint64_t& size) {
    if (!isMemoryFileName(name)) return false;
    size_t length = std::strlen(name);
    // Offset 14, where the '.' between the two fields must stand.
    constexpr size_t point = MEMORY_FILE_ADDRESS_OFFSET - 1;
    // A length above 15 keeps the address field from being empty.
    if (length <= static_cast<size_t>(MEMORY_FILE_ADDRESS_OFFSET) || name[point] != '.')
        return false;
    uint64_t parsedSize, parsedAddress;
    if (!parseHexField(name, MEMORY_FILE_SIZE_OFFSET, point, 8, parsedSize) ||
        !parseHexField(name, MEMORY_FILE_ADDRESS_OFFSET, length, 2 * sizeof(uintptr_t),
                       parsedAddress))
        return false;
    size = parsedSize;
    address = static_cast<uintptr_t>(parsedAddress);
    return true;
}

void registerMemoryBlock(const void* block, uint64_t size) {
    if (block == nullptr) return;
    std::lock_guard<std::mutex> lock(registryMutex());
    // operator[] inserts a new start or replaces the size of one already registered.
    registry()[reinterpret_cast<uintptr_t>(block)] = size;
}

void releaseMemoryBlock(const void* block) {
    std::lock_guard<std::mutex> lock(registryMutex());
    // Erasing a start that is not registered does nothing, so releasing twice is harmless.
    registry().erase(reinterpret_cast<uintptr_t>(block));
}

bool memoryBlockIsLive(const void* block, uint64_t size) {
    std::lock_guard<std::mutex> lock(registryMutex());
    auto found = registry().find(reinterpret_cast<uintptr_t>(block));
    // A stated size below the registered size passes, so a name can open a prefix of its block.
    return found != registry().end() && found->second >= size;
}

const uint8_t* findMemoryFile(const char* name, uint64_t& size) {
    uintptr_t address;
    uint64_t stated;
    if (!parseMemoryFileName(name, address, stated)) return nullptr;
    const auto* block = reinterpret_cast<const uint8_t*>(address);
    // The address is checked against the registry before anyone reads through it.
    if (!memoryBlockIsLive(block, stated)) return nullptr;
    size = stated;
    return block;
}

} // namespace tdl
