/*
 * Checks StateVec storage, inline up to five qubits and on the heap above that, under copy, move
 * and permute for several qubit counts. It also checks the order in which random states draw their
 * parts, the symmetric generator, the qubit limit, the fallback of phase normalization to the
 * amplitude sum, unsigned quantized ordering, overlap up to global phase, and hashing under
 * quantized equality.
 */
#include "state/state_vec.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"

namespace eqvora {
namespace {

// Only the first seed word varies, so two calls with the same seed replay the same stream.
Rng seeded_rng(std::uint32_t seed) { return Rng({seed, 1, 2, 3, 4, 5, 6, 7}); }

StateVec numbered_state(std::uint32_t n) {
    StateVec s = StateVec::zeros(n);
    for (std::size_t i = 0; i < s.len(); ++i)
        s.set_amplitude(i, {static_cast<double>(i), -static_cast<double>(i)});
    return s;
}


// Inline (n <= 5) and heap (n > 5) storage must behave the same under copy, move and permute.
class StateStorage : public testing::TestWithParam<std::uint32_t> {};

TEST_P(StateStorage, CopiesAreIndependentAndMovesKeepValues) {
    const std::uint32_t n = GetParam();
    StateVec a = numbered_state(n);
    // b is an independent copy: changing it must leave a untouched, whether the parts are inline
    // or on the heap.
    StateVec b = a;
    b.set_amplitude(1, {42.0, 0.0});
    EXPECT_EQ(a.amplitude(1), std::complex<double>(1.0, -1.0));
    StateVec c = std::move(b);
    EXPECT_EQ(c.amplitude(1), std::complex<double>(42.0, 0.0));
    // a and c have the same length here, so this copy reuses a's existing storage.
    a = c;
    EXPECT_TRUE(quantized_equal(a, c));
    EXPECT_EQ(a.nqubits(), n);
}

TEST_P(StateStorage, PermuteMovesEachQubitToItsImage) {
    const std::uint32_t n = GetParam();
    std::vector<std::uint32_t> values(n);
    for (std::uint32_t j = 0; j < n; ++j) values[j] = (j + 1) % n;  // a cycle: qubit j becomes qubit j+1
    const Permutation p = Permutation::from_values(values);
    const StateVec original = numbered_state(n);
    StateVec s = original;
    for (int round = 0; round < 2; ++round) {  // the second round runs on the swapped-in spare buffers
        s = original;
        s.permute(p);
        for (std::size_t i = 0; i < s.len(); ++i) {
            std::size_t target = 0;
            // Bit j of i moves to bit p[j]: for n = 2 and the cycle p = {1, 0}, index 1 (qubit 0
            // set) goes to index 2.
            for (std::uint32_t j = 0; j < n; ++j) target |= ((i >> j) & 1) << p[j];
            ASSERT_EQ(s.amplitude(target), original.amplitude(i)) << "n=" << n << " i=" << i;
        }
    }
    // Applying the inverse must restore the original amplitudes exactly.
    s.permute(p.inverse());
    EXPECT_TRUE(quantized_equal(s, original));
}

// 2 and 5 qubits fit the 32 inline amplitudes; 6 and 8 qubits need the heap.
INSTANTIATE_TEST_SUITE_P(InlineAndHeap, StateStorage, testing::Values(2u, 5u, 6u, 8u));

TEST(StateVec, PermuteRejectsWrongLength) {
    StateVec s = StateVec::zeros(3);
    // A two-entry permutation on a three-qubit state fails the length check before any amplitude
    // moves.
    EXPECT_EQ(failure_of<InternalFailure>([&] { s.permute(Permutation::identity(2)); }),
              "Permutation length must equal the number of qubits");
}

TEST(StateVec, RandomDrawsRealPartsThenImaginaryParts) {
    Rng rng = seeded_rng(7);
    Rng replay = seeded_rng(7);
    // One qubit draws two real parts, then two imaginary parts; replaying that order and
    // normalizing must give the same amplitudes.
    const StateVec s = StateVec::random(1, rng);
    std::vector<double> re(2), im(2);
    for (double& x : re) x = replay.uniform01();
    for (double& x : im) x = replay.uniform01();
    StateVec expected = StateVec::from_parts(re, im);
    expected.normalize();
    EXPECT_EQ(s.amplitude(0), expected.amplitude(0));
    EXPECT_EQ(s.amplitude(1), expected.amplitude(1));
    // normalize_arg sets im[0] to exactly 0.0, not merely near it.
    EXPECT_EQ(s.im()[0], 0.0);
    EXPECT_TRUE(s.check());
}

TEST(StateVec, RandomSymmetricDependsOnlyOnHammingWeight) {
    Rng rng = seeded_rng(3);
    // Sixteen amplitudes fall into five Hamming-weight groups (0 to 4), and each group shares one
    // value.
    const StateVec s = StateVec::random_symmetric(4, rng);
    for (std::size_t i = 0; i < s.len(); ++i) {
        for (std::size_t j = 0; j < s.len(); ++j) {
            if (std::popcount(i) == std::popcount(j)) {
                EXPECT_EQ(s.amplitude(i), s.amplitude(j));
            }
        }
    }
    EXPECT_TRUE(s.check());
}

TEST(StateVec, TooManyQubitsIsRefused) {
    Rng rng = seeded_rng(1);
    const std::string message = "Number of qubits too large, resulting in overflow for state vector size.";
    // 32 equals QUBIT_LIMIT, the smallest refused count; 40 is refused by the same check.
    EXPECT_EQ(failure_of<InternalFailure>([] { StateVec::zeros(32); }), message);
    EXPECT_EQ(failure_of<InternalFailure>([&] { StateVec::random(32, rng); }), message);
    EXPECT_EQ(failure_of<InternalFailure>([&] { StateVec::random_symmetric(40, rng); }), message);
}

TEST(StateVec, NormalizeArgFallsBackToTheAmplitudeSum) {
    // First and last amplitudes vanish: the phase of the sum (1 + j) is rotated away.
    StateVec s = StateVec::from_parts(std::vector<double>{0.0, 0.5, 0.5, 0.0},
                                      std::vector<double>{0.0, 0.5, 0.5, 0.0});
    s.normalize_arg();
    // Each of the two amplitudes 0.5 + 0.5j has modulus √0.5, and rotating by the phase of the sum
    // makes it real.
    EXPECT_NEAR(s.re()[1], std::sqrt(0.5), 1e-15);
    EXPECT_NEAR(s.im()[1], 0.0, 1e-15);
    EXPECT_EQ(s.im()[0], 0.0);
}

TEST(StateVec, QuantizedOrderComparesAsUnsigned) {
    const auto state = [](double re0, double im0) {
        return StateVec::from_parts(std::vector<double>{re0, 0.0}, std::vector<double>{im0, 0.0});
    };
    // A negative quantized value orders after every non-negative one.
    EXPECT_EQ(quantized_order(state(0.5, 0.0), state(-0.5, 0.0)), std::strong_ordering::less);
    EXPECT_EQ(quantized_order(state(0.1, 0.0), state(0.2, 0.0)), std::strong_ordering::less);
    // Real parts decide before imaginary parts.
    EXPECT_EQ(quantized_order(state(0.1, 0.9), state(0.2, 0.0)), std::strong_ordering::less);
    EXPECT_EQ(quantized_order(state(0.2, 0.1), state(0.2, 0.0)), std::strong_ordering::greater);
    // Differences below half a quantum vanish; a full quantum does not.
    EXPECT_TRUE(quantized_equal(state(0.25, 0.0), state(0.25 + 0x1.0p-27, 0.0)));
    EXPECT_FALSE(quantized_equal(state(0.25, 0.0), state(0.25 + 0x1.0p-24, 0.0)));
    // A shorter state with an equal prefix orders first.
    const StateVec one = StateVec::from_parts(std::vector<double>{0.0}, std::vector<double>{0.0});
    // A one-amplitude state with an equal prefix orders before a two-amplitude one.
    EXPECT_EQ(quantized_order(one, state(0.0, 0.0)), std::strong_ordering::less);
}

TEST(StateVec, OverlapIsOneOnlyUpToGlobalPhase) {
    Rng rng = seeded_rng(7);
    const StateVec a = StateVec::random(3, rng);
    StateVec rotated = a;
    // Multiplying every amplitude by e^{0.7i} changes only the global phase, so the overlap
    // modulus stays 1.
    for (std::size_t i = 0; i < a.len(); ++i) rotated.set_amplitude(i, a.amplitude(i) * std::polar(1.0, 0.7));
    EXPECT_NEAR(overlap_modulus(a, rotated), 1.0, 1e-12);
    StateVec relabelled = a;
    // Swapping qubits 0 and 1 of this random state changes it beyond a phase, so the overlap falls
    // below 0.999.
    relabelled.permute(Permutation::from_values(std::vector<std::uint32_t>{1, 0, 2}));
    EXPECT_LT(overlap_modulus(a, relabelled), 0.999);
    EXPECT_EQ(failure_of<InternalFailure>([&] { overlap_modulus(a, StateVec::random(2, rng)); }),
              "States of different lengths have no inner product");
}

TEST(StateVec, HashFollowsQuantizedEquality) {
    const StateVec one = StateVec::from_parts(std::vector<double>{1.0}, std::vector<double>{0.0});
    // A pinned value, so any change to the hashing or quantizing of parts shows here.
    EXPECT_EQ(one.hash_value(), 9978886259863672841ull);
    const StateVec nearly =
        StateVec::from_parts(std::vector<double>{1.0 + 0x1.0p-27}, std::vector<double>{-0.0});
    EXPECT_EQ(nearly.hash_value(), one.hash_value());
}

}  // namespace
}  // namespace eqvora
