#include "search/eccs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "search/evaluator.h"
#include "search/raw_eccs.h"
#include "search/search.h"
#include "util/failure.h"

namespace eqvora {
namespace {

const WellKnownGates& G = well_known_gates();

Permutation perm(std::vector<std::uint32_t> values) { return Permutation::from_values(values); }

TEST(EccsFromClasses, ACollectionFromSimplifyComesBackUnchanged) {
    const Gate16 gates[] = {G.h, G.cx, G.t};
    const ECCs simplified = simplify(generate(Evaluator::from_os(3), gates, 3));
    std::vector<std::vector<Circ>> classes;
    for (auto ecc = simplified.eccs.rbegin(); ecc != simplified.eccs.rend(); ++ecc) {
        classes.push_back(ecc->circuits);
    }
    EXPECT_EQ(eccs_from_classes(classes, 3), simplified);
}

TEST(EccsFromClasses, PadsPermutationsAndRelabelsSoThatTheFirstCircuitUsesTheLowestQubits) {
    const std::vector<std::vector<Circ>> classes = {
        {Circ(InstrVec{Instr{G.h, 2}, Instr{G.h, 2}}), Circ(InstrVec{Instr{G.x, 1}}, perm({1, 0}))}};
    const ECCs eccs = eccs_from_classes(classes, 3);
    ASSERT_EQ(eccs.eccs.size(), 1u);
    // Qubit 2 becomes 0, and 0 becomes 2: the relabelling (2 1 0).
    EXPECT_EQ(eccs.eccs[0].circuits, (std::vector<Circ>{Circ(InstrVec{Instr{G.h, 0}, Instr{G.h, 0}}, perm({0, 1, 2})),
                                                        Circ(InstrVec{Instr{G.x, 1}}, perm({0, 2, 1}))}));
}

TEST(EccsFromClasses, RefusesEmptyClassesAndWideCircuits) {
    EXPECT_THROW(eccs_from_classes({{}}, 2), ValueError);
    EXPECT_THROW(eccs_from_classes({{Circ(InstrVec{Instr{G.x, 2}})}}, 2), ValueError);
    EXPECT_THROW(eccs_from_classes({}, 9), ValueError);
}

}  // namespace
}  // namespace eqvora
