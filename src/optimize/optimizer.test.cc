#include "optimize/optimizer.h"

#include <gtest/gtest.h>

#include "identity/circ_testing.h"
#include "optimize/rewriter.h"
#include "optimize/rotation_merging.h"
#include "search/eccs.h"
#include "state/kernels.h"
#include "state/state_vec.h"
#include "util/rng.h"

namespace eqvora {
namespace {

using namespace testing_helpers;

const WellKnownGates& G = well_known_gates();

FlatGate flat(Instr i) {
    FlatGate g{i.gate.id, {i.q0}};
    if (i.q1 != NO_QUBIT) g.qubits.push_back(i.q1);
    return g;
}

std::vector<FlatGate> flats(std::initializer_list<Instr> instrs) {
    std::vector<FlatGate> out;
    for (Instr i : instrs) out.push_back(flat(i));
    return out;
}

InstrVec instrs_of(const std::vector<FlatGate>& gates) {
    InstrVec out;
    for (const FlatGate& g : gates) {
        out.push_back(Instr{Gate16{static_cast<std::uint16_t>(g.op)}, static_cast<std::uint8_t>(g.qubits[0]),
                            g.qubits.size() > 1 ? static_cast<std::uint8_t>(g.qubits[1]) : NO_QUBIT});
    }
    return out;
}

/// The rule set of the given classes.
RuleSet rules_of(std::vector<std::vector<Circ>> classes, std::uint32_t nqubits) {
    const RuleSet set = RuleSet::from_eccs(eccs_from_classes(std::move(classes), nqubits));
    EXPECT_EQ(set.rejected(), 0u);
    return set;
}

/// Applies the only rule that starts at `node` with the first rule of the set.
bool rewrite_at(GateDag& dag, const RuleSet& rules, std::uint32_t node) {
    Rewriter rewriter(dag);
    Occurrence found;
    std::vector<std::uint32_t> touched;
    for (std::uint32_t r : rules.starting_with(dag.op(node))) {
        if (rewriter.match(rules.rules()[r], node, found) && rewriter.apply(rules.rules()[r], found, touched)) {
            return true;
        }
    }
    return false;
}

const std::vector<Circ> COMMUTING_CX{Circ({two(G.cx, 0, 1), two(G.cx, 2, 1)}), Circ({two(G.cx, 2, 1), two(G.cx, 0, 1)})};

TEST(GateDag, ReadsBackItsGatesAndRefusesBadQubits) {
    const auto gates = flats({one(G.h, 0), two(G.cx, 0, 2), one(G.t, 1), two(G.cx, 2, 1)});
    const GateDag dag(3, gates);
    EXPECT_EQ(dag.gates(), gates);
    EXPECT_EQ(dag.wire_map(), (std::vector<std::uint32_t>{0, 1, 2}));
    EXPECT_THROW(GateDag(2, flats({two(G.cx, 0, 2)})), ValueError);
    EXPECT_THROW(GateDag(2, std::vector<FlatGate>{FlatGate{G.cx.id, {1, 1}}}), ValueError);
}

TEST(Rewriter, ASwapOfThreeCxBecomesAWireMapThatRelabelsTheRest) {
    const RuleSet rules = rules_of({{Circ({}, Permutation::from_values(std::array<std::uint32_t, 2>{1, 0})),
                                     Circ({two(G.cx, 0, 1), two(G.cx, 1, 0), two(G.cx, 0, 1)})}},
                                   2);
    GateDag dag(2, flats({one(G.h, 0), two(G.cx, 0, 1), two(G.cx, 1, 0), two(G.cx, 0, 1), one(G.t, 0)}));
    const std::uint32_t first_cx = dag.next_in_order(dag.first_in_order());
    ASSERT_TRUE(rewrite_at(dag, rules, first_cx));
    // The t that followed on wire 0 now acts on the value that the swap had moved to wire 1.
    EXPECT_EQ(dag.gates(), flats({one(G.h, 0), one(G.t, 1)}));
    EXPECT_EQ(dag.wire_map(), (std::vector<std::uint32_t>{1, 0}));
}

TEST(Rewriter, AnOccurrenceWithAPathOutAndBackIsNotReplaced) {
    // cx(0, 1) and cx(2, 1) commute, but in cx(0, 1) cx(0, 2) cx(2, 1) the middle gate depends on the first
    // and the last on it: the two cannot be swapped around it.
    const RuleSet rules = rules_of({COMMUTING_CX}, 3);
    const auto gates = flats({two(G.cx, 0, 1), two(G.cx, 0, 2), two(G.cx, 2, 1)});
    GateDag dag(3, gates);
    EXPECT_FALSE(rewrite_at(dag, rules, dag.first_in_order()));
    EXPECT_EQ(dag.gates(), gates);
    // Without the path the rule applies, and the gate in between that does not depend on it stays before.
    GateDag free(4, flats({two(G.cx, 0, 1), one(G.h, 3), two(G.cx, 2, 1)}));
    EXPECT_TRUE(rewrite_at(free, rules, free.first_in_order()));
    EXPECT_EQ(free.gates(), flats({one(G.h, 3), two(G.cx, 2, 1), two(G.cx, 0, 1)}));
}

struct MergeCase {
    std::vector<Instr> input;
    std::vector<Instr> merged;
};

class RotationMerging : public ::testing::TestWithParam<MergeCase> {};

TEST_P(RotationMerging, MergesEqualParitiesExactly) {
    const MergeCase& c = GetParam();
    std::vector<FlatGate> input;
    for (Instr i : c.input) input.push_back(flat(i));
    const std::vector<Gate16> phases{G.t, G.tdg, G.s, G.sdg, G.z};
    GateDag dag(3, input);
    std::vector<std::uint32_t> touched;
    EXPECT_EQ(merge_rotations(dag, phases, touched), c.merged.size() != c.input.size());
    const InstrVec got = instrs_of(dag.gates());
    EXPECT_EQ(display_instrs(got), display_instrs(InstrVec(std::span<const Instr>(c.merged))));
    Rng rng = Rng::from_seed(1);
    StateVec a = StateVec::random(3, rng), b = a;
    for (Instr instr : instrs_of(input)) apply(a, instr);
    for (Instr instr : got) apply(b, instr);
    EXPECT_NEAR(overlap_modulus(a, b), 1.0, 1e-9);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, RotationMerging,
    ::testing::Values(MergeCase{{one(G.t, 0), one(G.t, 0)}, {one(G.s, 0)}},
                      MergeCase{{one(G.t, 0), one(G.tdg, 0)}, {}},
                      // The parity of wire 1 after cx(0, 1) cx(0, 1) is its own again.
                      MergeCase{{one(G.t, 1), two(G.cx, 0, 1), two(G.cx, 0, 1), one(G.t, 1)},
                                {one(G.s, 1), two(G.cx, 0, 1), two(G.cx, 0, 1)}},
                      // Across a swap made of cx, a phase follows its value to the other wire.
                      MergeCase{{one(G.t, 0), two(G.cx, 0, 1), two(G.cx, 1, 0), two(G.cx, 0, 1), one(G.t, 1)},
                                {one(G.s, 0), two(G.cx, 0, 1), two(G.cx, 1, 0), two(G.cx, 0, 1)}},
                      // x negates the parity: t on it turns the other way.
                      MergeCase{{one(G.x, 0), one(G.t, 0), one(G.x, 0), one(G.tdg, 0)},
                                {one(G.x, 0), one(G.s, 0), one(G.x, 0)}},
                      // h gives its wire a fresh variable.
                      MergeCase{{one(G.t, 0), one(G.h, 0), one(G.t, 0)}, {one(G.t, 0), one(G.h, 0), one(G.t, 0)}}));

TEST(Optimizer, ASeedAndAWorkBudgetReproduceARunWhoseLogReplays) {
    const RuleSet rules = rules_of({COMMUTING_CX, {Circ({two(G.cx, 0, 1), two(G.cx, 0, 1)}), Circ({}, Permutation::identity(2))}}, 3);
    // The first and third cx cancel once the second has moved out of the way.
    const auto gates = flats({two(G.cx, 0, 1), two(G.cx, 2, 1), two(G.cx, 0, 1), one(G.h, 2), two(G.cx, 2, 1)});
    OptimizeOptions options;
    options.gate_cost.assign(BUILTIN_GATE_COUNT, 1);
    options.max_rewrites = 50;
    options.seed = 9;
    options.phase_gates = {G.t, G.tdg};
    const OptimizeResult first = optimize_circuit(3, gates, rules, options);
    const OptimizeResult second = optimize_circuit(3, gates, rules, options);
    EXPECT_EQ(first.gates, flats({two(G.cx, 2, 1), one(G.h, 2), two(G.cx, 2, 1)}));
    EXPECT_EQ(first.gates, second.gates);
    EXPECT_EQ(first.log, second.log);
    const OptimizeResult replayed = replay_log(3, gates, rules, first.log, options.phase_gates);
    EXPECT_EQ(replayed.gates, first.gates);
    EXPECT_EQ(replayed.wire_map, first.wire_map);
}

}  // namespace
}  // namespace eqvora
