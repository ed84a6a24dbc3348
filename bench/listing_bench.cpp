// Listing a large folder with getFileList beside the same work done with the standard
// library: readdir into two vectors (folders, and the files fnmatch accepts), each sorted
// without case, folders then files in one vector. The folder holds 1 sub-folder per 100
// entries and files of two kinds whose names differ in case, made in name order (some file
// systems give such a folder back in that order, or in its reverse, which a sort must take in
// its stride). The folders are made once, on first use, and removed at the end.
#include <benchmark/benchmark.h>

#include "bench/bench_folder.h"
#include "bench/peer_ratio.h"

#include "runtime/array_value.h"
#include "storage/directory_listing.h"

#include <dirent.h>
#include <fcntl.h>
#include <fnmatch.h>
#include <strings.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

using namespace tdl;

namespace {

const char* const PATTERN = "*.dat";

struct Folder {
    std::string path;

    explicit Folder(int64_t entries) {
        const std::string pattern = bench::makeScratchFolder("tdl_listing_bench_");
        if (pattern.empty()) return;
        const int dir = open(pattern.c_str(), O_DIRECTORY | O_RDONLY);
        if (dir < 0) return;
        bool made = true;
        char name[64];
        for (int64_t i = 0; i < entries && made; ++i) {
            if (i % 100 == 0) {
                std::snprintf(name, sizeof name, "Dir%07lld", static_cast<long long>(i));
                made = mkdirat(dir, name, 0755) == 0;
                continue;
            }
            std::snprintf(name, sizeof name, i % 2 ? "file%07lld.dat" : "File%07lld.TXT",
                          static_cast<long long>(i));
            made = mknodat(dir, name, S_IFREG | 0644, 0) == 0;
        }
        close(dir);
        path = pattern;
        // Read once untimed: the first listing of a folder just filled costs the kernel more.
        if (DIR* warm = opendir(path.c_str())) {
            while (readdir(warm) != nullptr) {
            }
            closedir(warm);
        }
        if (!made) {
            std::fprintf(stderr, "cannot fill %s\n", path.c_str());
            bench::removeScratchFolder(path);
            path.clear();
        }
    }
    ~Folder() { bench::removeScratchFolder(path); }
};

// One folder per size for the whole run.
const Folder& folderOf(int64_t entries) {
    static std::map<int64_t, std::unique_ptr<Folder>> folders;
    auto& slot = folders[entries];
    if (!slot) slot = std::make_unique<Folder>(entries);
    return *slot;
}

// Makes the folder current for the benchmark's lifetime (getFileList lists the current one).
class InFolder {
  public:
    explicit InFolder(const std::string& path) {
        char* here = getcwd(nullptr, 0);
        if (here != nullptr) saved_ = here;
        std::free(here);
        entered_ = !path.empty() && chdir(path.c_str()) == 0;
    }
    ~InFolder() {
        if (!saved_.empty() && chdir(saved_.c_str()) != 0) std::perror("chdir back");
    }
    bool entered() const { return entered_; }

  private:
    std::string saved_;
    bool entered_ = false;
};

bool lessNoCase(const std::string& a, const std::string& b) {
    return strcasecmp(a.c_str(), b.c_str()) < 0;
}

std::vector<std::string> stdListing(const char* pattern) {
    std::vector<std::string> folders, files;
    DIR* dir = opendir(".");
    if (dir == nullptr) return {};
    while (dirent* entry = readdir(dir)) {
        bool folder = entry->d_type == DT_DIR;
        if (entry->d_type == DT_UNKNOWN || entry->d_type == DT_LNK) {
            struct stat st;
            folder = fstatat(dirfd(dir), entry->d_name, &st, 0) == 0 && S_ISDIR(st.st_mode);
        }
        if (folder)
            folders.emplace_back(entry->d_name);
        else if (fnmatch(pattern, entry->d_name, FNM_CASEFOLD) == 0)
            files.emplace_back(entry->d_name);
    }
    closedir(dir);
    std::sort(folders.begin(), folders.end(), lessNoCase);
    std::sort(files.begin(), files.end(), lessNoCase);
    folders.insert(folders.end(), std::make_move_iterator(files.begin()),
                   std::make_move_iterator(files.end()));
    return folders;
}

// Times list() in the folder of state.range(0) entries, made the current folder.
template <typename List> void timeListing(benchmark::State& state, const List& list) {
    InFolder in(folderOf(state.range(0)).path);
    if (!in.entered()) {
        state.SkipWithError("no folder");
        return;
    }
    for (auto _ : state)
        list();
    state.SetItemsProcessed(state.iterations() * state.range(0));
}

void BM_Listing_engine(benchmark::State& state) {
    timeListing(state, [] {
        StringArray list;
        benchmark::DoNotOptimize(getFileList(PATTERN, list));
        benchmark::DoNotOptimize(list.data);
    });
}

void BM_Listing_std(benchmark::State& state) {
    timeListing(state, [] {
        std::vector<std::string> list = stdListing(PATTERN);
        benchmark::DoNotOptimize(list.data());
    });
}

} // namespace

BENCHMARK(BM_Listing_engine)
    ->Name("Listing/engine")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Listing_std)
    ->Name("Listing/std")
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    return bench::runWithPeerRatios(argc, argv);
}
