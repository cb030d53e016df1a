#include "search/evaluator.h"

#include <benchmark/benchmark.h>

#include <vector>

#include "state/kernels.h"

namespace eqvora {
namespace {

/// 64 random circuits of `length` instructions from {h, t, tdg, cx} on `n` qubits (fixed seed).
std::vector<std::vector<Instr>> random_circuits(std::uint32_t n, std::uint32_t length) {
    const WellKnownGates& g = well_known_gates();
    Rng rng({9, 8, 7, 6, 5, 4, 3, 2});
    std::vector<std::vector<Instr>> circuits(64);
    for (auto& circuit : circuits) {
        while (circuit.size() < length) {
            const std::uint8_t a = static_cast<std::uint8_t>(rng.next_u32() % n);
            const std::uint8_t b = static_cast<std::uint8_t>(rng.next_u32() % n);
            switch (rng.next_u32() % 4) {
                case 0:
                    circuit.push_back({g.h, a});
                    break;
                case 1:
                    circuit.push_back({g.t, a});
                    break;
                case 2:
                    circuit.push_back({g.tdg, a});
                    break;
                default:
                    if (a != b) circuit.push_back({g.cx, a, b});
            }
        }
    }
    return circuits;
}

/// Evaluator::key on qubits `range(0)`, circuit length `range(1)`.
void BM_evaluator_key(benchmark::State& bench) {
    const auto n = static_cast<std::uint32_t>(bench.range(0));
    Rng rng({1, 1, 2, 3, 5, 8, 13, 21});
    const Evaluator evaluator(n, rng);
    const auto circuits = random_circuits(n, static_cast<std::uint32_t>(bench.range(1)));
    std::size_t k = 0;
    for (auto _ : bench) {
        benchmark::DoNotOptimize(evaluator.key(circuits[k++ % circuits.size()]));
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_evaluator_key)->ArgsProduct({{3, 5}, {4, 8}});

/// The same kernel work without canonicalization: the circuit forward on a copy of the symmetric state and
/// its adjoint backward on a copy of the random state (adjoints resolved beforehand), then one hash.
void BM_bare_passes(benchmark::State& bench) {
    const auto n = static_cast<std::uint32_t>(bench.range(0));
    Rng rng({1, 1, 2, 3, 5, 8, 13, 21});
    const Evaluator evaluator(n, rng);
    const auto circuits = random_circuits(n, static_cast<std::uint32_t>(bench.range(1)));
    std::vector<std::vector<Instr>> backward;
    for (const auto& circuit : circuits) {
        auto& b = backward.emplace_back();
        for (auto it = circuit.rbegin(); it != circuit.rend(); ++it)
            b.push_back(Instr{gate_adjoint(it->gate), it->q0, it->q1});
    }
    std::size_t k = 0;
    for (auto _ : bench) {
        const std::size_t i = k++ % circuits.size();
        StateVec fwd = evaluator.sym();
        for (Instr instr : circuits[i]) apply(fwd, instr);
        StateVec bwd = evaluator.rnd();
        for (Instr instr : backward[i]) apply(bwd, instr);
        benchmark::DoNotOptimize(fwd.re());
        benchmark::DoNotOptimize(bwd.hash_value());
    }
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_bare_passes)->ArgsProduct({{3, 5}, {4, 8}});

}  // namespace
}  // namespace eqvora
