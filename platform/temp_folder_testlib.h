// Test support shared by the platform and runtime tests: a temporary folder removed with
// its contents at the end of a test, and an environment variable set for one scope.
#pragma once

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>

#include <dirent.h>
#include <sys/stat.h>
#include <unistd.h>

namespace tdl::testing {

struct TempFolder {
    std::string path;
    TempFolder() {
        char pattern[] = "/tmp/tdl_test_XXXXXX";
        path = mkdtemp(pattern);
    }
    ~TempFolder() { std::system(("rm -rf '" + path + "'").c_str()); }
    TempFolder(const TempFolder&) = delete;
    TempFolder& operator=(const TempFolder&) = delete;
    bool has(const std::string& name) const {
        struct stat st;
        return stat((path + "/" + name).c_str(), &st) == 0;
    }
    // Writes a file below the folder, making the folders above it.
    void write(const std::string& name, const std::string& text) const {
        const std::string full = path + "/" + name;
        std::system(("mkdir -p \"$(dirname '" + full + "')\"").c_str());
        std::ofstream(full) << text;
    }
    std::string read(const std::string& name) const {
        std::ifstream in(path + "/" + name);
        std::stringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // Entries directly in the folder.
    int entries() const {
        int n = 0;
        DIR* d = opendir(path.c_str());
        if (d == nullptr) return 0;
        while (struct dirent* e = readdir(d)) n += e->d_name[0] != '.';
        closedir(d);
        return n;
    }
};

// Sets (or, with null, clears) a variable and puts the old state back at the end.
struct ScopedVariable {
    std::string name, old;
    bool had;
    ScopedVariable(const char* n, const char* value) : name(n) {
        const char* v = std::getenv(n);
        had = v != nullptr;
        if (had) old = v;
        if (value) setenv(n, value, 1); else unsetenv(n);
    }
    ~ScopedVariable() {
        if (had) setenv(name.c_str(), old.c_str(), 1); else unsetenv(name.c_str());
    }
};

} // namespace tdl::testing
