// Google Benchmark programs that time the engine beside a standard-library peer: pairs named
// "CASE/engine" and "CASE/std" (any Args after them), and a reporter that prints, after the
// usual console output, each pair's CPU times per iteration (the median with repetitions)
// and their ratio.
#pragma once

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <map>
#include <string>
#include <vector>

namespace bench {

class PeerRatioReporter : public benchmark::ConsoleReporter {
  public:
    void ReportRuns(const std::vector<Run>& runs) override {
        ConsoleReporter::ReportRuns(runs);
        for (const Run& run : runs) {
            // One run per case, or with repetitions the median of them.
            const bool median = run.run_type == Run::RT_Aggregate && run.aggregate_name == "median";
            if (run.error_occurred || (run.run_type != Run::RT_Iteration && !median)) continue;
            const std::string name = run.run_name.str();
            for (const char* side : {"/engine", "/std"}) {
                const size_t at = name.find(side);
                if (at == std::string::npos) continue;
                const std::string key = name.substr(0, at) + name.substr(at + std::strlen(side));
                (side[1] == 'e' ? engine_ : peer_)[key] = run.GetAdjustedCPUTime();
                if (std::find(order_.begin(), order_.end(), key) == order_.end())
                    order_.push_back(key);
            }
        }
    }

    void Finalize() override {
        ConsoleReporter::Finalize();
        std::printf("\nCPU time per iteration; ratio = engine / standard library\n");
        std::printf("%-40s %14s %14s %8s\n", "case", "engine", "std", "ratio");
        for (const std::string& key : order_) {
            const auto e = engine_.find(key);
            const auto p = peer_.find(key);
            if (e == engine_.end() || p == peer_.end() || p->second == 0.0) continue;
            std::printf("%-40s %14.1f %14.1f %8.2f\n", key.c_str(), e->second, p->second,
                        e->second / p->second);
        }
    }

  private:
    std::map<std::string, double> engine_, peer_;
    std::vector<std::string> order_;
};

// Runs the registered benchmarks with the reporter above; the body of main.
inline int runWithPeerRatios(int argc, char** argv) {
    benchmark::Initialize(&argc, argv);
    PeerRatioReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
    return 0;
}

} // namespace bench
