#pragma once
/// The validity test of sub-circuit selections, on bit masks of ring positions: the selected block must be
/// connected along wires and every qubit must enter it once and leave it once. Built once per identity from
/// its wire neighbours, it decides each of the many candidate selections with a few word operations, so
/// that the rewriting round spends its time on the few selections that are valid.

#include <array>
#include <bitset>
#include <cstdint>
#include <span>
#include <vector>

#include "identity/selection.h"

namespace eqvora {

class SelectionMasks {
   public:
    /// Ring positions fit in a 32-bit mask: identities that reach a rewriting round are shorter than 20.
    using Mask = std::uint32_t;

    explicit SelectionMasks(const RingNeighbours& neighbours);

    static Mask mask_of(std::span<const std::uint8_t> positions);
    /// The same answer as is_valid_selection for the positions of `selected`.
    bool is_valid(Mask selected) const;
    /// The valid non-empty selections of at most `max_size` positions, in the order of
    /// SUBCIRCUIT_SELECTIONS: by size, then by sorted position list.
    std::vector<Mask> valid_selections(std::size_t max_size) const;

   private:
    /// One wire of an instruction: the neighbouring position on it and its qubit, as a bit of the masks
    /// of crossed qubits (the identity's qubit labels numbered in order of first use).
    struct Wire {
        std::uint8_t neighbour;
        std::uint64_t qubit_bit;
    };
    /// The wires of each position towards the previous instructions (backward) or the next (forward).
    using Wires = std::array<std::array<Wire, 2>, SELECTION_RING_LENGTHS>;

    bool is_connected(Mask selected) const;
    bool crosses_once(Mask selected, const Wires& wires) const;
    /// is_valid for a block known to be connected along `adjacent_` both ways.
    bool is_valid_connected(Mask selected) const {
        return crosses_once(selected, backward_) && crosses_once(selected, forward_);
    }

    std::size_t len_ = 0;
    std::array<Mask, SELECTION_RING_LENGTHS> adjacent_{};
    /// Whether q neighbours p exactly when p neighbours q, as in every identity whose wires are consistent.
    bool symmetric_ = true;
    std::array<std::uint8_t, SELECTION_RING_LENGTHS> wire_count_{};
    Wires backward_{};
    Wires forward_{};
};

}  // namespace eqvora
