#include "prover/wire_signature.h"

#include <array>
#include <bit>

#include "circ/gate/gates.h"

namespace eqvora {

namespace {

constexpr std::uint32_t MAX_QUBITS = 8;
constexpr std::uint64_t UNUSED = 0;

/// A wire's sequence, hashed as it is read; never UNUSED.
std::uint64_t extended(std::uint64_t wire, Instr instr, std::uint32_t argument) {
    const std::uint64_t h =
        std::rotl((wire ^ (std::uint64_t{instr.gate.id} << 1 | argument)) * 0xBF58476D1CE4E5B9ull, 31);
    return h | 1;
}

}  // namespace

std::optional<std::uint64_t> wire_signature(std::span<const Instr> instrs) {
    const Gate16 swap = well_known_gates().swap;
    std::array<std::uint64_t, MAX_QUBITS> wires{};  // UNUSED for a qubit no instruction uses
    for (const Instr instr : instrs) {
        if (instr.gate == swap) return std::nullopt;
        const std::uint8_t qubits[2] = {instr.q0, instr.q1};
        for (std::uint32_t k = 0; k < instr.nqubits(); ++k) {
            if (qubits[k] >= MAX_QUBITS) return std::nullopt;
            wires[qubits[k]] = extended(wires[qubits[k]], instr, k);
        }
    }
    // A sum of the wires' mixed hashes: the same whichever qubit carries which wire.
    std::uint64_t h = 0;
    for (const std::uint64_t wire : wires) {
        if (wire == UNUSED) continue;
        std::uint64_t z = wire;
        z = (z ^ (z >> 30)) * 0xBF58476D1CE4E5B9ull;
        z = (z ^ (z >> 27)) * 0x94D049BB133111EBull;
        h += z ^ (z >> 31);
    }
    return h;
}

}  // namespace eqvora
