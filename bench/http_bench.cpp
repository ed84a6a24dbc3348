// Speed of HTTP GET from a server thread on 127.0.0.1: a 256 MiB body stored with
// httpGetToFile beside `curl -o` fetching the same body from the same server in the same
// run (the median MB/s of each and their ratio, engine over curl), and small GETs per second.
#include <benchmark/benchmark.h>

#include "bench_children.h"
#include "net/http_get.h"
#include "platform/loopback_listener_testlib.h"
#include "platform/sockets.h"

#include <atomic>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

using namespace tdl;

namespace {

// 256 << 20 = 268,435,456 bytes, an exact multiple of the 1 MiB chunk, so the body sent matches
// the declared Content-Length.
constexpr int64_t BIG_BODY_BYTES = int64_t{256} << 20;
const std::string SMALL_BODY = "{\"score\":12345,\"name\":\"tile_link\"}";

// Serves one connection after another: "/big" gets the 256 MiB body, anything else the
// small one; each response declares its length and is followed by a close.
class BodyServer {
  public:
    // The listener is made before the worker starts, so serve() never sees an unset listener, and
    // port is filled in before the constructor returns.
    BodyServer() : chunk(size_t{1} << 20, 'x') {
        listener = tdl::testing::listenOnLoopback(&port);
        worker = std::thread([this] { serve(); });
    }
    // serve() checks stop only between 50 ms waits, so joining can take that long plus any
    // response in flight; the listener closes only after the join, while no thread is still using
    // it.
    ~BodyServer() {
        stop = true;
        worker.join();
        closeSocket(listener);
    }
    uint16_t port = 0;

  private:
    // Connections are handled strictly one at a time on the worker thread, so a second client
    // waits until the first is closed.
    void serve() {
        while (!stop) {
            // A timeout or error just loops back, which is what lets a set stop end the thread.
            if (waitForSocket(listener, true, 50) != 1) continue;
            const int32_t client = acceptOnSocket(listener, nullptr);
            if (client < 0) continue;
            std::string request;
            char buffer[4096];
            // Reads until the blank line that ends the headers; a closed or failed receive stops
            // with whatever arrived.
            while (request.find("\r\n\r\n") == std::string::npos) {
                const int64_t got = receiveOnSocket(client, buffer, sizeof buffer, nullptr);
                if (got <= 0) break;
                request.append(buffer, static_cast<size_t>(got));
            }
            // The request line must start exactly with "GET /big " (space included), so "/big?x"
            // or "/bigger" get the small body.
            const bool big = request.compare(0, 9, "GET /big ") == 0;
            const int64_t length = big ? BIG_BODY_BYTES : static_cast<int64_t>(SMALL_BODY.size());
            const std::string header =
                "HTTP/1.1 200 OK\r\nContent-Length: " + std::to_string(length) +
                "\r\nConnection: close\r\n\r\n";
            bool sent = sendOnSocket(client, header.data(), header.size()) ==
                        static_cast<int64_t>(header.size());
            if (big) {
                // 268,435,456 / 1,048,576 = 256 sends; the first short send ends the body early.
                for (int64_t left = length; sent && left > 0; left -= chunk.size())
                    sent = sendOnSocket(client, chunk.data(), chunk.size()) ==
                           static_cast<int64_t>(chunk.size());
            } else if (sent) {
                sendOnSocket(client, SMALL_BODY.data(), SMALL_BODY.size());
            }
            closeSocket(client);
        }
    }

    std::string chunk;
    int32_t listener = -1;
    std::atomic<bool> stop{false};
    std::thread worker;
};

std::string benchFile(const char* name) {
    return (std::filesystem::temp_directory_path() / name).string();
}

// Decimal megabytes: for example, the body in 0.5 s is 268,435,456 / 1e6 / 0.5 = 536.9 MB/s.
double megabytesPerSecond(long long ns) {
    return static_cast<double>(BIG_BODY_BYTES) / 1e6 / (static_cast<double>(ns) / 1e9);
}

void BigBodyToFile(benchmark::State& state) {
    BodyServer server;
    const std::string ours = benchFile("tdl_http_bench_engine.bin");
    const std::string theirs = benchFile("tdl_http_bench_curl.bin");
    const std::string url = "http://127.0.0.1:" + std::to_string(server.port) + "/big";
    std::vector<double> engine, curl;
    for (auto _ : state) {
        const long long start = bench::monotonicNs();
        const int32_t result = httpGetToFile(StringValue("127.0.0.1"), StringValue("/big"),
                                             server.port, StringValue(ours.c_str()), 0);
        const long long engineNs = bench::monotonicNs() - start;
        // Under manual time, only the engine's fetch is the iteration's time; curl runs outside
        // it.
        state.SetIterationTime(static_cast<double>(engineNs) / 1e9);
        // A wrong size catches a truncated body even when the call reports success.
        if (result != 1 || std::filesystem::file_size(ours) != BIG_BODY_BYTES) {
            state.SkipWithError("httpGetToFile failed");
            break;
        }
        engine.push_back(megabytesPerSecond(engineNs));
        const bench::ChildRun run = bench::runChild({"/usr/bin/curl", "-s", "-o", theirs, url});
        // Measured from the child's recorded start to the return of runChild, so curl's figure
        // includes its process start-up.
        const long long curlNs = bench::monotonicNs() - run.startedNs;
        if (!run.exitedWithZero || std::filesystem::file_size(theirs) != BIG_BODY_BYTES) {
            state.SkipWithError("curl failed");
            break;
        }
        curl.push_back(megabytesPerSecond(curlNs));
    }
    // Counts every completed iteration, 5 when none was skipped.
    state.SetBytesProcessed(state.iterations() * BIG_BODY_BYTES);
    state.counters["engine_MBps"] = bench::median(engine);
    state.counters["curl_MBps"] = bench::median(curl);
    state.counters["ratio"] = bench::median(engine) / bench::median(curl);
    std::filesystem::remove(ours);
    std::filesystem::remove(theirs);
}
// Five iterations give five engine-then-curl pairs for the medians.
BENCHMARK(BigBodyToFile)->Iterations(5)->UseManualTime()->Unit(benchmark::kMillisecond);

void SmallGets(benchmark::State& state) {
    BodyServer server;
    const StringValue host("127.0.0.1");
    const StringValue path("/small");
    for (auto _ : state) {
        // The server closes each connection after one response, so every GET here opens a new one.
        const StringValue text = httpGetToString(host, path, server.port, 1000, 0);
        if (text.length != static_cast<int32_t>(SMALL_BODY.size())) {
            state.SkipWithError("short body");
            break;
        }
    }
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(SmallGets)->Unit(benchmark::kMicrosecond);

} // namespace

BENCHMARK_MAIN();
