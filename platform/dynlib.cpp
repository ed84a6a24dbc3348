// Dynamic libraries over dlopen/dlsym (RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE), searched in
// the program's folder first, and the built-in libraries with their tables of platform
// functions.
#include "platform/dynlib.h"

#include "platform/events.h"
#include "platform/process.h"

#include <cstring>
#include <string>
#include <vector>

#include <dlfcn.h>
#include <strings.h>

namespace tdl {

namespace {

struct BuiltInFunction {
    std::string name;
    void* address;
};

struct BuiltInLibrary {
    const char* name; // file name, matched without regard to ASCII case
    std::vector<BuiltInFunction> functions;
};

// Made on first use with the platform's own functions: the two pointer functions of the
// event service, which the engine binds by name from user32.dll.
std::vector<BuiltInLibrary>& builtInLibraries() {
    static std::vector<BuiltInLibrary> libraries = {
        {"user32.dll",
         {{"GetPointerTouchInfo", reinterpret_cast<void*>(&getPointerTouchInfo)},
          {"EnableMouseInPointer", reinterpret_cast<void*>(&enableMouseInPointer)}}}};
    return libraries;
}

BuiltInLibrary* findBuiltIn(const char* name) {
    for (BuiltInLibrary& library : builtInLibraries())
        if (strcasecmp(library.name, name) == 0) return &library;
    return nullptr;
}

bool isBuiltIn(LibraryHandle handle) {
    for (BuiltInLibrary& library : builtInLibraries())
        if (handle == &library) return true;
    return false;
}

void* loadShared(const std::string& path) {
    return dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL | RTLD_NODELETE);
}

} // namespace

LibraryHandle openLibrary(const char* name) {
    if (name == nullptr || name[0] == '\0') return nullptr;
    if (BuiltInLibrary* library = findBuiltIn(name)) return library;
    std::string path(name);
    for (char& c : path)
        if (c == '\\') c = '/';
    if (path.find('/') != std::string::npos) return loadShared(path);
    const std::string folder = programFolder();
    if (!folder.empty()) {
        if (void* handle = loadShared(folder + "/" + path)) return handle;
    }
    return loadShared(path);
}

void* findLibrarySymbol(LibraryHandle library, const char* name) {
    if (library == nullptr || name == nullptr) return nullptr;
    if (isBuiltIn(library)) {
        for (const BuiltInFunction& function : static_cast<BuiltInLibrary*>(library)->functions)
            if (function.name == name) return function.address;
        return nullptr;
    }
    return dlsym(library, name);
}

void closeLibrary(LibraryHandle library) {
    if (library == nullptr || isBuiltIn(library)) return;
    dlclose(library);
}

bool registerBuiltInFunction(const char* library, const char* name, void* address) {
    if (library == nullptr || name == nullptr) return false;
    BuiltInLibrary* table = findBuiltIn(library);
    if (table == nullptr) return false;
    for (BuiltInFunction& function : table->functions) {
        if (function.name == name) {
            function.address = address;
            return true;
        }
    }
    table->functions.push_back({name, address});
    return true;
}

} // namespace tdl
