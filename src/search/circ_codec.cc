#include "search/circ_codec.h"

#include <cstdint>

#include "circ/gate/gates.h"

namespace eqvora {

namespace {

// The fewest bytes a stored instruction takes: an empty gate text's length, then two qubit bytes.
constexpr std::size_t MIN_STORED_INSTR_BYTES = 3;

}  // namespace

void write_circ(CompactWriter& writer, const Circ& circ) {
    writer.length(circ.len());
    for (const Instr instr : circ.instrs()) {
        writer.text(gate_display(instr.gate));
        writer.u8(instr.q0);
        writer.u8(instr.q1);
    }
    writer.u32(circ.perm().raw());
}

Circ read_circ(CompactReader& reader) {
    const std::uint32_t count = reader.length();
    InstrVec instrs;
    instrs.reserve(reader.reserve_hint(count, MIN_STORED_INSTR_BYTES));
    for (std::uint32_t k = 0; k < count; ++k) {
        const Gate16 gate = gate_from_serialized(reader.text());
        const std::uint8_t q0 = reader.u8();
        const std::uint8_t q1 = reader.u8();
        instrs.push_back(Instr{gate, q0, q1});
    }
    // Entries are not checked against the instructions, but a word that is no permutation at all would make
    // every later use of it read and write out of range.
    const std::optional<Permutation> perm = Permutation::from_packed(reader.u32());
    if (!perm) throw CompactError(compact_text::BAD_ENCODING);
    return Circ::unchecked(std::move(instrs), *perm);
}

}  // namespace eqvora
