#pragma once
/// The compact instruction: a gate identifier and at most two qubit bytes (0xFF = absent), four bytes in
/// all, so circuits are dense arrays of 32-bit words that hash, compare and copy cheaply.

#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>

#include "circ/gate/gates.h"
#include "groups/permutation.h"
#include "util/failure.h"

namespace eqvora {

inline constexpr std::uint8_t NO_QUBIT = 0xFF;
/// The failure of an instruction whose qubits repeat.
inline constexpr const char* UNIQUE_QUBITS_MESSAGE = "Qubit arguments must be unique";

struct Instr {
    Gate16 gate;
    std::uint8_t q0 = NO_QUBIT;
    std::uint8_t q1 = NO_QUBIT;

    /// Checked construction: qubit count equal to the gate's arity, no repeated qubit.
    static Instr make(Gate16 gate, std::span<const std::uint32_t> qubits);
    /// Packs the qubits in order; more than two is an internal failure (index out of range).
    static Instr pack(Gate16 gate, std::span<const std::uint32_t> qubits);

    constexpr std::uint32_t nqubits() const { return q0 == NO_QUBIT ? 0 : (q1 == NO_QUBIT ? 1 : 2); }
    constexpr std::uint16_t qubit_key() const { return static_cast<std::uint16_t>(q0 << 8 | q1); }
    /// Bit (q mod 8) for each present qubit q.
    constexpr std::uint8_t arg_mask() const {
        std::uint8_t m = 0;
        if (q0 != NO_QUBIT) m |= static_cast<std::uint8_t>(1u << (q0 & 7));
        if (q1 != NO_QUBIT) m |= static_cast<std::uint8_t>(1u << (q1 & 7));
        return m;
    }
    /// The largest present qubit; 0 when there is none.
    constexpr std::uint32_t largest_qubit() const {
        if (q0 == NO_QUBIT) return 0;
        if (q1 == NO_QUBIT) return q0;
        return q0 > q1 ? q0 : q1;
    }
    constexpr bool disjoint(Instr other) const { return (arg_mask() & other.arg_mask()) == 0; }
    /// True when the two instructions share a present qubit (exact, not modulo 8).
    constexpr bool shares_qubit(Instr other) const {
        return (q0 != NO_QUBIT && (q0 == other.q0 || q0 == other.q1)) ||
               (q1 != NO_QUBIT && (q1 == other.q0 || q1 == other.q1));
    }
    constexpr bool uses_qubit(std::uint32_t q) const { return (q0 != NO_QUBIT && q0 == q) || (q1 != NO_QUBIT && q1 == q); }
    std::optional<std::uint32_t> position_of_qubit(std::uint32_t q) const;
    std::optional<std::uint8_t> pass_mask(std::uint8_t mask) const;
    /// Each present qubit q becomes p.get(q) (q must be below 8). Qubits at or beyond p's length all become
    /// 0, so two of them would make a repeated qubit, which no instruction holds: that fails.
    Instr apply_permutation(Permutation p) const {
        Instr out{gate, NO_QUBIT, NO_QUBIT};
        if (q0 != NO_QUBIT) out.q0 = static_cast<std::uint8_t>(p.get(q0));
        if (q1 != NO_QUBIT) out.q1 = static_cast<std::uint8_t>(p.get(q1));
        EQ_CHECK(out.q1 == NO_QUBIT || out.q0 != out.q1, UNIQUE_QUBITS_MESSAGE);
        return out;
    }
    /// Same without the range check, for callers that know every qubit is below 8.
    constexpr Instr mapped(Permutation p) const {
        return Instr{gate, q0 == NO_QUBIT ? NO_QUBIT : static_cast<std::uint8_t>(p[q0]),
                     q1 == NO_QUBIT ? NO_QUBIT : static_cast<std::uint8_t>(p[q1])};
    }
    Instr adjoint() const { return Instr{gate_adjoint(gate), q0, q1}; }
    std::uint64_t hash_value() const;
    std::string display() const;

    friend constexpr bool operator==(Instr a, Instr b) = default;
    /// First qubit, second qubit (absent = 0xFF sorts last), then gate identifier.
    friend constexpr std::strong_ordering operator<=>(Instr a, Instr b) {
        if (auto c = a.qubit_key() <=> b.qubit_key(); c != 0) return c;
        return a.gate <=> b.gate;
    }
};
static_assert(sizeof(Instr) == 4, "Instr must stay four bytes");

/// The instructions' display forms separated by single blanks ("h(0) cx(0, 1)").
std::string display_instrs(std::span<const Instr> instrs);

/// Writes the instruction into a SipHash stream as gate id, the pair length 2, and both qubit bytes.
class SipHasher13;
void hash_instr(SipHasher13& h, Instr instr);

}  // namespace eqvora
