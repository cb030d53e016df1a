#include "search/ecc_file.h"

#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <cstdint>
#include <string>
#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"
#include "util/scratch_file.test.h"

namespace eqvora {
namespace {

using Bytes = std::vector<std::uint8_t>;

const WellKnownGates& G = well_known_gates();

Permutation identity(std::uint32_t n) { return Permutation::identity(n); }

// A one-qubit phase gate of its own, so that its adjoint is a new registered gate named with "†".
Gate16 phase_gate_adjoint() {
    const std::complex<double> phase = std::polar(1.0, 0.6180339887);
    return gate_adjoint(register_gate("eqv_file_phase", {}, Matrix{2, 2, {1.0, 0.0, 0.0, phase}}));
}

// Two qubits: a class of three circuits (rz, an adjoint gate, a permutation), a single-circuit
// class, and a class holding the empty circuit.
ECCs sample_collection() {
    const Gate16 rz = *gate_from_name("rz(pi/3)");
    const Gate16 adj = phase_gate_adjoint();
    const Permutation swapped = Permutation::from_values(std::vector<std::uint32_t>{1, 0});
    ECCs eccs;
    eccs.nqubits = 2;
    eccs.eccs.push_back(ECC{{Circ(InstrVec{Instr{G.h, 0}}, identity(2)),
                             Circ(InstrVec{Instr{rz, 1}, Instr{adj, 0}}, swapped),
                             Circ(InstrVec{Instr{G.cx, 1, 0}, Instr{G.x, 1}}, identity(2))}});
    eccs.eccs.push_back(ECC{{Circ(InstrVec{Instr{G.cx, 0, 1}}, swapped)}});
    eccs.eccs.push_back(ECC{{Circ(InstrVec{}, identity(2))}});
    return eccs;
}

std::string read_failure(const ScratchFile& file, const Bytes& bytes) {
    file.store(bytes);
    return failure_of<ValueError>([&] { eccs_from_postcard(file.path()); });
}

TEST(EccFile, StoredBytesFollowTheLayout) {
    const ScratchFile file("ecc_file");
    const struct {
        ECCs eccs;
        Bytes bytes;
    } cases[] = {
        // one class; one circuit; no instructions; identity of length 1; one qubit
        {ECCs{{ECC{{Circ(InstrVec{}, identity(1))}}}, 1}, {0x01, 0x01, 0x00, 0x80, 0x80, 0x80, 0x08, 0x01}},
        {ECCs{{ECC{{Circ(InstrVec{}, identity(2))}}}, 2}, {0x01, 0x01, 0x00, 0x88, 0x80, 0x80, 0x10, 0x02}},
        {ECCs{{}, 3}, {0x00, 0x03}},
    };
    for (const auto& c : cases) {
        dump_postcard(c.eccs, file.path());
        EXPECT_EQ(file.bytes(), c.bytes);
        EXPECT_EQ(eccs_from_postcard(file.path()), c.eccs);
    }
    // Any qubit count is written as it is; above eight qubits it is no collection's and is not read.
    dump_postcard(ECCs{{}, 0xFFFFFFFF}, file.path());
    EXPECT_EQ(file.bytes(), (Bytes{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F}));
    EXPECT_EQ(failure_of<ValueError>([&] { eccs_from_postcard(file.path()); }),
              "Failed to read postcard data: The original data was not well encoded");
}

TEST(EccFile, CollectionRoundTripsAndIgnoresTrailingBytes) {
    const ScratchFile file("ecc_file");
    const ECCs eccs = sample_collection();
    dump_postcard(eccs, file.path());
    EXPECT_EQ(eccs_from_postcard(file.path()), eccs);

    Bytes with_tail = file.bytes();
    with_tail.insert(with_tail.end(), {0xFF, 0xFF, 0x00});
    file.store(with_tail);
    EXPECT_EQ(eccs_from_postcard(file.path()), eccs);
}

TEST(EccFile, TruncationAnywhereIsReported) {
    const ScratchFile file("ecc_file");
    dump_postcard(sample_collection(), file.path());
    const Bytes whole = file.bytes();
    for (std::size_t len = 0; len < whole.size(); ++len) {
        EXPECT_EQ(read_failure(file, Bytes(whole.begin(), whole.begin() + len)),
                  "Failed to read postcard data: Hit the end of buffer, expected more data")
            << "cut after " << len << " bytes";
    }
}

TEST(EccFile, MalformedDataIsRejected) {
    const ScratchFile file("ecc_file");
    const struct {
        Bytes bytes;
        const char* failure;
    } cases[] = {
        // The qubit count is read as a machine word but must fit 32 bits.
        {{0x00, 0x80, 0x80, 0x80, 0x80, 0x10}, "Failed to read postcard data: Deserialization error"},
        {{0x00, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0xFF, 0x01},
         "Failed to read postcard data: Deserialization error"},
        // Counts of 2^32 - 1 with only a few bytes behind them: the read must fail at the end of the
        // file, not try to make room for the count first.
        {{0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 0x00, 0x00, 0x01, 0x00, 0x00},
         "Failed to read postcard data: Hit the end of buffer, expected more data"},
        {{0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x00, 0x00, 0x00, 0x00},
         "Failed to read postcard data: Hit the end of buffer, expected more data"},
        {{0x01, 0x01, 0xFF, 0xFF, 0xFF, 0xFF, 0x0F, 0x01, 'h', 0x00, 0xFF},
         "Failed to read postcard data: Hit the end of buffer, expected more data"},
        // A class holds at least the circuit that founded it.
        {{0x01, 0x00, 0x01}, "Failed to read postcard data: The original data was not well encoded"},
        // A gate text that is not UTF-8.
        {{0x01, 0x01, 0x01, 0x01, 0xC3, 0x00, 0xFF, 0x00, 0x00},
         "Failed to read postcard data: Tried to parse invalid utf-8"},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(read_failure(file, c.bytes), c.failure) << testing::PrintToString(c.bytes);
    }
}

TEST(EccFile, FilesThatCannotBeOpenedOrCreated) {
    const ScratchFile missing("ecc_file");
    EXPECT_EQ(failure_of<IOError>([&] { eccs_from_postcard(missing.path()); }),
              "Failed to open file: No such file or directory");
    EXPECT_EQ(failure_of<IOError>([] { dump_postcard(ECCs{}, testing::TempDir()); }),
              "Failed to create file: Is a directory");
}

}  // namespace
}  // namespace eqvora
