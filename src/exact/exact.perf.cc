#include <benchmark/benchmark.h>

#include <algorithm>
#include <bit>
#include <vector>

#include "exact/exact_circuits.h"
#include "util/rng.h"

namespace eqvora {
namespace {

/// Random {h, cx, t} circuits of `len` instructions on `nqubits` qubits, drawn from a fixed seed.
std::vector<std::vector<Instr>> random_circuits(std::uint32_t nqubits, std::uint32_t len, std::size_t count) {
    const WellKnownGates& g = well_known_gates();
    const Gate16 gates[] = {g.h, g.cx, g.t};
    Rng rng = Rng::from_seed(3);
    std::vector<std::vector<Instr>> lists(count);
    for (auto& list : lists) {
        for (std::uint32_t k = 0; k < len; ++k) {
            const Gate16 gate = gates[rng.next_u32() % 3];
            const auto a = static_cast<std::uint8_t>(rng.next_u32() % nqubits);
            const auto b = static_cast<std::uint8_t>((a + 1 + rng.next_u32() % (nqubits - 1)) % nqubits);
            list.push_back(gate == g.cx ? Instr{gate, a, b} : Instr{gate, a, NO_QUBIT});
        }
    }
    return lists;
}

/// What certifying one circuit of a class costs: its exact unitary, and the comparison with the class's
/// first circuit's (computed beforehand; here the same circuit's, so that the comparison runs to its end).
/// Arguments: qubits, instructions. The counter `coefficient_bits` is the bit length of the largest
/// coefficient met.
void BM_certify_circuit(benchmark::State& bench) {
    const auto nqubits = static_cast<std::uint32_t>(bench.range(0));
    const auto lists = random_circuits(nqubits, static_cast<std::uint32_t>(bench.range(1)), 64);
    const CyclotomicRing ring(8);
    std::vector<ExactUnitary> firsts(lists.size(), ExactUnitary(ring, nqubits));
    std::int64_t largest = 0;
    for (std::size_t k = 0; k < lists.size(); ++k) {
        compute_exact_unitary(lists[k], firsts[k]);
        largest = std::max(largest, firsts[k].largest_coefficient());
    }
    ExactUnitary other(ring, nqubits);
    std::size_t k = 0;
    for (auto _ : bench) {
        compute_exact_unitary(lists[k], other);
        benchmark::DoNotOptimize(same_up_to_phase(firsts[k], other));
        k = (k + 1) % lists.size();
    }
    const auto bits = std::bit_width(static_cast<std::uint64_t>(largest));
    bench.counters["coefficient_bits"] = static_cast<double>(bits);
    bench.SetItemsProcessed(bench.iterations());
}
BENCHMARK(BM_certify_circuit)->Args({3, 8})->Args({5, 6});

}  // namespace
}  // namespace eqvora
