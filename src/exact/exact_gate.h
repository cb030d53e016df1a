#pragma once
/// The exact matrices of the built-in gates. Each is either the Hadamard gate, (1 1; 1 -1)/√2, or a monomial
/// matrix: column c holds one nonzero entry, a root of unity, in row `row[c]`. Gates registered from Python
/// by their numbers have no exact form.

#include <array>
#include <cstdint>
#include <optional>

#include "circ/gate/gates.h"

namespace eqvora {

struct ExactGate {
    bool hadamard = false;
    /// One or two.
    std::uint32_t nqubits = 1;
    /// The roots of unity are powers of ζ_order (8 for the Hadamard gate, whose 1/√2 needs ζ_8).
    std::uint32_t order = 1;
    /// Monomial gates: the row of column c's entry, and that entry as the power of ζ_order.
    std::array<std::uint8_t, 4> row{};
    std::array<std::uint32_t, 4> phase{};
};

/// The exact form of `gate`, none for a gate without one. Takes no lock.
const ExactGate* exact_gate(Gate16 gate);

}  // namespace eqvora
