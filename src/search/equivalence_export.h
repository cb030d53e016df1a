#pragma once
/// Cross-checks of one raw map against another: every circuit is rewritten, prefix by prefix, into the
/// founders of the other map's classes, and each rewrite must be justified by that map.

#include <span>

#include "identity/circ.h"

namespace eqvora {

class Evaluator;
class RawECCs;

/// The canonical member of the class of (instrs, perm) in `map`, expressed in the circuit's own frame.
/// Fails when some prefix cannot be matched against the stored circuits of its class.
Circ export_equivalence(const RawECCs& map, const Evaluator& evaluator, std::span<const Instr> instrs,
                        Permutation perm);

/// Checks that every normalized circuit of `self` has a class in `other` and exports against it, on the
/// worker pool in chunks of 4096 classes.
void check_identity_subset(const RawECCs& self, const RawECCs& other, const Evaluator& evaluator);

}  // namespace eqvora
