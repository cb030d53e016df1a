#pragma once
/// The validity test of sub-circuit selections, on bit masks of ring positions: the selected block must be
/// connected along wires and every qubit must enter it once and leave it once. Built once per identity from
/// its wire neighbours, it decides each of the many candidate selections with a few word operations, so
/// that the rewriting round spends its time on the few selections that are valid.

#include <array>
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
    /// of crossed qubits (the identity's qubit labels numbered in order of first use) and as a unit of the
    /// crossing counts (one byte per qubit number below 8).
    struct Wire {
        std::uint8_t neighbour;
        std::uint64_t qubit_bit;
        std::uint64_t qubit_unit;
    };
    /// How many wires of a block enter it and leave it, per qubit, a byte each.
    struct Crossings {
        std::uint64_t entering = 0;
        std::uint64_t leaving = 0;
        /// No qubit enters twice or leaves twice.
        bool once() const {
            constexpr std::uint64_t TWICE = 0x7E7E7E7E7E7E7E7Eull, HIGH = 0x8080808080808080ull;
            return (((entering + TWICE) | (leaving + TWICE)) & HIGH) == 0;
        }
    };
    /// The wires of each position towards the previous instructions (backward) or the next (forward).
    using Wires = std::array<std::array<Wire, 2>, SELECTION_RING_LENGTHS>;

    bool is_connected(Mask selected) const;
    bool crosses_once(Mask selected, const Wires& wires) const;
    /// What adding one position to a block does to its crossings, two entries per kind (a missing one
    /// holds no bit and a zero unit). The position's wire k crosses in unless the block holds the bit of
    /// its neighbour there (no bit when the neighbour is the position itself), and likewise out; a wire of
    /// a block position that crossed in from this position (or out to it) no longer does.
    struct Growth {
        /// Wires of other positions that cross into (or out of) a block through this position.
        struct Crossed {
            std::array<Mask, 2> position{};
            std::array<std::uint64_t, 2> unit{};
            std::size_t count = 0;
            /// False when two are recorded already.
            bool add(Mask bit, std::uint64_t qubit_unit) {
                if (count == 2) return false;
                position[count] = bit;
                unit[count++] = qubit_unit;
                return true;
            }
        };
        std::array<Mask, 2> in_neighbour{}, out_neighbour{};
        std::array<std::uint64_t, 2> unit{};
        Crossed entered_from, left_to;
    };
    /// The crossings of `block` with position p added to it.
    Crossings with_position(Crossings crossings, Mask block, std::size_t p) const {
        const Growth& g = growth_[p];
        for (std::size_t k = 0; k < 2; ++k) {
            if ((block & g.in_neighbour[k]) == 0) crossings.entering += g.unit[k];
            if ((block & g.out_neighbour[k]) == 0) crossings.leaving += g.unit[k];
            if ((block & g.entered_from.position[k]) != 0) crossings.entering -= g.entered_from.unit[k];
            if ((block & g.left_to.position[k]) != 0) crossings.leaving -= g.left_to.unit[k];
        }
        return crossings;
    }

    std::size_t len_ = 0;
    std::array<Mask, SELECTION_RING_LENGTHS> adjacent_{};
    /// Whether q neighbours p exactly when p neighbours q, as in every identity whose wires are consistent.
    bool symmetric_ = true;
    /// Whether at most 8 qubits are used and every position's wires lead to at most two wires of other
    /// positions each way, so that the crossings can be counted in bytes as blocks grow.
    bool countable_ = true;
    std::array<Growth, SELECTION_RING_LENGTHS> growth_{};
    std::array<std::uint8_t, SELECTION_RING_LENGTHS> wire_count_{};
    Wires backward_{};
    Wires forward_{};
};

}  // namespace eqvora
