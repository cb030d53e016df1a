/*
 * Tests the gate kernels. The generic matrix kernel is checked against a slow product over all
 * index pairs. Failing calls must leave the state untouched. The dedicated adjoint table must
 * agree with the registry. Round trips through the dedicated swap, negate and phase kernels must
 * be exact.
 */
#include "state/kernels.h"

#include <gtest/gtest.h>

#include <complex>
#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"

namespace eqvora {
namespace {

using C = std::complex<double>;


// Entries are random complex numbers centred on zero; the matrix need not be unitary, since the
// kernel only multiplies by it.
Matrix random_matrix(std::uint32_t dim, Rng& rng) {
    Matrix m{dim, dim, std::vector<C>(dim * dim)};
    for (C& x : m.data) x = {rng.uniform01() - 0.5, rng.uniform01() - 0.5};
    return m;
}

/// The obviously correct product: out[i] = Σ_j U[i][j] a[j] with U[i][j] = M[local(i)][local(j)] when i and j
/// agree outside the gate's qubits, and 0 otherwise.
std::vector<C> dense_reference(const StateVec& s, const std::vector<std::uint32_t>& qubits, const Matrix& m) {
    const std::size_t k = qubits.size();
    std::size_t mask = 0;
    for (auto q : qubits) mask |= std::size_t{1} << q;
    // local(i) reads the gate's qubits out of i with the first qubit as the most significant bit,
    // the kernel's convention: for qubits {2, 0}, i = 5 (0b101) gives r = 3 and i = 4 gives r = 2.
    const auto local = [&](std::size_t i) {
        std::size_t r = 0;
        for (std::size_t t = 0; t < k; ++t) r = (r << 1) | ((i >> qubits[t]) & 1);
        return r;
    };
    std::vector<C> out(s.len());
    for (std::size_t i = 0; i < s.len(); ++i) {
        for (std::size_t j = 0; j < s.len(); ++j) {
            // Only j equal to i outside the mask contribute, so each output sums 2^k terms; the
            // quadratic loop stays small for at most six qubits.
            if ((i & ~mask) == (j & ~mask)) out[i] += m(local(i), local(j)) * s.amplitude(j);
        }
    }
    return out;
}

struct DenseCase {
    std::uint32_t nqubits;
    std::vector<std::uint32_t> qubits;
};

class GenericKernel : public testing::TestWithParam<DenseCase> {};

TEST_P(GenericKernel, MatchesDenseReference) {
    const auto& [n, qubits] = GetParam();
    Rng rng({11, 22, 33, 44, 55, 66, 77, 88});
    const Matrix m = random_matrix(1u << qubits.size(), rng);
    StateVec s = StateVec::random(n, rng);
    const std::vector<C> expected = dense_reference(s, qubits, m);
    apply_matrix(s, qubits, static_cast<std::uint32_t>(qubits.size()), m);
    for (std::size_t i = 0; i < s.len(); ++i) {
        // The kernel and the reference accumulate in different orders, so they agree only to
        // rounding.
        EXPECT_NEAR(s.re()[i], expected[i].real(), 1e-12) << i;
        EXPECT_NEAR(s.im()[i], expected[i].imag(), 1e-12) << i;
    }
}

// Qubit lists come in unsorted orders ({2, 0}, {1, 2, 0}, {3, 0, 1}) so that a kernel mixing up
// which qubit is the high matrix bit fails.
INSTANTIATE_TEST_SUITE_P(OneToThreeQubits, GenericKernel,
                         testing::Values(DenseCase{3, {0}}, DenseCase{3, {2}}, DenseCase{3, {0, 2}},
                                         DenseCase{3, {2, 0}}, DenseCase{4, {1, 3}}, DenseCase{4, {3, 0, 1}},
                                         DenseCase{3, {1, 2, 0}}, DenseCase{6, {5, 2}},
                                         DenseCase{6, {4, 0, 5}}));

// Every call below must fail inside check_qubits before any amplitude is written, which the exact
// comparison at the end confirms.
TEST(Kernels, FailuresLeaveTheStateUnchanged) {
    Rng rng({1, 2, 3, 4, 5, 6, 7, 8});
    const WellKnownGates& g = well_known_gates();
    const StateVec original = StateVec::random(3, rng);
    StateVec s = original;
    // Worked cases against a state of length 8: h on qubit 3 fails at index 8; for cx (0, 4),
    // local index 1 sets the second qubit and gives 16; for cz (5, 1), index 1 gives 2, inside,
    // and index 2 gives 32.
    const auto bounds = [](std::size_t index) { return bounds_message(8, index); };
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{g.h, 3}); }), bounds(8));
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{g.cx, 0, 4}); }), bounds(16));
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{gate_from_name("cz").value(), 5, 1}); }), bounds(32));
    // 2^200 does not fit an index: reported as the largest one.
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{g.swap, 200, 1}); }), bounds(SIZE_MAX));
    // A repeated qubit would make the groups overlap (and run past the end of the state).
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{g.cx, 2, 2}); }), "Qubit arguments must be unique");
    // cy takes the generic path, yet the repeat is caught by the same uniqueness check as the
    // dedicated cx.
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{gate_from_name("cy").value(), 1, 1}); }),
              "Qubit arguments must be unique");
    // Besides the quantized comparison, each amplitude must match exactly.
    EXPECT_TRUE(quantized_equal(s, original));
    for (std::size_t i = 0; i < s.len(); ++i) EXPECT_EQ(s.amplitude(i), original.amplitude(i));
}

