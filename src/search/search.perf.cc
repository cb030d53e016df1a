#include "search/search.h"

#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>

#include "search/evaluator.h"

namespace eqvora {
namespace {

/// Sends the searches' progress lines to /dev/null while it lives, so the report stays readable.
class SilencedStdout {
   public:
    SilencedStdout() {
        std::fflush(stdout);
        saved_ = dup(STDOUT_FILENO);
        const int sink = open("/dev/null", O_WRONLY);
        dup2(sink, STDOUT_FILENO);
        close(sink);
    }
    ~SilencedStdout() {
        std::fflush(stdout);
        dup2(saved_, STDOUT_FILENO);
        close(saved_);
    }
    SilencedStdout(const SilencedStdout&) = delete;
    SilencedStdout& operator=(const SilencedStdout&) = delete;

   private:
    int saved_;
};

/// generate(evaluator, {h, cx, t}, k) on n qubits, n = range(0) and k = range(1), with a fixed-seed
/// evaluator. Items are evaluated circuits: every founder shorter than k, the empty circuit included, is
/// extended by every placed instruction. With --benchmark_min_time=0 one search runs, which is what the
/// command line
///   EQVORA_NUM_THREADS=1 valgrind --tool=callgrind --toggle-collect='eqvora::generate(*' eqvora_bench
///       --benchmark_filter=BM_generate/3/4 --benchmark_min_time=0
/// counts (one thread: the other workers' instructions fall outside the toggle). Real time, since the
/// search may use the worker pool.
void BM_generate(benchmark::State& bench) {
    const auto n = static_cast<std::uint32_t>(bench.range(0));
    const auto k = static_cast<std::uint32_t>(bench.range(1));
    Rng rng({3, 1, 4, 1, 5, 9, 2, 6});
    const Evaluator evaluator(n, rng);
    const WellKnownGates& g = well_known_gates();
    const Gate16 gates[] = {g.h, g.cx, g.t};
    const std::size_t placed = gate_set_instrs(gates, n).size();
    std::size_t explored = 0, classes = 0, stored = 0;
    {
        const SilencedStdout silenced;
        for (auto _ : bench) {
            const RawECCs raw = generate(evaluator, gates, k);
            explored = 0;
            stored = 0;
            for (const auto& [key, ecc] : raw.classes()) {
                if (ecc.size < k) ++explored;
                stored += ecc.circuits.size();
            }
            classes = raw.size();
        }
    }
    bench.SetItemsProcessed(static_cast<std::int64_t>(bench.iterations() * explored * placed));
    bench.counters["classes"] = static_cast<double>(classes);
    bench.counters["stored"] = static_cast<double>(stored);
}
BENCHMARK(BM_generate)
    ->Args({3, 4})
    ->Args({3, 5})
    ->Args({2, 6})
    ->Unit(benchmark::kMillisecond)
    ->UseRealTime();

}  // namespace
}  // namespace eqvora
