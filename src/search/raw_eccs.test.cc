#include "search/raw_eccs.h"

#include <gtest/gtest.h>

#include <random>
#include <vector>

#include "search/evaluator.h"

namespace eqvora {
namespace {

const WellKnownGates& G = well_known_gates();

using Instrs = std::vector<Instr>;

/// The definition: scan with a set of used qubits; an instruction none of whose qubits is used yet is free.
Instrs free_instrs(Instrs c) {
    Instrs out;
    std::vector<bool> used(256, false);
    for (Instr i : c) {
        if ((i.q0 == NO_QUBIT || !used[i.q0]) && (i.q1 == NO_QUBIT || !used[i.q1])) out.push_back(i);
        if (i.q0 != NO_QUBIT) used[i.q0] = true;
        if (i.q1 != NO_QUBIT) used[i.q1] = true;
    }
    return out;
}

Instrs reversed(Instrs c) { return Instrs(c.rbegin(), c.rend()); }
Instrs listed(std::span<const Instr> s) { return Instrs(s.begin(), s.end()); }

/// Ends extended one instruction at a time equal the ends of the whole circuit scanned from either end,
/// for circuits mixing one- and two-qubit instructions, repeated qubits, high qubit bytes and instructions
/// without qubits.
TEST(CircuitEnds, ExtendingEqualsScanningTheWholeCircuit) {
    std::mt19937 rng(7);
    const std::uint8_t qubits[] = {0, 1, 2, 3, 200};
    for (int round = 0; round < 300; ++round) {
        Instrs c;
        CircuitEnds ends = CircuitEnds::of({});
        for (int k = 0; k < 10; ++k) {
            const std::uint8_t a = qubits[rng() % 5], b = qubits[rng() % 5];
            const bool two = a != b && rng() % 2;
            const Instr i = rng() % 8 == 0 ? Instr{G.h} : (two ? Instr{G.cx, a, b} : Instr{G.t, a});
            c.push_back(i);
            ends = ends.extended(i);
            ASSERT_EQ(listed(ends.front()), free_instrs(c));
            ASSERT_EQ(listed(ends.back()), free_instrs(reversed(c)));
            ASSERT_EQ(listed(CircuitEnds::of(c).front()), listed(ends.front()));
        }
    }
}

/// Filing by hand under made-up keys: a class keeps its front and back gate keys apart however they
/// arrive, and drops a circuit that shares either kind of key with it.
TEST(RawECCs, FilingKeepsFrontAndBackGateKeysApart) {
    Rng rng({5, 4, 3, 2, 1, 0, 9, 8});
    const Evaluator e(2, rng);
    RawECCs map(e);
    const Permutation id = Permutation::identity(2);
    const Permutation swap = Permutation::from_values(std::vector<std::uint32_t>{1, 0});
    const auto file = [&](Instrs c, Permutation front, Permutation back) {
        return map.file(42, front, back, ROOT, c, CircuitEnds::of(c));
    };
    EXPECT_TRUE(file({{G.h, 0}, {G.t, 0}}, id, id).new_class);  // front h(0), back t(0)
    const CircuitECC* ecc = map.find(42);
    ASSERT_NE(ecc, nullptr);
    EXPECT_EQ(listed(ecc->front_gates()), (Instrs{{G.h, 0}}));
    EXPECT_EQ(listed(ecc->back_gates()), (Instrs{{G.t, 0}}));
    // Relabelled through the swap, h(0) and t(0) become h(1) and t(1): new keys, retained.
    EXPECT_FALSE(file({{G.h, 0}, {G.cx, 0, 1}, {G.t, 0}}, swap, swap).new_class);
    EXPECT_EQ(listed(ecc->front_gates()), (Instrs{{G.h, 0}, {G.h, 1}}));
    EXPECT_EQ(listed(ecc->back_gates()), (Instrs{{G.t, 0}, {G.t, 1}}));
    EXPECT_EQ(ecc->circuits.size(), 2u);
    // A back key t(0) already present: dropped, nothing added.
    EXPECT_FALSE(file({{G.x, 1}, {G.t, 0}}, id, id).new_class);
    EXPECT_EQ(ecc->circuits.size(), 2u);
    EXPECT_EQ(ecc->gate_keys.size(), 4u);
    EXPECT_EQ(map.tree().size(), 2u);
}

}  // namespace
}  // namespace eqvora
