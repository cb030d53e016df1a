/*
 * Tests `eccs_from_classes`, which builds an ECC collection from plain lists of circuits, and pins
 * the output of `simplify` with golden digests. The first test feeds `simplify`'s own classes back
 * in; the second traces how padding and qubit relabelling work; the third covers the refusals. The
 * golden suite builds an evaluator from a fixed generator, runs `generate` and `simplify`, and
 * writes the result with `dump_postcard`. It then compares the class count and the SipHash-1-3
 * digest of the file's bytes with recorded values.
 */
#include "search/eccs.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

#include "search/ecc_file.h"
#include "search/evaluator.h"
#include "search/raw_eccs.h"
#include "search/search.h"
#include "util/failure.h"
#include "util/scratch_file.test.h"
#include "util/siphash.h"

namespace eqvora {
namespace {

// Gate table shared by every test below.
const WellKnownGates& G = well_known_gates();

Permutation perm(std::vector<std::uint32_t> values) { return Permutation::from_values(values); }

TEST(EccsFromClasses, ACollectionFromSimplifyComesBackUnchanged) {
    const Gate16 gates[] = {G.h, G.cx, G.t};
    const ECCs simplified = simplify(generate(Evaluator::from_os(3), gates, 3));
    std::vector<std::vector<Circ>> classes;
    // Classes go back in reverse order, so equality holds only if `eccs_from_classes` sets the
    // class order itself rather than keeping the input order.
    for (auto ecc = simplified.eccs.rbegin(); ecc != simplified.eccs.rend(); ++ecc) {
        classes.push_back(ecc->circuits);
    }
    EXPECT_EQ(eccs_from_classes(classes, 3), simplified);
}

// The two-qubit permutation {1, 0} is padded to {1, 0, 2}. Swapping qubits 0 and 2 turns it into
// {0, 2, 1}, and the X on qubit 1 stays on qubit 1.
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
    // A class with no circuits is refused.
    EXPECT_THROW(eccs_from_classes({{}}, 2), ValueError);
    // With only 2 qubits, qubit 2 is out of range.
    EXPECT_THROW(eccs_from_classes({{Circ(InstrVec{Instr{G.x, 2}})}}, 2), ValueError);
    // Nine qubits is refused even with no classes, so the qubit count is checked on its own, not
    // only through the circuits.
    EXPECT_THROW(eccs_from_classes({}, 9), ValueError);
}

/// A search on a fixed evaluator and the SipHash-1-3 digest of the collection file of its simplification,
/// recorded from the sequential simplification. ctest runs this suite with one and with two worker threads
/// (EQVORA_NUM_THREADS), so the files must not depend on how the classes are shared among threads.
struct GoldenCase {
    const char* name;
    std::uint32_t nqubits;
    std::vector<const char*> gates;
    std::uint32_t max_size;
    // Expected number of classes after simplification.
    std::size_t classes;
    std::uint64_t file_digest;
};

class SimplifyGolden : public testing::TestWithParam<GoldenCase> {};

TEST_P(SimplifyGolden, CollectionFileIsUnchanged) {
    const GoldenCase& c = GetParam();
    // A fixed seed makes the evaluator, and so the search and the file, the same on every run.
    Rng rng({3, 1, 4, 1, 5, 9, 2, 6});
    const Evaluator evaluator(c.nqubits, rng);
    std::vector<Gate16> gates;
    for (const char* name : c.gates) gates.push_back(gate_from_serialized(name));
    const ECCs eccs = simplify(generate(evaluator, gates, c.max_size));
    ScratchFile file("golden");
    dump_postcard(eccs, file.path());
    const std::string bytes = file.text();
    SipHasher13 hasher;
    hasher.write(bytes.data(), bytes.size());
    EXPECT_EQ(eccs.eccs.size(), c.classes);
    // Sixteen hex digits and the terminating null.
    char digest[17];
    std::snprintf(digest, sizeof digest, "%016llx", static_cast<unsigned long long>(hasher.finish()));
    // The failure message prints the new digest and the file size, for updating the table.
    EXPECT_EQ(hasher.finish(), c.file_digest) << "digest 0x" << digest << " of " << bytes.size() << " bytes";
}

// Each case is named by its `name` field, so failures show the qubit count, gate set and size
// bound.
INSTANTIATE_TEST_SUITE_P(
    Searches, SimplifyGolden,
    testing::Values(GoldenCase{"n2_h_cx_t_k3", 2, {"h", "cx", "t"}, 3, 118, 0xcb3f0973b4a1fd48},
                    GoldenCase{"n3_h_cx_t_k5", 3, {"h", "cx", "t"}, 5, 8644, 0xa851935dbc3ae7de},
                    GoldenCase{"n2_h_cx_t_s_k6", 2, {"h", "cx", "t", "s"}, 6, 16710, 0x39dca55c2c9aca5b},
                    GoldenCase{"n4_h_cx_t_k5", 4, {"h", "cx", "t"}, 5, 19052, 0x04b0c432e765f8fc},
                    GoldenCase{"n5_h_cx_t_k4", 5, {"h", "cx", "t"}, 4, 2624, 0xa7b94abc0043c10b}),
    [](const testing::TestParamInfo<GoldenCase>& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace eqvora
