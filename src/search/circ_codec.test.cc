#include "search/circ_codec.h"

#include <gtest/gtest.h>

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

Bytes stored_bytes(const ScratchFile& file, const Circ& circ) {
    write_compact_file(file.path(), [&](CompactWriter& w) { write_circ(w, circ); });
    return file.bytes();
}

Circ read_back(const ScratchFile& file) {
    return read_compact_file(file.path(), [](CompactReader& r) { return read_circ(r); });
}

TEST(CircCodec, InstructionsAreGateTextAndTwoQubitBytesThenThePackedPermutation) {
    const ScratchFile file("circ_codec");
    const Gate16 rz = *gate_from_name("rz(pi/3)");
    const Permutation swapped = Permutation::from_values(std::vector<std::uint32_t>{1, 0});
    const Circ circ(InstrVec{Instr{rz, 1}, Instr{G.cx, 0, 1}}, swapped);
    const Bytes expected = {
        0x02,                                                      // two instructions
        0x08, 'r', 'z', '(', 'p', 'i', '/', '3', ')', 0x01, 0xFF,  // rz(pi/3) on qubit 1, no second qubit
        0x02, 'c', 'x', 0x00, 0x01,                                // cx(0, 1)
        0x81, 0x80, 0x80, 0x10,                                    // (1 0): entries 1, 0 and length 2
    };
    EXPECT_EQ(stored_bytes(file, circ), expected);
    EXPECT_EQ(read_back(file), circ);
}

TEST(CircCodec, PermutationIsReadAsStored) {
    // The permutation is not checked against the instructions: entries beyond its length, and a qubit
    // beyond its length, come back as they were written.
    const ScratchFile file("circ_codec");
    const Circ odd = Circ::unchecked(InstrVec{Instr{G.h, 6}, Instr{G.cx, 3, 0}},
                                     Permutation::from_values(std::vector<std::uint32_t>{5, 7}));
    stored_bytes(file, odd);
    EXPECT_EQ(read_back(file), odd);
}

TEST(CircCodec, AnInstructionThatIsNotTheGatesArityOfDistinctQubitsIsBadlyEncodedData) {
    const ScratchFile file("circ_codec");
    const Instr wrong[] = {
        Instr{G.cx, 0},            // one qubit short
        Instr{G.h, 0, 1},          // one qubit too many
        Instr{G.h, NO_QUBIT, 0},   // a second qubit without a first
        Instr{G.cx, 2, 2},         // a repeated qubit
        Instr{G.h, 8},             // beyond any circuit
        Instr{G.cx, 0, 200},
    };
    for (const Instr instr : wrong) {
        stored_bytes(file, Circ::unchecked(InstrVec{Instr{G.x, 0}, instr}, Permutation::identity(2)));
        EXPECT_EQ(failure_of<ValueError>([&] { read_back(file); }),
                  "Failed to read postcard data: The original data was not well encoded")
            << instr.display();
    }
}

TEST(CircCodec, AWordThatIsNoPermutationIsBadlyEncodedData) {
    // A length above 8 or a repeated entry would make later uses of the permutation index out of range.
    const ScratchFile file("circ_codec");
    for (std::uint32_t raw : {0xFFFFFFFFu, 0x09000000u, 0x02000000u, 0x01000008u}) {
        stored_bytes(file, Circ::unchecked(InstrVec{}, Permutation::from_raw(raw)));
        EXPECT_EQ(failure_of<ValueError>([&] { read_back(file); }),
                  "Failed to read postcard data: The original data was not well encoded")
            << std::hex << raw;
    }
}

TEST(CircCodec, UnknownGateTextIsAnInternalFailure) {
    const ScratchFile file("circ_codec");
    file.store(Bytes{0x01, 0x05, 'n', 'o', 'g', 'a', 't', 0x00, 0xFF, 0x00});
    EXPECT_EQ(failure_of<InternalFailure>([&] { read_back(file); }),
              "Failed to deserialize Gate16 from nogat");
}

}  // namespace
}  // namespace eqvora
