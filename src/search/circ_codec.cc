#include "search/circ_codec.h"

#include <cstdint>

#include "circ/gate/gates.h"
#include "util/failure.h"

namespace eqvora {

namespace {

// The fewest bytes a stored instruction takes: an empty gate text's length, then two qubit bytes.
constexpr std::size_t MIN_STORED_INSTR_BYTES = 3;

// What Instr::make builds: one distinct qubit below the largest circuit width per argument of the gate,
// and the unused qubit bytes absent.
bool is_well_formed(Instr instr) {
    const std::uint32_t arity = gate_nqargs(instr.gate);
    const std::uint8_t qubits[2] = {instr.q0, instr.q1};
    if (arity > 2) return false;
    for (std::uint32_t k = 0; k < 2; ++k) {
        const bool used = k < arity;
        if (used ? qubits[k] >= Permutation::MAX_LEN : qubits[k] != NO_QUBIT) return false;
    }
    return arity < 2 || instr.q0 != instr.q1;
}

}  // namespace

void StoredGates::add(const Circ& circ) {
    for (const Instr instr : circ.instrs()) {
        const std::size_t id = instr.gate.id;
        // The built-in gates come first in the registry, under display forms of their own.
        if (id < BUILTIN_GATE_COUNT) continue;
        if (id >= seen_.size()) seen_.resize(id + 1);
        if (seen_[id]) continue;
        seen_[id] = true;
        if (!shadowed_ && !gate_text_reads_back(instr.gate)) shadowed_ = instr.gate;
    }
}

void StoredGates::require_texts_read_back(const std::string& failure) const {
    if (shadowed_) {
        throw ValueError(failure + "gate " + gate_display(*shadowed_) +
                         " shares its display form with another gate");
    }
}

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
    instrs.reserve(reader.reserve_hint(count, MIN_STORED_INSTR_BYTES, sizeof(Instr)));
    for (std::uint32_t k = 0; k < count; ++k) {
        const Gate16 gate = gate_from_serialized(reader.text());
        const std::uint8_t q0 = reader.u8();
        const std::uint8_t q1 = reader.u8();
        const Instr instr{gate, q0, q1};
        if (!is_well_formed(instr)) throw CompactError(compact_text::BAD_ENCODING);
        instrs.push_back(instr);
    }
    // Entries are not checked against the instructions, but a word that is no permutation at all would make
    // every later use of it read and write out of range.
    const std::optional<Permutation> perm = Permutation::from_packed(reader.u32());
    if (!perm) throw CompactError(compact_text::BAD_ENCODING);
    const std::size_t heap = count > InstrVec::INLINE_CAPACITY ? count * sizeof(Instr) : 0;
    reader.charge(sizeof(Circ) + heap);
    return Circ::unchecked(std::move(instrs), *perm);
}

}  // namespace eqvora
