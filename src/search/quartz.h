#pragma once
/// Export of a collection as a Quartz equivalence-class JSON file. Quartz circuits have no trailing
/// permutation, so each class is written once per distinct permutation among its circuits, with every
/// circuit spelled out relative to that permutation by appended swap gates.

#include <string>

#include "search/eccs.h"

namespace eqvora {

/// Writes [[[0],[0]],{"i_j": [circuit, ...], ...}] to `path`, keys in text order; classes with one
/// circuit are left out. IOError "Failed to create file: ..." when the file cannot be created,
/// ValueError "Failed to write JSON: ..." when a write fails or, before anything is written, when a
/// written gate's text would read back as another gate (see StoredGates).
void dump_quartz(const ECCs& eccs, const std::string& path);

}  // namespace eqvora
