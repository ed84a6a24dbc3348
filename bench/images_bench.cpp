// Image loading from real files: the engine's PNG and JPEG loaders beside a plain libpng and
// a plain libjpeg program (stdio streams, the same transforms and settings) reading the same
// files in the same run; and the engine refusing files that state 8192 x 8192 with the
// bytes of a tiny picture, beside the peer reading a real 1024 x 1024 file. Each row loads its file
// many times, the engine and the peer in turn, and reports the median processor time of each and
// the ratio engine / peer.
#include "graphics/image_buffer.h"
#include "graphics/jpeg_codec.h"
#include "graphics/png_codec.h"
#include "platform/files.h"

#include "bench_children.h"

#include <benchmark/benchmark.h>
#include <jpeglib.h>
#include <png.h>
#include <unistd.h>
#include <zlib.h>

#include <algorithm>
#include <csetjmp>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <string>
#include <vector>

namespace {

// Loads of each file by each side: many for the small files, fewer for the large.
constexpr int SMALL_ROUNDS = 301;
constexpr int LARGE_ROUNDS = 31;

std::string benchFolder() {
    static const std::string folder = [] {
        std::string f = tdl::temporaryFolderPath() + "images_bench_" + std::to_string(getpid());
        std::string command = "mkdir -p '" + f + "'";
        if (std::system(command.c_str()) != 0) std::abort();
        return f;
    }();
    return folder;
}

// Writes a PNG by libpng: an 8-bit palette image or an RGB one, of smooth content with noise.
std::string writePng(const char* name, uint32_t w, uint32_t h, bool palette) {
    const std::string path = benchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, w, h, 8, palette ? PNG_COLOR_TYPE_PALETTE : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    std::vector<png_color> colours(256);
    for (int i = 0; i < 256; ++i)
        colours[i] = {static_cast<png_byte>(i), static_cast<png_byte>(255 - i),
                      static_cast<png_byte>(i * 7)};
    if (palette) png_set_PLTE(png, info, colours.data(), 256);
    png_write_info(png, info);
    const uint32_t channels = palette ? 1 : 3;
    std::vector<png_byte> row(w * channels);
    uint32_t seed = 7;
    for (uint32_t y = 0; y < h; ++y) {
        for (uint32_t i = 0; i < row.size(); ++i) {
            seed = seed * 1103515245u + 12345u;
            row[i] = static_cast<png_byte>(i / channels + y * 2 + (seed >> 28));
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    return path;
}

// Writes an RGB JPEG by libjpeg at quality 85 with its default 4:2:0 subsampling.
std::string writeJpeg(const char* name, uint32_t w, uint32_t h, bool progressive) {
    const std::string path = benchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    jpeg_compress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = w;
    cinfo.image_height = h;
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, 85, TRUE);
    if (progressive) jpeg_simple_progression(&cinfo);
    jpeg_start_compress(&cinfo, TRUE);
    std::vector<JSAMPLE> row(w * 3);
    while (cinfo.next_scanline < h) {
        for (uint32_t x = 0; x < w; ++x) {
            row[x * 3] = static_cast<JSAMPLE>(x + cinfo.next_scanline);
            row[x * 3 + 1] = static_cast<JSAMPLE>(x * 3);
            row[x * 3 + 2] = static_cast<JSAMPLE>(cinfo.next_scanline * 5);
        }
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    std::fclose(f);
    return path;
}

// The plain libpng program: stdio stream, the engine's transforms, the whole image read.
bool plainPng(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    png_structp png = png_create_read_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    std::vector<png_byte>* pixels = new std::vector<png_byte>();
    std::vector<png_bytep>* rows = new std::vector<png_bytep>();
    bool ok = false;
    if (setjmp(png_jmpbuf(png)) == 0) {
        png_init_io(png, f);
        png_read_info(png, info);
        if (png_get_color_type(png, info) == PNG_COLOR_TYPE_PALETTE) png_set_expand(png);
        if (png_get_valid(png, info, PNG_INFO_tRNS)) png_set_expand(png);
        if (png_get_bit_depth(png, info) == 16) png_set_strip_16(png);
        png_set_interlace_handling(png);
        png_read_update_info(png, info);
        const size_t rowBytes = png_get_rowbytes(png, info);
        const uint32_t h = png_get_image_height(png, info);
        pixels->resize(rowBytes * h);
        rows->resize(h);
        for (uint32_t y = 0; y < h; ++y)
            (*rows)[y] = pixels->data() + y * rowBytes;
        png_read_image(png, rows->data());
        png_read_end(png, info);
        benchmark::DoNotOptimize(pixels->data());
        ok = true;
    }
    png_destroy_read_struct(&png, &info, nullptr);
    delete rows;
    delete pixels;
    std::fclose(f);
    return ok;
}

// The plain libjpeg program: stdio source, fancy upsampling off as the engine sets it.
bool plainJpeg(const char* path) {
    FILE* f = std::fopen(path, "rb");
    if (f == nullptr) return false;
    jpeg_decompress_struct cinfo;
    jpeg_error_mgr err;
    cinfo.err = jpeg_std_error(&err);
    jpeg_create_decompress(&cinfo);
    jpeg_stdio_src(&cinfo, f);
    jpeg_read_header(&cinfo, TRUE);
    cinfo.do_fancy_upsampling = FALSE;
    jpeg_start_decompress(&cinfo);
    const size_t rowBytes = static_cast<size_t>(cinfo.output_width) * cinfo.output_components;
    auto* pixels = static_cast<JSAMPLE*>(std::malloc(rowBytes * cinfo.output_height));
    while (cinfo.output_scanline < cinfo.output_height) {
        JSAMPROW row = pixels + cinfo.output_scanline * rowBytes;
        jpeg_read_scanlines(&cinfo, &row, 1);
    }
    jpeg_finish_decompress(&cinfo);
    jpeg_destroy_decompress(&cinfo);
    benchmark::DoNotOptimize(pixels);
    std::free(pixels);
    std::fclose(f);
    return true;
}

// Each round loads enginePath by the engine, which must give engineResult, and peerPath by
// the peer, which must succeed.
template <typename Engine, typename Peer>
void compareFiles(benchmark::State& state, const std::string& enginePath, bool engineResult,
                  const std::string& peerPath, Engine engine, Peer peer, int rounds) {
    std::vector<double> engineUs, peerUs;
    for (auto _ : state) {
        for (int round = 0; round < rounds; ++round) {
            const double t0 = bench::threadMicroseconds();
            const bool engineOk = engine(enginePath.c_str()) == engineResult;
            const double t1 = bench::threadMicroseconds();
            const bool peerOk = peer(peerPath.c_str());
            const double t2 = bench::threadMicroseconds();
            if (!engineOk || !peerOk) {
                state.SkipWithError("a load failed");
                return;
            }
            engineUs.push_back(t1 - t0);
            peerUs.push_back(t2 - t1);
        }
    }
    state.counters["engine_us"] = bench::median(engineUs);
    state.counters["peer_us"] = bench::median(peerUs);
    state.counters["ratio"] = bench::median(engineUs) / bench::median(peerUs);
}

template <typename Engine, typename Peer>
void compare(benchmark::State& state, const std::string& path, Engine engine, Peer peer,
             int rounds) {
    compareFiles(state, path, true, path, engine, peer, rounds);
}

std::vector<unsigned char> readWhole(const std::string& path) {
    std::vector<unsigned char> bytes;
    if (FILE* f = std::fopen(path.c_str(), "rb")) {
        for (int c; (c = std::fgetc(f)) != EOF;)
            bytes.push_back(static_cast<unsigned char>(c));
        std::fclose(f);
    }
    return bytes;
}

std::string writeWhole(const char* name, const std::vector<unsigned char>& bytes) {
    const std::string path = benchFolder() + "/" + name;
    FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr || std::fwrite(bytes.data(), 1, bytes.size(), f) != bytes.size()) std::abort();
    std::fclose(f);
    return path;
}

// A copy of a JPEG whose frame header states 8192 x 8192.
std::string statingLargeJpeg(const char* name, const std::string& source) {
    std::vector<unsigned char> b = readWhole(source);
    for (size_t at = 2; at + 9 < b.size(); at += 2 + (b[at + 2] << 8 | b[at + 3]))
        if (b[at + 1] == 0xC0 || b[at + 1] == 0xC2) {
            b[at + 5] = b[at + 7] = 0x20; // 0x2000 = 8192
            b[at + 6] = b[at + 8] = 0;
            return writeWhole(name, b);
        }
    std::abort();
}

// A 1 x 1 RGBA PNG whose header states 8192 x 8192 (its CRC made again).
std::string statingLargePng(const char* name) {
    const std::string source = benchFolder() + "/one_pixel.png";
    FILE* f = std::fopen(source.c_str(), "wb");
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    png_init_io(png, f);
    png_set_IHDR(png, info, 1, 1, 8, PNG_COLOR_TYPE_RGB_ALPHA, PNG_INTERLACE_NONE,
                 PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_byte pixel[4] = {1, 2, 3, 4};
    png_write_row(png, pixel);
    png_write_end(png, info);
    png_destroy_write_struct(&png, &info);
    std::fclose(f);
    std::vector<unsigned char> b = readWhole(source);
    b[18] = b[22] = 0x20; // width and height 0x2000, big-endian at 16 and 20
    b[19] = b[23] = 0;
    const uLong crc = crc32(0, b.data() + 12, 17);
    for (int i = 0; i < 4; ++i)
        b[29 + i] = static_cast<unsigned char>(crc >> (24 - 8 * i));
    return writeWhole(name, b);
}

bool enginePng(const char* path) {
    tdl::ImageBuffer image;
    return tdl::loadPngImage(image, path, tdl::NO_COLOUR_KEY);
}

bool engineJpeg(const char* path) {
    tdl::ImageBuffer image;
    return tdl::loadJpegImage(image, path);
}

void pngPalette37x23(benchmark::State& state) {
    static const std::string path = writePng("palette_37x23.png", 37, 23, true);
    compare(state, path, enginePng, plainPng, SMALL_ROUNDS);
}

void pngRgb512(benchmark::State& state) {
    static const std::string path = writePng("rgb_512.png", 512, 512, false);
    compare(state, path, enginePng, plainPng, LARGE_ROUNDS);
}

void jpegBaseline64(benchmark::State& state) {
    static const std::string path = writeJpeg("baseline_64.jpg", 64, 48, false);
    compare(state, path, engineJpeg, plainJpeg, SMALL_ROUNDS);
}

void jpegBaseline640(benchmark::State& state) {
    static const std::string path = writeJpeg("baseline_640.jpg", 640, 480, false);
    compare(state, path, engineJpeg, plainJpeg, LARGE_ROUNDS);
}

void jpegProgressive640(benchmark::State& state) {
    static const std::string path = writeJpeg("progressive_640.jpg", 640, 480, true);
    compare(state, path, engineJpeg, plainJpeg, LARGE_ROUNDS);
}

// Files with the bytes of a tiny picture that state 8192 x 8192, which the engine refuses,
// beside the peer loading a real 1024 x 1024 file of the same format. libjpeg's message
// for each refusal goes to /dev/null.
template <typename Engine> bool quietly(Engine engine, const char* path) {
    std::fflush(stderr);
    const int saved = dup(2);
    FILE* null = std::fopen("/dev/null", "w");
    if (null != nullptr) dup2(fileno(null), 2);
    const bool ok = engine(path);
    dup2(saved, 2);
    close(saved);
    if (null != nullptr) std::fclose(null);
    return ok;
}

// Argument 1: progressive.
void jpegStatedLarge(benchmark::State& state) {
    const bool progressive = state.range(0) == 1;
    static const std::string paths[2] = {
        statingLargeJpeg("stated_baseline.jpg", writeJpeg("tiny_baseline.jpg", 8, 8, false)),
        statingLargeJpeg("stated_progressive.jpg", writeJpeg("tiny_progressive.jpg", 8, 8, true))};
    static const std::string peers[2] = {writeJpeg("baseline_1024.jpg", 1024, 1024, false),
                                         writeJpeg("progressive_1024.jpg", 1024, 1024, true)};
    compareFiles(
        state, paths[progressive], false, peers[progressive],
        [](const char* p) { return quietly(engineJpeg, p); }, plainJpeg, LARGE_ROUNDS);
}

void pngStatedLarge(benchmark::State& state) {
    static const std::string path = statingLargePng("stated.png");
    static const std::string peer = writePng("rgb_1024.png", 1024, 1024, false);
    compareFiles(state, path, false, peer, enginePng, plainPng, LARGE_ROUNDS);
}

} // namespace

BENCHMARK(pngPalette37x23)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(pngRgb512)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegBaseline64)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegBaseline640)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegProgressive640)->Iterations(1)->Unit(benchmark::kMillisecond);
BENCHMARK(jpegStatedLarge)
    ->Arg(0)
    ->Arg(1)
    ->ArgName("progressive")
    ->Iterations(1)
    ->Unit(benchmark::kMillisecond);
BENCHMARK(pngStatedLarge)->Iterations(1)->Unit(benchmark::kMillisecond);

int main(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    const std::string command = "rm -rf '" + benchFolder() + "'";
    return std::system(command.c_str()) == 0 ? 0 : 1;
}
