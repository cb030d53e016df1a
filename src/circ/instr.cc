/*
 * Builds the four-byte instructions: make checks arity and distinct qubits, then pack stores up to
 * two qubit bytes. It also provides lookups, hashing and text forms for them.
 */
#include "circ/instr.h"

#include "util/failure.h"
#include "util/siphash.h"

namespace eqvora {

Instr Instr::pack(Gate16 gate, std::span<const std::uint32_t> qubits) {
    Instr instr{gate, NO_QUBIT, NO_QUBIT};
    std::uint8_t slots[2] = {NO_QUBIT, NO_QUBIT};
    // A third qubit fails EQ_CHECK_INDEX. Unused slots stay NO_QUBIT, so a one-qubit gate has q1
    // set to 0xFF.
    for (std::size_t k = 0; k < qubits.size(); ++k) {
        EQ_CHECK_INDEX(k, 2);
        EQ_CHECK(qubits[k] < NO_QUBIT, "Qubit index must be at most 254");
        slots[k] = static_cast<std::uint8_t>(qubits[k]);
    }
    instr.q0 = slots[0];
    instr.q1 = slots[1];
    return instr;
}

Instr Instr::make(Gate16 gate, std::span<const std::uint32_t> qubits) {
    EQ_CHECK(qubits.size() == gate_nqargs(gate), "Number of qubit arguments does not match gate arity");
    for (std::size_t a = 0; a < qubits.size(); ++a) {
        for (std::size_t b = a + 1; b < qubits.size(); ++b) {
            EQ_CHECK(qubits[a] != qubits[b], UNIQUE_QUBITS_MESSAGE);
        }
    }
    return pack(gate, qubits);
}

std::optional<std::uint32_t> Instr::position_of_qubit(std::uint32_t q) const {
    if (q0 == q) return 0;
    if (q1 != NO_QUBIT && q1 == q) return 1;
    return std::nullopt;
}

// Accepts a qubit only if it was seen before or is the lowest unseen one. With mask 0b011, qubit 2
// gives 0b111, while qubit 5 gives nullopt.
std::optional<std::uint8_t> Instr::pass_mask(std::uint8_t mask) const {
    std::uint32_t m = mask;
    for (std::uint8_t q : {q0, q1}) {
        if (q == NO_QUBIT) break;
        if (m & (1u << (q & 7))) continue;
        std::uint32_t first_clear = 0;
        while (first_clear < 8 && (m & (1u << first_clear))) ++first_clear;
        if (q != first_clear) return std::nullopt;
        m |= 1u << q;
    }
    return static_cast<std::uint8_t>(m);
}

void hash_instr(SipHasher13& h, Instr instr) {
    // The gate id, the pair length 2 and the two qubit bytes, little-endian: eight bytes, fed as one word.
    h.write_u64(std::uint64_t{instr.gate.id} | std::uint64_t{2} << 16 | std::uint64_t{instr.q0} << 48 |
                std::uint64_t{instr.q1} << 56);
}

std::uint64_t Instr::hash_value() const {
    SipHasher13 h;
    hash_instr(h, *this);
    return h.finish();
}

// Gives the forms "h(0)" or "cx(0, 1)", and an empty "(...)" for an instruction with no qubits.
std::string Instr::display() const {
    std::string s = gate_display(gate) + "(";
    if (q0 != NO_QUBIT) s += std::to_string(q0);
    if (q1 != NO_QUBIT) s += ", " + std::to_string(q1);
    return s + ")";
}

std::string display_instrs(std::span<const Instr> instrs) {
    std::string s;
    for (std::size_t k = 0; k < instrs.size(); ++k) {
        if (k) s += ' ';
        s += instrs[k].display();
    }
    return s;
}

}  // namespace eqvora
