#pragma once
/// Provers shared by the prover tests: small real collections, the provers built from them and their
/// class identities, each made once per test process.

#include <algorithm>
#include <random>
#include <tuple>
#include <vector>

#include "circ/gate/gates.h"
#include "identity/circ_testing.h"
#include "identity/selection.h"
#include "prover/identity_prover.h"
#include "prover/selection_masks.h"
#include "search/eccs.h"
#include "search/evaluator.h"
#include "search/search.h"
#include "util/progress.h"

namespace eqvora::testing_helpers {

struct ProverSample {
    ECCs eccs;
    IdentityProver prover;
    /// The identities of the classes, sorted, without repeats: what the build adds.
    std::vector<IdentityCirc> identities;
};

inline ProverSample make_prover_sample(std::uint32_t nqubits, std::vector<Gate16> gates,
                                       std::uint32_t max_size) {
    ProverSample sample;
    sample.eccs = simplify(generate(Evaluator::from_os(nqubits), gates, max_size)).filter_single();
    NoProgress progress;
    sample.prover = IdentityProver::build_from_eccs(sample.eccs, progress);
    for (const auto& triple : sample.eccs.to_identity_circuits()) {
        sample.identities.push_back(std::get<0>(triple));
    }
    sample.identities.erase(std::unique(sample.identities.begin(), sample.identities.end()),
                            sample.identities.end());
    return sample;
}

/// Two qubits, {h, cx}, circuits of up to three instructions.
inline const ProverSample& h_cx_sample() {
    static const ProverSample SAMPLE =
        make_prover_sample(2, {well_known_gates().h, well_known_gates().cx}, 3);
    return SAMPLE;
}

/// Two qubits, {h, cx, t}, circuits of up to four instructions.
inline const ProverSample& h_cx_t_sample() {
    const WellKnownGates& g = well_known_gates();
    static const ProverSample SAMPLE = make_prover_sample(2, {g.h, g.cx, g.t}, 4);
    return SAMPLE;
}

/// An identity of `len` h gates on one qubit (len even).
inline IdentityCirc h_ring(std::size_t len) {
    InstrVec instrs;
    for (std::size_t k = 0; k < len; ++k) instrs.push_back(Instr{well_known_gates().h, 0});
    return IdentityCirc(Circ(std::move(instrs)));
}

/// C followed by its inverse in canonical form; swaps in C leave a trailing permutation, and qubits that
/// C touches once give wires whose only neighbour is the instruction itself.
inline IdentityCirc random_identity(std::mt19937& rng, std::size_t half) {
    const WellKnownGates& g = well_known_gates();
    const Gate16 single[] = {g.h, g.t, g.x};
    const Gate16 pair[] = {g.cx, g.swap};
    InstrVec instrs;
    for (std::size_t k = 0; k < half; ++k) {
        const auto a = static_cast<std::uint8_t>(rng() % 3);
        if (rng() % 2 == 0) {
            instrs.push_back(two(pair[rng() % 2], a, static_cast<std::uint8_t>((a + 1 + rng() % 2) % 3)));
        } else {
            instrs.push_back(one(single[rng() % 3], a));
        }
    }
    const Circ c(std::move(instrs), Permutation::identity(3));
    return rotate_representative(c + c.inverse());
}

/// The class identities of {h, cx, t} and random identities with swaps and single-touch wires.
inline std::vector<IdentityCirc> sample_identities() {
    std::vector<IdentityCirc> identities = h_cx_t_sample().identities;
    std::mt19937 rng(11);
    for (int k = 0; k < 40; ++k) identities.push_back(random_identity(rng, 2 + rng() % 5));
    return identities;
}

/// split_selection of every valid selection of `identity`, in the table's order.
inline std::vector<std::optional<std::pair<Circ, Circ>>> cuts_of_valid_selections(const IdentityCirc& identity) {
    std::vector<std::optional<std::pair<Circ, Circ>>> cuts;
    const SelectionMasks masks{RingNeighbours(identity)};
    for (const SelectionMasks::Mask mask : masks.valid_selections(identity.len())) {
        std::vector<std::uint8_t> positions;
        for (std::size_t p = 0; p < identity.len(); ++p) {
            if ((mask >> p & 1) != 0) positions.push_back(static_cast<std::uint8_t>(p));
        }
        cuts.push_back(split_selection(identity, positions));
    }
    return cuts;
}

}  // namespace eqvora::testing_helpers
