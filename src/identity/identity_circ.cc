/*
 * Builds identity circuits and finds, for one instruction, the ring position of its neighbour on
 * each wire. The checked constructor hashes and then runs the randomized check, while unchecked
 * only hashes. Both neighbour queries rotate a copy of the circuit so the instruction sits at one
 * end, then feed instructions in walk order to a WireScan, tagged with their unrotated positions;
 * an incomplete scan is an internal failure.
 */
#include "identity/identity_circ.h"

#include <utility>

#include "identity/wire_scan.h"
#include "util/failure.h"

namespace eqvora {

// hash_ is declared after circ_, so it is read from the moved-in circuit; check fails rather than
// returning false.
IdentityCirc::IdentityCirc(Circ circ) : circ_(std::move(circ)), hash_(circ_.hash_value()) { check(); }

IdentityCirc IdentityCirc::unchecked(Circ circ) {
    // The hash is taken before circ is moved into the private constructor's argument.
    const std::uint64_t hash = circ.hash_value();
    return IdentityCirc(std::move(circ), hash);
}

WireNeighbours IdentityCirc::qargs_forward(std::size_t gate_id) const {
    const std::span<const Instr> instrs = circ_.instrs();
    const std::size_t len = instrs.size();
    // An empty circuit fails here, before any rotation.
    EQ_CHECK_INDEX(gate_id, len);
    // Rotate so that g is last: the scan then walks the ring forward from the instruction after g.
    const Circ rotated = circ_.rotate(static_cast<std::int64_t>(gate_id + 1));
    const std::span<const Instr> ring = rotated.instrs();
    // These checks compare gates only, since instructions rotated across the end are relabelled
    // through the permutation.
    EQ_CHECK(ring.size() == len, "assertion failed: rotated_circ.len() == self.0.len()");
    EQ_CHECK(ring[len - 1].gate == instrs[gate_id].gate,
             "assertion failed: rotated_circ.instrs[self.0.len() - 1].0 == self.0[gate_id].0");
    EQ_CHECK(ring[0].gate == instrs[(gate_id + 1) % len].gate,
             "assertion failed: rotated_circ.instrs[0].0 == self.0[(gate_id + 1) % self.0.len()].0");
    WireScan scan(instrs[gate_id]);
    for (std::size_t i = 0; i < len && !scan.complete(); ++i) {
        // Maps ring index back to the unrotated position: i = 0 is gate_id + 1, wrapping to 0
        // after len - 1.
        scan.visit(ring[i], static_cast<std::uint32_t>((i + gate_id + 1) % len));
    }
    if (!scan.complete()) EQ_FAIL(display() + " " + scan.entries_text());
    return scan.result();
}

WireNeighbours IdentityCirc::qargs_backward(std::size_t gate_id) const {
    const std::span<const Instr> instrs = circ_.instrs();
    const std::size_t len = instrs.size();
    EQ_CHECK_INDEX(gate_id, len);
    // Rotate so that g is first: the scan then walks the ring backward from the instruction before g.
    const Circ rotated = circ_.rotate(static_cast<std::int64_t>(gate_id) - static_cast<std::int64_t>(len));
    // rotate(gate_id - len) brings the last len - gate_id instructions, g first, to the front
    // through P; for gate_id 0 all of them are relabelled.
    const std::span<const Instr> ring = rotated.instrs();
    EQ_CHECK(ring.size() == len, "assertion failed: rotated_circ.len() == self.0.len()");
    EQ_CHECK(ring[0].gate == instrs[gate_id].gate,
             "assertion failed: rotated_circ.instrs[0].0 == self.0[gate_id].0");
    EQ_CHECK(ring[len - 1].gate == instrs[(gate_id + len - 1) % len].gate,
             "assertion failed: rotated_circ.instrs[self.0.len() - 1].0 ==\n"
             "    self.0[(gate_id + self.0.len() - 1) % self.0.len()].0");
    WireScan scan(instrs[gate_id]);
    for (std::size_t j = 0; j < len && !scan.complete(); ++j) {
        // j = 0 reads ring[len - 1], the instruction before g, at position gate_id - 1 modulo len.
        scan.visit(ring[len - 1 - j], static_cast<std::uint32_t>((gate_id + len - 1 - j) % len));
    }
    if (!scan.complete()) EQ_FAIL("a " + display() + " " + rotated.debug() + " " + std::to_string(gate_id));
    return scan.result();
}

// The constructor checks the canonical form, not the circuit passed in.
IdentityCirc rotate_representative(const Circ& circ) { return IdentityCirc(circ.smallest_rotation()); }

}  // namespace eqvora
