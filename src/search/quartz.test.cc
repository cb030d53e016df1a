/*
 * Tests dump_quartz by writing into a scratch file and comparing the whole text; document() wraps
 * the expected members in the fixed header and outer array. The cases cover dropping classes of
 * one circuit, one variant per distinct trailing permutation with swaps appended relative to it,
 * one qubit width shared across a variant, keys in text order, escaping of gate names, and
 * failures raised before and during writing.
 */
#include "search/quartz.h"

#include <gtest/gtest.h>
#include <unistd.h>

#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"
#include "util/scratch_file.test.h"

namespace eqvora {
namespace {

const WellKnownGates& G = well_known_gates();

Permutation perm(std::vector<std::uint32_t> values) { return Permutation::from_values(values); }

// Two empty one-qubit circuits make the smallest class that gets exported.
ECC pair_of_empty_circuits() { return ECC{{Circ(InstrVec{}, perm({0})), Circ(InstrVec{}, perm({0}))}}; }

class QuartzExport : public testing::Test {
   protected:
    std::string exported(const ECCs& eccs) {
        dump_quartz(eccs, file_.path());
        return file_.text();
    }
    // The whole document around the text of its object's members.
    static std::string document(const std::string& members) { return "[[[0],[0]],{" + members + "}]"; }

    ScratchFile file_{"quartz"};
};

TEST_F(QuartzExport, SingleCircuitClassesAreLeftOut) {
    // An empty collection still writes the header and an empty object.
    EXPECT_EQ(exported(ECCs{{}, 2}), document(""));
    const ECC single{{Circ(InstrVec{Instr{G.h, 0}}, perm({0}))}};
    EXPECT_EQ(exported(ECCs{{single, single}, 1}), document(""));
}

// All three circuits share p, so there is one frame, 0_0; frame_inverse∘p is the identity, so no
// swaps are added. Each instruction lists its qubits twice, as write_circuit writes them.
TEST_F(QuartzExport, EqualPermutationsGiveOneVariantWithoutSwaps) {
    const Permutation p = perm({1, 0});
    const ECC ecc{{Circ(InstrVec{Instr{G.h, 0}, Instr{G.cx, 0, 1}}, p), Circ(InstrVec{Instr{G.x, 1}}, p),
                   Circ(InstrVec{Instr{G.cx, 1, 0}}, p)}};
    EXPECT_EQ(exported(ECCs{{ecc}, 2}),
              document(R"("0_0":[)"
                       R"([[2,2],[["h",["Q0"],["Q0"]],["cx",["Q0","Q1"],["Q0","Q1"]]]],)"
                       R"([[2,1],[["x",["Q1"],["Q1"]]]],)"
                       R"([[2,1],[["cx",["Q1","Q0"],["Q1","Q0"]]]]])"));
}

TEST_F(QuartzExport, EachDistinctPermutationIsAFrameForTheWholeClass) {
    // With N the frame circuit, M gets the swaps that sort P_N⁻¹∘P_M: here (2 1 0), one swap of
    // qubits 0 and 2; the other composition order, (1 0 2), would swap 0 and 1.
    const ECC ecc{{Circ(InstrVec{Instr{G.x, 0}}, perm({1, 2, 0})),
                   Circ(InstrVec{Instr{G.x, 1}}, perm({0, 2, 1}))}};
    const ECC single{{Circ(InstrVec{}, perm({0}))}};
    // The single-circuit class at index 0 is dropped but keeps its index, so the pair's keys are
    // 1_0 and 1_1.
    EXPECT_EQ(exported(ECCs{{single, ecc}, 3}),
              document(R"("1_0":[)"
                       R"([[3,1],[["x",["Q0"],["Q0"]]]],)"
                       R"([[3,2],[["x",["Q1"],["Q1"]],["swap",["Q0","Q2"],["Q0","Q2"]]]]],)"
                       R"("1_1":[)"
                       R"([[3,2],[["x",["Q0"],["Q0"]],["swap",["Q0","Q2"],["Q0","Q2"]]]],)"
                       R"([[3,1],[["x",["Q1"],["Q1"]]]]])"));
}

TEST_F(QuartzExport, AllCircuitsOfAVariantCarryItsWidestQubitCount) {
    // The empty circuit alone would be one qubit wide; its neighbour makes the variant two wide.
    const ECC ecc{{Circ(InstrVec{}, perm({0, 1})),
                   Circ(InstrVec{Instr{G.cx, 0, 1}, Instr{G.cx, 0, 1}}, perm({0, 1}))}};
    // The second class uses no qubits and gets width 1, the starting value of qubit_width.
    EXPECT_EQ(exported(ECCs{{ecc, pair_of_empty_circuits()}, 2}),
              document(R"("0_0":[)"
                       R"([[2,0],[]],)"
                       R"([[2,2],[["cx",["Q0","Q1"],["Q0","Q1"]],["cx",["Q0","Q1"],["Q0","Q1"]]]]],)"
                       R"("1_0":[[[1,0],[]],[[1,0],[]]])"));
}

// Keys sort as strings, so with eleven classes "10_0" falls between "0_0" and "1_0".
TEST_F(QuartzExport, KeysAreInTextOrder) {
    const std::vector<ECC> classes(11, pair_of_empty_circuits());
    const std::string text = exported(ECCs{classes, 1});
    std::size_t last = 0;
    for (const char* key : {"0_0", "10_0", "1_0", "2_0", "3_0", "4_0", "5_0", "6_0", "7_0", "8_0", "9_0"}) {
        const std::size_t at = text.find('"' + std::string(key) + '"');
        ASSERT_NE(at, std::string::npos) << key;
        EXPECT_GT(at, last) << key;
        last = at;
    }
}

// The adjoint's name gains a "†" written as raw UTF-8, while the quote, backslash and control byte
// of the odd name get JSON escapes.
TEST_F(QuartzExport, GateTextsAreWrittenRawExceptForJsonEscapes) {
    const auto phase_gate = [](std::string name, double angle) {
        return register_gate(std::move(name), {}, Matrix{2, 2, {1.0, 0.0, 0.0, std::polar(1.0, angle)}});
    };
    const Gate16 dagger = gate_adjoint(phase_gate("eqv_quartz_phase", 0.4142135623));
    const Gate16 odd = phase_gate("a\"b\\c\x01", 0.7320508075);
    const ECC ecc{{Circ(InstrVec{Instr{dagger, 0}}, perm({0})), Circ(InstrVec{Instr{odd, 0}}, perm({0}))}};
    EXPECT_EQ(exported(ECCs{{ecc}, 1}),
              document("\"0_0\":[[[1,1],[[\"eqv_quartz_phase\u2020\",[\"Q0\"],[\"Q0\"]]]],"
                       R"([[1,1],[["a\"b\\c\u0001",["Q0"],["Q0"]]]]])"));
}

