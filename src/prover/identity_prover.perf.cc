/*
 * Benchmarks the identity prover on one shared sample of three qubits, the gates h, cx and t, and
 * circuits of up to four instructions. It times building a prover from the sample's classes, one
 * rewriting round of every class identity, and a bounded proof search of every class identity.
 * Each benchmark reports its items as class identities handled per iteration.
 */
#include "prover/identity_prover.h"

#include <benchmark/benchmark.h>

#include "prover/prover_testing.test.h"

namespace eqvora {
namespace {

using testing_helpers::ProverSample;

/// Three qubits, {h, cx, t}, circuits of up to four instructions.
const ProverSample& sample() {
    const WellKnownGates& g = well_known_gates();
    // Built on the first call and then shared by all three benchmarks, so its construction is
    // never timed inside a benchmark loop.
    static const ProverSample SAMPLE = testing_helpers::make_prover_sample(3, {g.h, g.cx, g.t}, 4);
    return SAMPLE;
}

void BM_build_from_eccs(benchmark::State& state) {
    const ProverSample& s = sample();
    NoProgress progress;
    for (auto _ : state) benchmark::DoNotOptimize(IdentityProver::build_from_eccs(s.eccs, progress));
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.identities.size()));
}
BENCHMARK(BM_build_from_eccs)->Unit(benchmark::kMillisecond);

/// One rewriting round of every class identity, growing by up to the argument.
void BM_rewrite_round(benchmark::State& state) {
    const ProverSample& s = sample();
    // Arg 0 allows only replacements no longer than what they replace; Arg 3 lets each grow by up
    // to three instructions.
    const auto extra = static_cast<std::size_t>(state.range(0));
    for (auto _ : state) {
        for (const IdentityCirc& identity : s.identities) {
            benchmark::DoNotOptimize(s.prover.rewrite_round(identity, extra));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.identities.size()));
}
BENCHMARK(BM_rewrite_round)->Arg(0)->Arg(3)->Unit(benchmark::kMillisecond);

void BM_prove_identity(benchmark::State& state) {
    const ProverSample& s = sample();
    for (auto _ : state) {
        for (const IdentityCirc& identity : s.identities) {
            benchmark::DoNotOptimize(s.prover.prove_with_visited(identity, 3, 100'000));
        }
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(s.identities.size()));
}
BENCHMARK(BM_prove_identity)->Unit(benchmark::kMillisecond);

}  // namespace
}  // namespace eqvora
