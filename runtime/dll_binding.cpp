// The registry of named library functions, its one-pass resolution at start-up with the
// case-insensitive reuse of loaded libraries, and its release from the exit list.
#include "runtime/dll_binding.h"

#include <cstdlib>

#include "runtime/runtime_errors.h"
#include "runtime/string_functions.h"
#include "runtime/error_log.h"

namespace tdl {

namespace {

// A failure line: to the debugger output while one is attached, and to the log.
void reportDeclareFailure(const char* prefix, const StringValue& name) {
    StringValue line(prefix);
    stringAppend(line, name);
    stringAppendChar(line, '\n');
    debugOutput(line);
    appendErrorLog(line.buf);
}

} // namespace

DeclareRegistry& getDeclareRegistry() {
    // Made on first use by whichever initialiser registers first; never destroyed, only
    // emptied by the exit handler, so late users find valid (empty) arrays.
    static DeclareRegistry* registry = [] {
        DeclareRegistry* created = new DeclareRegistry;
        std::atexit(freeDeclaredModules);
        return created;
    }();
    return *registry;
}

void registerDeclare(const char* libraryFile, const char* functionName, void** target) {
    if (target != nullptr) *target = nullptr;
    DeclareEntry entry;
    entry.libraryFile = libraryFile;
    entry.functionName = functionName;
    entry.target = target;
    getDeclareRegistry().entries.push(entry);
}

void resolveAllDeclares() {
    DeclareRegistry& registry = getDeclareRegistry();
    if (registry.entries.count == 0) return;
    appendErrorLog("Delay load DLLs\n");
    for (uint32_t i = 0; i < registry.entries.count; ++i) {
        const DeclareEntry entry = registry.entries[i];
        resolveDeclare(entry.libraryFile, entry.functionName, entry.target);
    }
}

void resolveDeclare(const char* libraryFile, const char* functionName, void** target) {
    DeclareRegistry& registry = getDeclareRegistry();
    StringValue lowerName(libraryFile);
    stringLowerInPlace(lowerName);
    LibraryHandle module = nullptr;
    for (uint32_t i = 0; i < registry.moduleNames.count; ++i) {
        if (stringEquals(registry.moduleNames[i], lowerName)) {
            module = registry.modules[i];
            break;
        }
    }
    if (module == nullptr) {
        module = openLibrary(libraryFile);
        if (module == nullptr) {
            reportDeclareFailure("DECLARE module not found: ", lowerName);
            return;
        }
        registry.modules.push(module);
        registry.moduleNames.push(lowerName);
    }
    void* address = findLibrarySymbol(module, functionName);
    if (target != nullptr) *target = address;
    if (address == nullptr)
        reportDeclareFailure("DECLARE entry not found: ", StringValue(functionName));
}

void freeDeclaredModules() {
    DeclareRegistry& registry = getDeclareRegistry();
    for (uint32_t i = 0; i < registry.modules.count; ++i)
        closeLibrary(registry.modules[i]);
    registry.modules.release();
    registry.moduleNames.release();
    registry.entries.release();
}

} // namespace tdl
