// The machine's stand-in for a volume serial number: a hash of /etc/machine-id. In its own
// file so that tests of the engine can link a scripted serial in its place.
#include "platform/sysinfo.h"

#include <fstream>
#include <string>

namespace tdl {

uint32_t serialFromMachineId(const char* text) {
    if (text == nullptr) return 0;
    const std::string whole(text);
    const char* blanks = " \t\r\n";
    const size_t first = whole.find_first_not_of(blanks);
    if (first == std::string::npos) return 0;
    const std::string id = whole.substr(first, whole.find_last_not_of(blanks) - first + 1);
    // 32-bit FNV-1a: stable across builds and machines, and it does not hand the raw id out.
    uint32_t hash = 2166136261u;
    for (unsigned char c : id) {
        hash ^= c;
        hash *= 16777619u;
    }
    return hash;
}

uint32_t volumeSerialNumber() {
    std::ifstream in("/etc/machine-id");
    std::string line;
    if (!in || !std::getline(in, line)) return 0;
    return serialFromMachineId(line.c_str());
}

} // namespace tdl
