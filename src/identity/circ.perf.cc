/*
 * Measures the canonical-form searches and subcircuit-selection validation on reproducible random
 * circuits made of h, t and cx. The rotation benchmarks feed C + inverse(C), which is an identity
 * of twice C's length. Selection validation is timed two ways: against the circuit directly, or
 * through a neighbour table built from it.
 */
#include <benchmark/benchmark.h>

#include <random>

#include "identity/circ.h"
#include "identity/identity_circ.h"
#include "identity/selection.h"

namespace eqvora {
namespace {

/// A reproducible circuit of `len` instructions from {h, t, cx} on n qubits, identity permutation.
Circ bench_circ(std::uint32_t n, std::size_t len) {
    const WellKnownGates& g = well_known_gates();
    // The seed depends only on n and len, so each argument pair times the same circuit on every
    // run.
    std::mt19937 rng(n * 100 + static_cast<std::uint32_t>(len));
    InstrVec instrs;
    for (std::size_t k = 0; k < len; ++k) {
        const auto a = static_cast<std::uint8_t>(rng() % n);
        if (rng() % 2 == 0) {
            // Draws from n - 1 values and steps over a, so the target differs from the control;
            // with n=3 and a=1, b in {0,1} becomes {0,2}.
            auto b = static_cast<std::uint8_t>(rng() % (n - 1));
            if (b >= a) ++b;
            instrs.push_back(Instr{g.cx, a, b});
        } else {
            instrs.push_back(Instr{rng() % 2 ? g.h : g.t, a, NO_QUBIT});
        }
    }
    return Circ(std::move(instrs), Permutation::identity(n));
}

/// Args: qubits, instructions.
void BM_representative(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const Circ c = bench_circ(n, static_cast<std::size_t>(state.range(1)));
    // DoNotOptimize keeps the result alive so the search is not optimised away.
    for (auto _ : state) benchmark::DoNotOptimize(c.representative_with_perm());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_representative)->Args({3, 6})->Args({3, 12})->Args({5, 6})->Args({5, 12});

/// Args: qubits, instructions of the identity C + inverse(C).
void BM_rotate_representative(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    // The second argument is halved because c + c.inverse() doubles the instruction count.
    const Circ c = bench_circ(n, static_cast<std::size_t>(state.range(1) / 2));
    const Circ identity = c + c.inverse();
    for (auto _ : state) benchmark::DoNotOptimize(rotate_representative(identity));
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_rotate_representative)->Args({3, 6})->Args({3, 12})->Args({5, 6})->Args({5, 12});

/// The candidate search alone, without the randomized check of the result.
void BM_smallest_rotation(benchmark::State& state) {
    const auto n = static_cast<std::uint32_t>(state.range(0));
    const Circ c = bench_circ(n, static_cast<std::size_t>(state.range(1) / 2));
    const Circ identity = c + c.inverse();
    for (auto _ : state) benchmark::DoNotOptimize(identity.smallest_rotation());
    state.SetItemsProcessed(state.iterations());
}
BENCHMARK(BM_smallest_rotation)->Args({3, 12})->Args({5, 12});

/// Validating every selection of a 12-instruction identity; with arg 1 the neighbours come from a table
/// built once per identity.
void BM_validate_all_selections(benchmark::State& state) {
    const Circ c = bench_circ(3, 6);
    // A 6-instruction circuit and its inverse give the 12-instruction identity that the selections
    // are listed for.
    const IdentityCirc identity = rotate_representative(c + c.inverse());
    const SelectionList& selections = subcircuit_selections(identity.len());
    for (auto _ : state) {
        std::size_t valid = 0;
        if (state.range(0) == 1) {
            // The table is built inside the timed loop, so its cost counts in every iteration of
            // the arg-1 variant.
            const RingNeighbours neighbours(identity);
            for (std::size_t s = 0; s < selections.size(); ++s) {
                valid += is_valid_selection(neighbours, selections[s]);
            }
        } else {
            for (std::size_t s = 0; s < selections.size(); ++s) {
                valid += is_valid_selection(identity, selections[s]);
            }
        }
        benchmark::DoNotOptimize(valid);
    }
    // Items are selections checked, so the rates of the two variants compare directly.
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(selections.size()));
}
BENCHMARK(BM_validate_all_selections)->Arg(0)->Arg(1);

}  // namespace
}  // namespace eqvora
