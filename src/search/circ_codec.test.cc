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

TEST(CircCodec, QubitsAndPermutationAreReadAsStored) {
    // Nothing a check would refuse is refused: a qubit far beyond the permutation, a lone second
    // qubit, and a permutation word whose length byte says 255.
    const ScratchFile file("circ_codec");
    const Circ odd = Circ::unchecked(InstrVec{Instr{G.h, 200}, Instr{G.x, NO_QUBIT, 3}},
                                     Permutation::from_raw(0xFFFFFFFF));
    stored_bytes(file, odd);
    const Circ back = read_back(file);
    EXPECT_EQ(back, odd);
    EXPECT_EQ(back.perm().raw(), 0xFFFFFFFFu);
}

TEST(CircCodec, UnknownGateTextIsAnInternalFailure) {
    const ScratchFile file("circ_codec");
    file.store(Bytes{0x01, 0x05, 'n', 'o', 'g', 'a', 't', 0x00, 0xFF, 0x00});
    EXPECT_EQ(failure_of<InternalFailure>([&] { read_back(file); }),
              "Failed to deserialize Gate16 from nogat");
}

}  // namespace
}  // namespace eqvora
