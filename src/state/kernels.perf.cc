#include "state/kernels.h"

#include <benchmark/benchmark.h>

namespace eqvora {
namespace {

/// One application of a gate on qubits (0) or (0, 1) of a random state of `range(1)` qubits, by gate id
/// (`range(0)`). Unitary gates keep the state bounded however often they run.
void BM_apply(benchmark::State& bench) {
    const Gate16 gate{static_cast<std::uint16_t>(bench.range(0))};
    Rng rng({1, 2, 3, 4, 5, 6, 7, 8});
    StateVec state = StateVec::random(static_cast<std::uint32_t>(bench.range(1)), rng);
    const Instr instr = gate_nqargs(gate) == 1 ? Instr{gate, 0} : Instr{gate, 0, 1};
    for (auto _ : bench) {
        apply(state, instr);
        benchmark::DoNotOptimize(state.re());
    }
    bench.SetLabel(gate_display(gate));
    bench.SetItemsProcessed(bench.iterations());
}

void gate_args(benchmark::internal::Benchmark* b) {
    const WellKnownGates& g = well_known_gates();
    // The nine dedicated gates, then y (generic, one qubit) and cz (generic, two qubits).
    const Gate16 gates[] = {g.x, g.h, g.z, g.s, g.sdg, g.t, g.tdg, g.cx, g.swap, Gate16{4}, Gate16{10}};
    for (std::int64_t n : {3, 5}) {
        for (Gate16 gate : gates) b->Args({gate.id, n});
    }
}
BENCHMARK(BM_apply)->Apply(gate_args);

}  // namespace
}  // namespace eqvora
