#pragma once
/// Span-level building blocks of the circuit transformations, shared by `Circ`, the canonical-form
/// searches and the sub-circuit split so that their inner loops work in scratch buffers without building
/// circuits.

#include <cstdint>
#include <span>

#include "circ/instr.h"
#include "groups/permutation.h"
#include "identity/circ.h"

namespace eqvora {

/// The largest qubit used by any instruction, or -1 when none uses a qubit.
int max_used_qubit(std::span<const Instr> instrs);

/// Cuts `perm` to the qubits in use: to d + 1 entries, d being the larger of `max_used` and the largest
/// moved position. Unchanged when that is no shorter, or when no qubit is used (`max_used` -1) and `perm`
/// is the identity.
Permutation shrunk_perm(int max_used, Permutation perm);

/// Insertion sort in which an instruction moves before a strictly larger neighbour that shares no qubit.
void sort_commuting_in_place(std::span<Instr> instrs);

/// Writes the instructions of `rotate(n)` (see Circ::rotate) of (instrs, perm) to `out`.
void rotate_into(std::span<const Instr> instrs, Permutation perm, std::int64_t n, InstrVec& out);

}  // namespace eqvora
