#pragma once
/// The stored form of one circuit, shared by the collection files and the prover files: the instruction
/// count, each instruction as its gate's display text and two qubit bytes, then the packed permutation.

#include <optional>
#include <string>
#include <vector>

#include "identity/circ.h"
#include "util/compact.h"

namespace eqvora {

/// The gates of the circuits a file is about to hold, each looked at once. A gate whose display text finds
/// another gate by name (a second gate of one name, a gate named like a built-in) would read back as that
/// other gate, so a file holding it is refused before anything is written.
class StoredGates {
   public:
    void add(const Circ& circ);
    /// Throws ValueError(`failure` + "gate u shares its display form with another gate") for the first
    /// gate added whose text does not read back as itself.
    void require_texts_read_back(const std::string& failure) const;

   private:
    std::vector<bool> seen_;  // by gate identifier
    std::optional<Gate16> shadowed_;
};

void write_circ(CompactWriter& writer, const Circ& circ);
/// Reads a circuit as it was stored. Each instruction must be one that Instr::make builds (the gate's
/// arity of distinct qubits, each below 8) and the permutation a valid one, or the data is badly
/// encoded (CompactError); the permutation is not checked against the instructions. A gate text that
/// no registered gate displays as is an internal failure.
Circ read_circ(CompactReader& reader);

}  // namespace eqvora
