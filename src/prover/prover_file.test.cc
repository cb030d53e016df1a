/*
 * Tests the prover file: the exact bytes written for a small prover, a round trip of a built
 * prover, truncation at every length, and failures to open, create or parse a file.
 */
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "identity/circ_testing.h"
#include "prover/identity_prover.h"
#include "prover/prover_testing.test.h"
#include "util/failure_of.test.h"
#include "util/scratch_file.test.h"

namespace eqvora {
namespace {

using Bytes = std::vector<std::uint8_t>;

// The file holds the assumption count and circuits, then the known count and circuits, then the
// rule count and, per rule, its key, its replacement count and replacements; each count here is 1.
TEST(ProverFile, StoredBytesFollowTheLayout) {
    const ScratchFile file("prover_file");
    const IdentityCirc h_pair = testing_helpers::h_ring(2);
    IdentityProver prover;
    prover.assumptions = {h_pair};
    prover.known = {h_pair};
    // Key and replacement are both h(0), so the rule is written as two copies of h_bytes.
    prover.rules.set(Circ({Instr{well_known_gates().h, 0}}), {Circ({Instr{well_known_gates().h, 0}})});
    prover.dump_postcard(file.path());
    // h(0) h(0) with the identity of length 1: two instructions, each "h" and qubits 0 and none, then 2^24.
    const Bytes h_pair_bytes = {0x02, 0x01, 'h', 0x00, 0xFF, 0x01, 'h', 0x00, 0xFF, 0x80, 0x80, 0x80, 0x08};
    const Bytes h_bytes = {0x01, 0x01, 'h', 0x00, 0xFF, 0x80, 0x80, 0x80, 0x08};
    Bytes expected = {0x01};
    expected.insert(expected.end(), h_pair_bytes.begin(), h_pair_bytes.end());
    expected.push_back(0x01);
    expected.insert(expected.end(), h_pair_bytes.begin(), h_pair_bytes.end());
    expected.push_back(0x01);
    expected.insert(expected.end(), h_bytes.begin(), h_bytes.end());
    expected.push_back(0x01);
    expected.insert(expected.end(), h_bytes.begin(), h_bytes.end());
    EXPECT_EQ(file.bytes(), expected);
}

TEST(ProverFile, BuiltProverRoundTrips) {
    const ScratchFile file("prover_file");
    const IdentityProver& prover = testing_helpers::h_cx_t_sample().prover;
    prover.dump_postcard(file.path());
    // Loading reruns require_identities, so the built prover's assumptions and known identities
    // must also pass the randomized check.
    const IdentityProver loaded = IdentityProver::from_postcard(file.path());
    EXPECT_EQ(loaded.assumptions, prover.assumptions);
    EXPECT_EQ(loaded.known, prover.known);
    EXPECT_EQ(loaded.rules, prover.rules);
    // The longest key is compared on its own, since rewrite rounds use it to cap the selections
    // they try.
    EXPECT_EQ(loaded.rules.longest_key(), prover.rules.longest_key());
}

TEST(ProverFile, TruncationAnywhereIsReported) {
    const ScratchFile file("prover_file");
    testing_helpers::h_cx_sample().prover.dump_postcard(file.path());
    const Bytes whole = file.bytes();
    // Every strict prefix, from the empty file up, must fail with the same end-of-buffer error, so
    // no prefix parses as a whole prover and the identity check is never reached.
    for (std::size_t len = 0; len < whole.size(); ++len) {
        file.store(Bytes(whole.begin(), whole.begin() + len));
        EXPECT_EQ(failure_of<ValueError>([&] { IdentityProver::from_postcard(file.path()); }),
                  "Failed to read postcard data: Hit the end of buffer, expected more data")
            << "cut after " << len << " bytes";
    }
}

TEST(ProverFile, BadFilesAndContents) {
    const ScratchFile file("prover_file");
    // Nothing has been stored at the scratch path yet, so opening fails.
    EXPECT_EQ(failure_of<IOError>([&] { IdentityProver::from_postcard(file.path()); }),
              "Failed to open file: No such file or directory");
    // The temporary directory itself is the target, so creating the output file fails.
    EXPECT_EQ(failure_of<IOError>([] { IdentityProver().dump_postcard(testing::TempDir()); }),
              "Failed to create file: Is a directory");
    // A count of 2^32 - 1 with nothing behind it: the read fails at the end of the file.
    file.store(Bytes{0xFF, 0xFF, 0xFF, 0xFF, 0x0F});
    EXPECT_EQ(failure_of<ValueError>([&] { IdentityProver::from_postcard(file.path()); }),
              "Failed to read postcard data: Hit the end of buffer, expected more data");
    // One assumption whose gate name is not a gate: the read fails inside read_circ, before any
    // identity check.
    file.store(Bytes{0x01, 0x01, 0x03, 'e', 'q', '?', 0x00, 0xFF, 0x80, 0x80, 0x80, 0x08});
    EXPECT_EQ(testing_helpers::failure_of([&] { IdentityProver::from_postcard(file.path()); }),
              "Failed to deserialize Gate16 from eq?");
}

}  // namespace
}  // namespace eqvora
