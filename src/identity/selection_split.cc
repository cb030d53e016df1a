// The cut of an identity into a selected block A and the rest B. The selected instructions are moved out
// of the ring one by one, from the front and then from the back; every step (an exchange of two
// instructions on disjoint qubits, or a rotation of a block that shares no qubit with what was already
// taken out) keeps "taken out, then the ring" equal to the identity. The prover cuts millions of blocks, so
// the ring is a circular buffer with its selection flags in one word, and nothing is allocated.

#include "identity/selection.h"
#include "identity/selection_cut.h"
#include "util/failure.h"

namespace eqvora {

namespace {

constexpr const char* RING_TOO_LONG = "selections are cut from identities of at most 32 instructions";

}  // namespace

bool SelectionCut::cut(const IdentityCirc& identity, std::span<const std::uint8_t> positions) {
    std::uint64_t selected = 0;
    for (const std::uint8_t p : positions) {
        EQ_CHECK_INDEX(p, identity.len());
        EQ_CHECK(p < MAX_RING, RING_TOO_LONG);  // before the shift, which a position past 63 would overflow
        selected |= std::uint64_t{1} << p;
    }
    return cut(identity, selected);
}

bool SelectionCut::cut(const IdentityCirc& identity, std::uint64_t selected) {
    const std::size_t len = identity.len();
    if (selected == 0) return false;
    EQ_CHECK_INDEX(static_cast<std::size_t>(63 - std::countl_zero(selected)), len);
    EQ_CHECK(len <= MAX_RING, RING_TOO_LONG);
    nqubits_ = identity.nqubits();
    // Rotate the ring so that it starts at the first selected instruction.
    const auto start = static_cast<std::size_t>(std::countr_zero(selected));
    Ring& ring = ring_;
    ring.reset(identity.inner().instrs(), start, selected, identity.inner().perm());
    Block& block = block_;
    block.clear();

    // Front phase: bring the first selected instruction to the front of the ring and take it out.
    while (ring.any_selected()) {
        const std::size_t j = ring.first_selected();
        if (j == 0) {
            block.push_back(ring.take_first());
        } else if (!ring[j - 1].shares_qubit(ring[j])) {
            ring.exchange(j - 1);
        } else {
            bool blocked = false;
            for (std::size_t i = 0; i < j && !blocked; ++i) blocked = block.shares_qubit(ring[i]);
            if (blocked) break;
            ring.rotate_forward(j);
        }
    }
    // Back phase: bring the last selected instruction to the back of the ring and take it out, relabelled
    // through the permutation it crosses.
    while (ring.any_selected()) {
        const std::size_t k = ring.last_selected();
        if (k == ring.len() - 1) {
            block.push_front(ring.take_last().apply_permutation(ring.perm()));
        } else if (!ring[k].shares_qubit(ring[k + 1])) {
            ring.exchange(k);
        } else {
            for (std::size_t i = k + 1; i < ring.len(); ++i) {
                if (block.shares_qubit(ring[i].apply_permutation(ring.perm()))) return false;
            }
            ring.rotate_backward(ring.len() - 1 - k);
        }
    }
    return true;
}

std::optional<std::pair<Circ, Circ>> split_selection(const IdentityCirc& identity,
                                                     std::span<const std::uint8_t> positions) {
    SelectionCut cut;
    if (!cut.cut(identity, positions)) return std::nullopt;
    return std::pair<Circ, Circ>(cut.block_circ(), cut.rest_circ());
}

}  // namespace eqvora
