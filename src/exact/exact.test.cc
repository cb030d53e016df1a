/*
 * Checks the exact unitaries and exact comparisons against floating-point results and hand-known
 * identities. Each built-in gate's exact form is matched to its stored matrix, and random
 * three-qubit circuits are matched column by column to the state-vector kernels. Parameterised
 * cases then run compare_exactly on identities and near misses written as short gate strings.
 * Further cases test the halving of coefficients on long runs, the ValueError past the coefficient
 * limit, and zero tests in rings of orders 8, 24, 40 and 480.
 */
#include <gtest/gtest.h>

#include <complex>
#include <sstream>
#include <string>
#include <vector>

#include "exact/exact_circuits.h"
#include "state/kernels.h"
#include "util/failure.h"
#include "util/rng.h"

namespace eqvora {
namespace {

using Verdict = ExactComparison::Verdict;

/// "h:0 cx:0,1 rz(pi/3):2" to instructions.
std::vector<Instr> instrs_of(const std::string& text) {
    std::vector<Instr> out;
    std::istringstream words(text);
    for (std::string word; words >> word;) {
        // Each word splits at its last colon: the gate name comes before it and a comma-separated
        // qubit list after it. An empty text gives an empty list, which the comparison cases use
        // as the identity.
        const std::size_t colon = word.rfind(':');
        const std::optional<Gate16> gate = gate_from_name(word.substr(0, colon));
        EXPECT_TRUE(gate.has_value()) << word;
        std::vector<std::uint32_t> qubits;
        std::istringstream list(word.substr(colon + 1));
        for (std::string q; std::getline(list, q, ',');) {
            qubits.push_back(static_cast<std::uint32_t>(std::stoul(q)));
        }
        out.push_back(Instr::make(*gate, qubits));
    }
    return out;
}

// Each built-in gate is applied alone to an identity in the ring of its own order. That unitary is
// then compared entry by entry with gate_matrix, so one wrong row or phase in the exact table
// shows up here.
TEST(ExactGates, EveryBuiltinMatchesItsStoredMatrix) {
    for (std::uint16_t id = 0; id < BUILTIN_GATE_COUNT; ++id) {
        const Gate16 gate{id};
        const ExactGate* exact = exact_gate(gate);
        ASSERT_NE(exact, nullptr) << gate_display(gate);
        ExactUnitary u(CyclotomicRing::with_orders(std::vector<std::uint32_t>{exact->order}), exact->nqubits);
        // Qubit 0 is the least significant bit of the unitary's index and a gate's first qubit the most
        // significant bit of its matrix's: on (1, 0) the two agree.
        u.apply(*exact, exact->nqubits == 1 ? Instr{gate, 0, NO_QUBIT} : Instr{gate, 1, 0});
        const Matrix m = gate_matrix(gate);
        for (std::uint32_t r = 0; r < m.rows; ++r) {
            for (std::uint32_t c = 0; c < m.cols; ++c) {
                // Exact values pass through double only in value(), so a 1e-12 margin is enough.
                EXPECT_NEAR(std::abs(u.value(r, c) - m(r, c)), 0.0, 1e-12)
                    << gate_display(gate) << " " << r << c;
            }
        }
    }
}

// A gate registered from a real matrix gets an id past the built-in table, so it has no exact
// form. The comparison reports it as inexact even when both lists are the same, and it names that
// gate rather than the h before it.
TEST(ExactGates, GatesRegisteredByNumbersHaveNone) {
    const Gate16 custom = register_gate("exact_test_custom", {}, Matrix{2, 2, {0.6, 0.8, 0.8, -0.6}});
    EXPECT_EQ(exact_gate(custom), nullptr);
    const std::vector<Instr> list{Instr{well_known_gates().h, 0, NO_QUBIT}, Instr{custom, 0, NO_QUBIT}};
    EXPECT_EQ(first_inexact_gate(list), custom);
    const ExactComparison outcome = compare_exactly(list, list, 1);
    EXPECT_EQ(outcome.verdict, Verdict::inexact);
    EXPECT_EQ(outcome.gate, custom);
}

// 40 seeded trials of ten random built-in gates on three qubits. The ring's order is the lcm of 8
// and the gates' orders.
TEST(ExactUnitary, RandomCircuitsAgreeWithTheStateKernels) {
    Rng rng = Rng::from_seed(7);
    for (int trial = 0; trial < 40; ++trial) {
        std::vector<Instr> list;
        for (int k = 0; k < 10; ++k) {
            const Gate16 gate{static_cast<std::uint16_t>(rng.next_u32() % BUILTIN_GATE_COUNT)};
            const std::uint8_t q0 = static_cast<std::uint8_t>(rng.next_u32() % 3);
            // Adding 1 or 2 modulo 3 keeps q1 apart from q0: for q0 = 2 and an offset of 2, q1 =
            // (2 + 1 + 1) % 3 = 1.
            const std::uint8_t q1 = static_cast<std::uint8_t>((q0 + 1 + rng.next_u32() % 2) % 3);
            list.push_back(gate_nqargs(gate) == 1 ? Instr{gate, q0, NO_QUBIT} : Instr{gate, q0, q1});
        }
        ExactUnitary u(CyclotomicRing(exact_order(list)), 3);
        compute_exact_unitary(list, u);
        // Column c of the unitary is the image of basis state c. Running the kernels on |c⟩ gives
        // that column for each of the 2³ = 8 values of c.
        for (std::size_t c = 0; c < 8; ++c) {
            StateVec column = StateVec::zeros(3);
            column.set_amplitude(c, 1.0);
            for (Instr i : list) apply(column, i);
            for (std::size_t r = 0; r < 8; ++r) {
                EXPECT_NEAR(std::abs(u.value(r, c) - column.amplitude(r)), 0.0, 1e-9)
                    << display_instrs(list) << " at " << r << "," << c;
            }
        }
    }
}

// Two gate strings for instrs_of, the qubit count both are compared on, and the expected verdict.
struct ComparisonCase {
    const char* a;
    const char* b;
    std::uint32_t nqubits;
    Verdict verdict;
};

class ExactComparisons : public testing::TestWithParam<ComparisonCase> {};

TEST_P(ExactComparisons, DecideExactly) {
    const ComparisonCase& c = GetParam();
    EXPECT_EQ(compare_exactly(instrs_of(c.a), instrs_of(c.b), c.nqubits).verdict, c.verdict)
        << c.a << " / " << c.b;
}

// Traced in sixths and thirty-seconds of a turn: rz(pi/3) is 1/6, so three give 1/2, which is z.
// rz(pi/16) is 1/32, so two give 1/16, which is t1/2, and three give 3/32, which differ from it.
INSTANTIATE_TEST_SUITE_P(
    KnownIdentitiesAndNearMisses, ExactComparisons,
    testing::Values(ComparisonCase{"h:0 h:0", "", 1, Verdict::equal},
                    ComparisonCase{"cx:0,1 cx:0,1", "", 2, Verdict::equal},
                    ComparisonCase{"cx:0,1 cx:1,0 cx:0,1", "swap:0,1", 2, Verdict::equal},
                    ComparisonCase{"t:0 t:0 t:0 t:0 t:0 t:0 t:0 t:0", "", 1, Verdict::equal},
                    // (h s)³ is e^(iπ/4) times the identity.
                    ComparisonCase{"h:0 t:0 t:0 h:0 t:0 t:0 h:0 t:0 t:0", "", 1, Verdict::equal},
                    ComparisonCase{"h:1 cx:0,1 h:1", "cz:0,1", 2, Verdict::equal},
                    ComparisonCase{"rz(pi/16):0 rz(pi/16):0", "t1/2:0", 1, Verdict::equal},
                    // Orders 24 and 40: the rings whose coefficient lists are not unique.
                    ComparisonCase{"rz(pi/3):0 rz(pi/3):0 rz(pi/3):0", "z:0", 1, Verdict::equal},
                    ComparisonCase{"h:0 rz(pi/5):0 rz(pi/5):0 rz(pi/5):0 rz(pi/5):0 rz(pi/5):0 h:0", "x:0", 1,
                                   Verdict::equal},
                    ComparisonCase{"rz(pi/3):0 rz(pi/3):0", "rz(-pi/3):0", 1, Verdict::different},
                    // A relative phase of π/80, and of π/16, on one basis state.
                    ComparisonCase{"rz(pi/5):0 rz(-pi/16):0 rz(-pi/16):0 rz(-pi/16):0", "", 1,
                                   Verdict::different},
                    ComparisonCase{"rz(pi/16):0 rz(pi/16):0 rz(pi/16):0", "t1/2:0", 1, Verdict::different},
                    // The same gates on relabelled qubits.
                    ComparisonCase{"cx:0,1", "cx:1,0", 2, Verdict::different},
                    ComparisonCase{"swap:0,1 cx:0,1 swap:0,1", "cx:1,0", 2, Verdict::equal},
                    ComparisonCase{"h:0 cx:0,1 t:2", "h:1 cx:1,0 t:2", 3, Verdict::different},
                    ComparisonCase{"s:0", "z:0", 1, Verdict::different}));

TEST(ExactUnitary, HalvesItsCoefficientsOnLongRuns) {
    std::string hs;
    for (int k = 0; k < 300; ++k) hs += "h:0 ";
    EXPECT_EQ(compare_exactly(instrs_of(hs), {}, 1).verdict, Verdict::equal);
}

TEST(ExactUnitary, RefusesCoefficientsBeyondItsLimit) {
    // h t has infinite order: its powers need ever larger coefficients, which no halving removes.
    std::string hts;
    for (int k = 0; k < 400; ++k) hts += "h:0 t:0 ";
    // The coefficients grow without ever all being even, so shrink cannot bring the bound under
    // half of COEFFICIENT_LIMIT, and apply_hadamard throws.
    EXPECT_THROW(compare_exactly(instrs_of(hts), {}, 1), ValueError);
}

// A ring order, the leading coefficients of one element (the rest are zero), and whether that
// element is zero.
struct ZeroCase {
    std::uint32_t order;
    std::vector<std::int64_t> coefficients;
    bool zero;
};

class RingZeros : public testing::TestWithParam<ZeroCase> {};

TEST_P(RingZeros, AreFoundThroughTheCofactor) {
    const ZeroCase& c = GetParam();
    const CyclotomicRing ring(c.order);
    // The vector takes the ring's full width and the case's coefficients fill its start, so the
    // case lists may be shorter than the width.
    std::vector<std::int64_t> x(ring.width());
    std::copy(c.coefficients.begin(), c.coefficients.end(), x.begin());
    EXPECT_EQ(ring.is_zero(x.data()), c.zero);
}

// ζ_24⁸ is a third root of unity ω, 1 + ω + ω² = 0 and ζ^16 = -ζ^4; ζ_40⁸ is a fifth root of unity.
INSTANTIATE_TEST_SUITE_P(Cases, RingZeros,
                         testing::Values(ZeroCase{8, {0, 0, 0, 0}, true}, ZeroCase{8, {0, 0, 0, 1}, false},
                                         ZeroCase{24, {1, 0, 0, 0, -1, 0, 0, 0, 1}, true},
                                         ZeroCase{24, {1, 0, 0, 0, 1, 0, 0, 0, 1}, false},
                                         ZeroCase{40, {1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, -1, 0, 0, 0, 1},
                                                  true},
                                         ZeroCase{40, {1, 0, 0, 0, -1, 0, 0, 0, 1, 0, 0, 0, -1}, false},
                                         ZeroCase{480, {1}, false}));

}  // namespace
}  // namespace eqvora
