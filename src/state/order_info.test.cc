/*
 * Checks OrderInfo, which splits qubits into ordered classes of tied keys and refines one class at
 * a time with a state, and candidates(mask, n), which lists the permutations that reorder
 * positions only inside tied runs. order() gives qubits by key, bounds() the end position of each
 * class, and as_bits() gives that order as a permutation plus a mask whose bit k means positions k
 * and k+1 still tie.
 */
#include "state/order_info.h"

#include <gtest/gtest.h>

#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"

namespace eqvora {
namespace {

using Values = std::vector<std::uint32_t>;

// Copies the span into a vector so EXPECT_EQ can compare and print it.
Values values_of(std::span<const std::uint32_t> s) { return {s.begin(), s.end()}; }
Permutation perm(Values v) { return Permutation::from_values(v); }


/// A three-qubit state whose qubit keys are set through the amplitudes of index 2^q (only q set) and
/// 7 - 2^q (all but q set); everything else is zero.
StateVec keyed_state(double single0, double single1, double single2, double all_but0 = 0.0,
                     double all_but1 = 0.0, double all_but2 = 0.0) {
    StateVec s = StateVec::zeros(3);
    s.set_amplitude(1, single0);
    s.set_amplitude(2, single1);
    s.set_amplitude(4, single2);
    // Indices 6, 5 and 3 are 7 - 1, 7 - 2 and 7 - 4, the all-but-q indices of qubits 0, 1 and 2.
    s.set_amplitude(6, all_but0);
    s.set_amplitude(5, all_but1);
    s.set_amplitude(3, all_but2);
    return s;
}

// One class of n qubits ties n - 1 adjacent pairs: three qubits give mask 0b11, one qubit gives no
// pair and so no equivalence, and zero qubits leave the single bound 0.
TEST(OrderInfo, FreshOrderingIsOneClass) {
    const OrderInfo three(3);
    EXPECT_EQ(three.n_eqclasses(), 1u);
    EXPECT_TRUE(three.has_eq());
    EXPECT_EQ(three.first_eqclass(), 0u);
    EXPECT_EQ(three.as_bits().perm, Permutation::identity(3));
    EXPECT_EQ(three.as_bits().mask, 0b11u);

    const OrderInfo one(1);
    EXPECT_FALSE(one.has_eq());
    EXPECT_EQ(one.first_eqclass(), std::nullopt);
    EXPECT_EQ(one.as_bits().perm, Permutation::identity(1));
    EXPECT_EQ(one.as_bits().mask, 0u);

    const OrderInfo none(0);
    EXPECT_EQ(values_of(none.bounds()), Values{0});
    EXPECT_EQ(none.as_bits().perm, Permutation::identity(0));
    EXPECT_EQ(none.as_bits().mask, 0u);
}

TEST(OrderInfo, RefineSortsStablyAndSplitsWhereKeysDiffer) {
    // Qubits 0 and 2 tie; qubit 1 has the smaller key.
    OrderInfo info(3);
    // Keys here are qubit 0 (0.5, 0.3), qubit 1 (0.1, 0.0), qubit 2 (0.5, 0.3); the stable sort
    // keeps 0 before 2, giving classes [0, 1) and [1, 3).
    info.refine(0, keyed_state(0.5, 0.1, 0.5, 0.3, 0.0, 0.3));
    EXPECT_EQ(values_of(info.order()), (Values{1, 0, 2}));
    EXPECT_EQ(values_of(info.bounds()), (Values{1, 3}));
    EXPECT_EQ(info.as_bits().perm, perm({1, 0, 2}));
    EXPECT_EQ(info.as_bits().mask, 0b10u);
    EXPECT_EQ(info.first_eqclass(), 1u);
    EXPECT_EQ(info.first_eqclass_after(2), std::nullopt);

    // A second state breaks the tie inside class 1 only (the later components decide).
    info.refine(1, keyed_state(0.5, 0.0, 0.5, 0.3, 0.0, 0.2));
    // Only the all-but components differ, 0.3 for qubit 0 against 0.2 for qubit 2, so qubit 2
    // moves ahead of qubit 0 and every class has one member.
    EXPECT_EQ(values_of(info.order()), (Values{1, 2, 0}));
    EXPECT_EQ(values_of(info.bounds()), (Values{1, 2, 3}));
    EXPECT_FALSE(info.has_eq());
    EXPECT_EQ(info.as_bits().mask, 0u);
}

TEST(OrderInfo, NegativeComponentsSortLast) {
    OrderInfo info(3);
    // Quantized keys compare as unsigned, so 0.0 < 0.2 < -0.1 and the order is 2, 1, 0.
    info.refine(0, keyed_state(-0.1, 0.2, 0.0));
    EXPECT_EQ(values_of(info.order()), (Values{2, 1, 0}));
    EXPECT_EQ(info.n_eqclasses(), 3u);
}

TEST(OrderInfo, RandomStatesTieAllOrNoQubits) {
    Rng rng({4, 8, 15, 16, 23, 42, 0, 0});
    OrderInfo symmetric(3);
    // A symmetric state gives every qubit the same key, so nothing splits and the order stays the
    // identity.
    symmetric.refine(0, StateVec::random_symmetric(3, rng));
    EXPECT_EQ(symmetric.n_eqclasses(), 1u);
    EXPECT_EQ(symmetric.as_bits().perm, Permutation::identity(3));

    const StateVec random = StateVec::random(5, rng);
    OrderInfo info(5);
    info.refine(0, random);
    EXPECT_EQ(info.n_eqclasses(), 5u);
    EXPECT_EQ(info.as_bits().mask, 0u);
    EXPECT_EQ(canonical_order(random), info.as_bits().perm);
}

TEST(OrderInfo, RefineChecksClassAndQubits) {
    OrderInfo info(3);
    // The class index must be below n_eqclasses() (1 here) and the state must match the ordering's
    // qubit count; both fail with InternalFailure.
    EXPECT_EQ(failure_of<InternalFailure>([&] { info.refine(1, StateVec::zeros(3)); }), bounds_message(1, 1));
    EXPECT_EQ(failure_of<InternalFailure>([&] { info.refine(0, StateVec::zeros(2)); }), bounds_message(4, 4));
}

TEST(Candidates, ListsForSmallMasks) {
    const auto list = [](std::uint32_t mask, std::uint32_t n) {
        const auto span = candidates(mask, n);
        return std::vector<Permutation>(span.begin(), span.end());
    };
    // Mask 1 ties positions 0 and 1, giving the identity and their swap; mask 0 ties nothing and
    // gives only the identity.
    EXPECT_EQ(list(0, 5), std::vector{Permutation::identity(5)});
    EXPECT_EQ(list(1, 5), (std::vector{perm({0, 1, 2, 3, 4}), perm({1, 0, 2, 3, 4})}));
    EXPECT_EQ(list(1, 3), (std::vector{perm({0, 1, 2}), perm({1, 0, 2})}));
    EXPECT_EQ(list(0, 0), std::vector{Permutation::identity(0)});
    // Mask 15 ties all five positions: every permutation, in all-permutations order.
    EXPECT_EQ(list(15, 5), all_permutations(5));
    EXPECT_EQ(list(3, 3), all_permutations(3));
}

TEST(Candidates, SizesAreProductsOfGroupFactorials) {
    const std::size_t factorial[] = {1, 1, 2, 6, 24, 120};
    for (std::uint32_t mask = 0; mask < 16; ++mask) {
        // Each set bit extends the current run of tied positions and each clear bit closes it:
        // mask 11 (0b1011) gives runs of 3 and 2, so 3! · 2! = 12 candidates.
        std::size_t expected = 1, run = 1;
        for (std::uint32_t bit = 0; bit < 4; ++bit) {
            if (mask >> bit & 1) {
                ++run;
            } else {
                expected *= factorial[run];
                run = 1;
            }
        }
        expected *= factorial[run];
        EXPECT_EQ(candidates(mask, 5).size(), expected) << "mask " << mask;
    }
}

TEST(Candidates, MasksBeyondFivePositionsAreRefused) {
    // Five positions have only four adjacent pairs, so bit 4 (mask 16) lies outside the table.
    EXPECT_EQ(failure_of<InternalFailure>([] { candidates(16, 5); }), bounds_message(16, 16));
}

}  // namespace
}  // namespace eqvora