TEST_F(QuartzExport, PermutationsThatCannotBeComposedAreInternalFailures) {
    // Files keep permutations as stored; the export refuses them before creating its file.
    const Circ empty(InstrVec{}, perm({0, 1}));
    const struct {
        Permutation odd;
        const char* failure;
    } cases[] = {
        {Permutation::from_raw(0xFF000000), "Permutation length must be less than or equal to 8"},
        {perm({0}), "assertion failed: self.len() == other.len()"},
    };
    for (const auto& c : cases) {
        const ECC ecc{{empty, Circ::unchecked(InstrVec{}, c.odd)}};
        EXPECT_EQ(failure_of<InternalFailure>([&] { dump_quartz(ECCs{{ecc}, 2}, file_.path()); }), c.failure);
        // The failure comes from collect_variants, before JsonWriter opens the path, so no file is
        // left behind.
        EXPECT_FALSE(file_.exists());
    }
}

// TempDir is a directory, so creation fails. /dev/full opens but refuses every write, and where it
// is not writable the rest of the test is skipped.
TEST_F(QuartzExport, FileFailuresAreReported) {
    const ECCs eccs{{pair_of_empty_circuits()}, 1};
    EXPECT_EQ(failure_of<IOError>([&] { dump_quartz(eccs, testing::TempDir()); }),
              "Failed to create file: Is a directory");
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    EXPECT_EQ(failure_of<ValueError>([&] { dump_quartz(eccs, "/dev/full"); }),
              "Failed to write JSON: No space left on device");
}

}  // namespace
}  // namespace eqvora
