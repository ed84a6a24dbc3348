// Directory listing over the platform's folder listing, with the wildcard match and the
// case-insensitive sort.
#include "storage/directory_listing.h"

#include "platform/files.h"
#include "runtime/grow_array.h"
#include "runtime/string_arrays.h"
#include "storage/file_commands.h"

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <string>
#include <utility>
#include <vector>

namespace tdl {

namespace {

// Growth of the two name lists of a listing.
constexpr uint32_t LISTING_GROWTH_STEP = 128;
constexpr uint32_t LISTING_MINIMUM_CAPACITY = 512;

unsigned char lowerAscii(unsigned char c) {
    return (c >= 'A' && c <= 'Z') ? static_cast<unsigned char>(c + 32) : c;
}

// compareNoCase of two C strings.
int32_t compareNoCaseText(const char* a, const char* b) {
    const auto* x = reinterpret_cast<const unsigned char*>(a);
    const auto* y = reinterpret_cast<const unsigned char*>(b);
    for (;; ++x, ++y) {
        if (*x == *y) {
            if (*x == 0) return 0;
            continue;
        }
        const int32_t difference = int32_t{lowerAscii(*x)} - int32_t{lowerAscii(*y)};
        if (difference != 0) return difference;
    }
}

// Appends, doubling the block whenever it is full (the lists' fixed growth step alone would
// make a long listing quadratic).
bool append(GrowArray<StringValue>& names, const char* name) {
    if (!names.reserveDoubling(names.count + 1)) return false;
    names[names.count++] = name;
    return true;
}

} // namespace

void sortNamesNoCase(StringValue* names, uint32_t count) {
    if (count < 2) return;
    // Sorted as keys that hold the first 16 bytes of each text with A-Z as a-z, read as two
    // big-endian numbers (zero bytes after a shorter text, which sort first as its end does),
    // so that most comparisons read no text; the names stay where they are until the order
    // is known to be the only one.
    struct Key {
        uint64_t high, low;
        const char* text;
        uint32_t place;
    };
    std::vector<Key> keys(count);
    for (uint32_t i = 0; i < count; ++i) {
        uint64_t part[2] = {0, 0};
        const auto* text = reinterpret_cast<const unsigned char*>(names[i].buf);
        for (int byte = 0; byte < 16 && text[byte] != 0; ++byte)
            part[byte / 8] |= uint64_t{lowerAscii(text[byte])} << (56 - 8 * (byte % 8));
        keys[i] = Key{part[0], part[1], names[i].buf, i};
    }
    // Equal keys mean equal first 16 bytes, and so no end among them: the rest decides.
    const auto order = [](const Key& a, const Key& b) {
        if (a.high != b.high) return a.high < b.high ? -1 : 1;
        if (a.low != b.low) return a.low < b.low ? -1 : 1;
        return (a.low & 0xff) == 0 ? 0 : compareNoCaseText(a.text + 16, b.text + 16);
    };
    std::sort(keys.begin(), keys.end(),
              [&](const Key& a, const Key& b) { return order(a, b) < 0; });
    for (uint32_t i = 1; i < count; ++i) {
        if (order(keys[i - 1], keys[i]) == 0) {
            sortStringRange(names, names + count - 1, compareNoCase);
            return;
        }
    }
    std::vector<StringValue> sorted(count);
    for (uint32_t i = 0; i < count; ++i)
        sorted[i] = std::move(names[keys[i].place]);
    for (uint32_t i = 0; i < count; ++i)
        names[i] = std::move(sorted[i]);
}

int32_t matchWildcard(const char* pattern, const char* text) {
    if (pattern == nullptr) pattern = "";
    if (text == nullptr) text = "";
    if (std::strcmp(pattern, "*.*") == 0) return 1;
    const char* p = pattern;
    const char* t = text;
    const char* afterStar = nullptr; // pattern character after the most recent star
    const char* retry = nullptr;     // text position that star's last try started at
    while (*t != 0) {
        if (*p == '*') {
            while (*p == '*')
                ++p;
            if (*p == 0) return 1;
            afterStar = p;
            retry = t;
            continue;
        }
        const bool same = *p == '?' ? *t != '.'
                                    : *p != 0 && lowerAscii(static_cast<unsigned char>(*p)) ==
                                                     lowerAscii(static_cast<unsigned char>(*t));
        if (same) {
            ++p;
            ++t;
            continue;
        }
        if (afterStar == nullptr) return 0;
        p = afterStar;
        t = ++retry;
    }
    while (*p == '*')
        ++p;
    return *p == 0 ? 1 : 0;
}

int32_t compareNoCase(const StringValue& a, const StringValue& b) {
    return compareNoCaseText(a.buf, b.buf);
}

int32_t getFileList(const char* pattern, StringArray& out) {
    GrowArray<StringValue> folders(LISTING_GROWTH_STEP, LISTING_MINIMUM_CAPACITY);
    GrowArray<StringValue> files(LISTING_GROWTH_STEP, LISTING_MINIMUM_CAPACITY);
    const StringValue here = currentDirectoryPath();
    std::vector<FolderEntry> entries;
    // Linux has no junctions to follow; a search that cannot start is simply tried again.
    bool listed =
        here.length > 0 && (listFolder(here.buf, entries) || listFolder(here.buf, entries));
    for (const FolderEntry& entry : entries) {
        if (!listed) break;
        if (entry.isFolder)
            listed = append(folders, entry.name.c_str());
        else if (matchWildcard(pattern, entry.name.c_str()) == 1)
            listed = append(files, entry.name.c_str());
    }
    const uint64_t total = uint64_t{folders.count} + files.count;
    if (!listed || total > static_cast<uint64_t>(INT32_MAX)) {
        dimStringArray(out, 0, 0, 0, 0);
        return 0;
    }
    sortNamesNoCase(folders.data, folders.count);
    sortNamesNoCase(files.data, files.count);
    dimStringArray(out, static_cast<int32_t>(total), 0, 0, 0);
    if (static_cast<uint64_t>(out.count) != total || (total > 0 && out.data == nullptr)) return 0;
    for (uint32_t i = 0; i < folders.count; ++i)
        out.data[i] = std::move(folders[i]);
    for (uint32_t i = 0; i < files.count; ++i)
        out.data[folders.count + i] = std::move(files[i]);
    return static_cast<int32_t>(files.count + 65536u * folders.count);
}

} // namespace tdl
