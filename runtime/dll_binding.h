// Binding of functions in other libraries by library file name and function name: bindings
// are registered before start-up (static initialisers of the game and the engine), resolved
// in one pass by the start-up sequence, and the loaded libraries are released at exit.
#pragma once

#include <cstdint>

#include "platform/dynlib.h"
#include "runtime/grow_array.h"
#include "runtime/string_value.h"

namespace tdl {

// One registered binding. Both texts are referenced, not copied: they must live as long as
// the registry is used (string literals in practice).
struct DeclareEntry {
    const char* libraryFile = nullptr;  // library file name as registered, e.g. "user32.dll"
    const char* functionName = nullptr; // exported name, letter case as registered
    void** target = nullptr;            // the function-pointer variable that gets the address
};

// The process's registry, created on first use.
struct DeclareRegistry {
    GrowArray<LibraryHandle> modules{128, 512};   // every library loaded so far, in load order
    GrowArray<StringValue> moduleNames{128, 512}; // lower-cased file name of each module
    GrowArray<DeclareEntry> entries{128, 512};    // every binding, in registration order
};

// The registry, created (empty, with freeDeclaredModules on the exit list) by the first call.
DeclareRegistry& getDeclareRegistry();

// Sets *target to null and appends the binding; nothing is loaded.
void registerDeclare(const char* libraryFile, const char* functionName, void** target);
// The same for a function-pointer variable of any type.
template <typename Function>
void registerDeclare(const char* libraryFile, const char* functionName, Function*& target) {
    registerDeclare(libraryFile, functionName, reinterpret_cast<void**>(&target));
}

// Start-up: with at least one binding, logs "Delay load DLLs\n" and resolves every binding in
// registration order. A binding registered afterwards stays null.
void resolveAllDeclares();

// Binds one entry: the library is reused when a module of the same lower-cased name is
// loaded, else loaded under the name as registered (a failed load is reported as
// "DECLARE module not found: <lower-cased name>" and retried by later entries); a missing
// function is reported as "DECLARE entry not found: <name>". Reports go to the debugger
// output (with "TX") and the diagnostic log, one line each; the target stays null.
void resolveDeclare(const char* libraryFile, const char* functionName, void** target);

// Exit handler: releases every module in load order and empties and frees the three arrays.
void freeDeclaredModules();

} // namespace tdl
