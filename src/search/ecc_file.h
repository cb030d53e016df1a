#pragma once
/// Collection files: an ECCs stored in the compact binary encoding, as a list of classes, each a list
/// of circuits, followed by the qubit count.

#include <string>

#include "search/eccs.h"

namespace eqvora {

/// Writes the collection to `path`, replacing a file there only once all of it is written. IOError when
/// the file cannot be created, ValueError "Failed to write postcard data: ..." when a write fails.
void dump_postcard(const ECCs& eccs, const std::string& path);
/// Reads a collection written by dump_postcard; bytes after it are ignored. IOError when the file
/// cannot be opened, ValueError "Failed to read postcard data: ..." for bad or short data (an empty
/// class, or an instruction that is not the gate's arity of distinct qubits below the qubit count, is
/// badly encoded data), and an internal failure for a gate text that no registered gate displays as.
ECCs eccs_from_postcard(const std::string& path);

}  // namespace eqvora
