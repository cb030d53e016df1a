#pragma once
/// Collection files: an ECCs stored in the compact binary encoding, as a list of classes, each a list
/// of circuits, followed by the qubit count.

#include <string>

#include "search/eccs.h"
#include "util/compact.h"

namespace eqvora {

/// Writes the collection to `path`, replacing a file there only once all of it is written. IOError when
/// the file cannot be created, ValueError "Failed to write postcard data: ..." when a write fails or,
/// before anything is written, when a gate's text would read back as another gate (see StoredGates).
void dump_postcard(const ECCs& eccs, const std::string& path);
/// Reads a collection written by dump_postcard; bytes after it are ignored. IOError when the file
/// cannot be opened, ValueError "Failed to read postcard data: ..." for bad or short data, and an
/// internal failure for a gate text that no registered gate displays as. Contents that no collection
/// can hold are badly encoded data: more than eight qubits, a class without circuits, an instruction
/// that is not its gate's arity of distinct qubits, or a circuit that does not act on exactly the
/// collection's qubits (a permutation of them, instructions on no other).
ECCs eccs_from_postcard(const std::string& path);

/// One class as it is stored in a collection file: its circuit count, then its circuits.
void write_ecc(CompactWriter& writer, const ECC& ecc);
ECC read_ecc(CompactReader& reader);

}  // namespace eqvora
