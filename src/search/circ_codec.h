#pragma once
/// The stored form of one circuit, shared by the collection files and the prover files: the instruction
/// count, each instruction as its gate's display text and two qubit bytes, then the packed permutation.

#include "identity/circ.h"
#include "util/compact.h"

namespace eqvora {

void write_circ(CompactWriter& writer, const Circ& circ);
/// Reads a circuit as it was stored. Each instruction must be one that Instr::make builds (the gate's
/// arity of distinct qubits, each below 8) and the permutation a valid one, or the data is badly
/// encoded (CompactError); the permutation is not checked against the instructions. A gate text that
/// no registered gate displays as is an internal failure.
Circ read_circ(CompactReader& reader);

}  // namespace eqvora
