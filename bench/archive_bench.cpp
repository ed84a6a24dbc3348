// Speed of the archive lookup on a large generated archive: a carrier file whose directory
// holds up to a million records, looked up by the first and by the last record's name
// through the media slot.
#include <benchmark/benchmark.h>

#include "storage/compression.h"
#include "storage/packed_archive.h"

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

using namespace tdl;

namespace {

std::string littleEndian32(int32_t value) {
    std::string bytes(4, '\0');
    for (int i = 0; i < 4; ++i)
        bytes[i] = static_cast<char>(static_cast<uint32_t>(value) >> (8 * i));
    return bytes;
}

std::string recordName(int64_t i) {
    char name[32];
    std::snprintf(name, sizeof name, "entry%07lld.dat", static_cast<long long>(i));
    return name;
}

// A carrier of one packed entry shared by every record of the directory (the lookup only
// unpacks the record it finds), written once per size into the system's temporary folder.
std::string carrierWith(int64_t records) {
    const std::string path = (std::filesystem::temp_directory_path() /
                              ("tdl_archive_bench_" + std::to_string(records) + ".bin"))
                                 .string();
    if (std::filesystem::exists(path)) return path;
    CompressedBuffer codec{};
    codec.mode = COMPRESSED_MODE_LZO;
    const std::string content(256, 'x');
    const int32_t packedLength =
        compressedBufferCompress(codec, reinterpret_cast<const uint8_t*>(content.data()),
                                 static_cast<int32_t>(content.size()));
    std::string data = "carrier program bytes";
    const int32_t entryStart = static_cast<int32_t>(data.size());
    data.append(reinterpret_cast<const char*>(codec.output), static_cast<size_t>(packedLength));
    compressedBufferClear(codec);
    const int32_t directoryStart = static_cast<int32_t>(data.size());
    for (int64_t i = 0; i < records; ++i) {
        const std::string name = recordName(i);
        data += static_cast<char>(name.size());
        data += name;
        data += littleEndian32(entryStart);
        data += littleEndian32(packedLength);
    }
    data += '\0';
    data += "hmP" + littleEndian32(directoryStart);
    std::ofstream(path, std::ios::binary) << data;
    return path;
}

// Lookups of one record. firstOfSlot: each lookup is the first of a freshly reset slot (the
// slot has read nothing of the carrier yet); otherwise one untimed lookup comes first.
void lookUp(benchmark::State& state, bool last, bool firstOfSlot) {
    const int64_t records = state.range(0);
    const std::string carrier = carrierWith(records);
    mediaArchiveSlot = newArchiveSlot();
    resetArchiveSlots(carrier.c_str(), carrier.c_str());
    const std::string name = "data/" + recordName(last ? records - 1 : 0);
    char destination[ARCHIVE_PATH_SIZE];
    if (!firstOfSlot) resolveThroughArchive(mediaArchiveSlot, name.c_str(), destination, true);
    for (auto _ : state) {
        if (firstOfSlot) {
            state.PauseTiming();
            resetArchiveSlots(carrier.c_str(), carrier.c_str());
            state.ResumeTiming();
        }
        if (resolveThroughArchive(mediaArchiveSlot, name.c_str(), destination, true) != 1)
            state.SkipWithError("entry not found");
        benchmark::DoNotOptimize(destination);
    }
    deleteArchiveSlot(mediaArchiveSlot);
    mediaArchiveSlot = nullptr;
}

} // namespace

static void BM_ArchiveLookupLastRecord(benchmark::State& state) {
    lookUp(state, true, false);
}
BENCHMARK(BM_ArchiveLookupLastRecord)
    ->Arg(1000)
    ->Arg(100000)
    ->Arg(1000000)
    ->Unit(benchmark::kMicrosecond);

static void BM_ArchiveLookupFirstRecord(benchmark::State& state) {
    lookUp(state, false, false);
}
BENCHMARK(BM_ArchiveLookupFirstRecord)->Arg(1000)->Arg(1000000)->Unit(benchmark::kMicrosecond);

static void BM_ArchiveFirstLookupOfASlot(benchmark::State& state) {
    lookUp(state, true, true);
}
BENCHMARK(BM_ArchiveFirstLookupOfASlot)
    ->Arg(1000)
    ->Arg(1000000)
    ->Unit(benchmark::kMillisecond)
    ->Iterations(3);

BENCHMARK_MAIN();