TEST(Kernels, GenericKernelChecksShapeAndQubitCount) {
    StateVec s = StateVec::zeros(3);
    const std::uint32_t qubits[3] = {0, 1, 2};
    Rng rng({9, 9, 9, 9, 9, 9, 9, 9});
    // A 2x2 matrix passed with k = 2 fails the shape check, whose message spells out the expected
    // size.
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply_matrix(s, qubits, 2, random_matrix(2, rng)); }),
              "assertion failed: matrix.nrows() == 4 && matrix.ncols() == 4");
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply_matrix(s, qubits, 3, random_matrix(4, rng)); }),
              "assertion failed: matrix.nrows() == 8 && matrix.ncols() == 8");
    // k = 0 passes the count check (0 is at most 3) but reaches the switch's default case.
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply_matrix(s, qubits, 0, random_matrix(1, rng)); }),
              "Unsupported number of qubits: 0");
    // A gate on zero qubits (a 1x1 matrix) reaches the generic kernel through dispatch.
    const Gate16 scalar = register_gate("phase0", {}, Matrix{1, 1, {C(0.6, 0.8)}});
    // An instruction with no qubit slots has k = 0 and is not dedicated, so it ends in the same
    // default case.
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{scalar}); }), "Unsupported number of qubits: 0");
    // Id 60000 is past the 32-entry kernel table and fails as an index outside gate_count().
    EXPECT_EQ(failure_of<InternalFailure>([&] { apply(s, Instr{Gate16{60000}, 0}); }), bounds_message(gate_count(), 60000));
}

TEST(Kernels, AdjointTableAgreesWithRegistry) {
    const WellKnownGates& g = well_known_gates();
    // The last two ids are not dedicated, so both sides answer through the registry.
    for (Gate16 gate : {g.h, g.x, g.z, g.s, g.sdg, g.t, g.tdg, g.cx, g.swap, Gate16{4}, Gate16{17}}) {
        EXPECT_EQ(adjoint_gate(gate), gate_adjoint(gate)) << gate.id;
    }
    // The table must map T to Tdg in particular, not merely agree with the registry.
    EXPECT_EQ(adjoint_gate(g.t), g.tdg);
}

TEST(Kernels, DedicatedPhaseGatesAreExactInverses) {
    Rng rng({5, 4, 3, 2, 1, 0, 0, 0});
    const WellKnownGates& g = well_known_gates();
    const StateVec original = StateVec::random(2, rng);
    StateVec s = original;
    // These kernels only swap, negate or multiply by ±0, so each pair undoes itself exactly; for S
    // then Sdg, (a, b) becomes (-b, a) and then (a, b) again. H and T are left out because they
    // round through 1/sqrt(2).
    for (Instr instr :
         {Instr{g.s, 1}, Instr{g.sdg, 1}, Instr{g.z, 0}, Instr{g.z, 0}, Instr{g.x, 1}, Instr{g.x, 1},
          Instr{g.cx, 1, 0}, Instr{g.cx, 1, 0}, Instr{g.swap, 0, 1}, Instr{g.swap, 1, 0}}) {
        apply(s, instr);
    }
    for (std::size_t i = 0; i < s.len(); ++i) EXPECT_EQ(s.amplitude(i), original.amplitude(i)) << i;
}

}  // namespace
}  // namespace eqvora
