#pragma once
/// Candidate sub-circuits for the prover's rewriting: the table of ring-position subsets to try per identity
/// length, the test that a subset is one connected block entered and left once per qubit, and the cut of
/// an identity into that block A and the rest B with A + B again the identity.

#include <cstdint>
#include <optional>
#include <span>
#include <utility>
#include <vector>

#include "identity/circ.h"
#include "identity/identity_circ.h"
#include "util/small_vec.h"

namespace eqvora {

/// Ring lengths that have selections: 0 to 19.
inline constexpr std::size_t SELECTION_RING_LENGTHS = 20;

/// The selections of one ring length, each a sorted list of positions, stored back to back.
class SelectionList {
   public:
    std::size_t size() const { return starts_.size() - 1; }
    std::span<const std::uint8_t> operator[](std::size_t i) const {
        return std::span<const std::uint8_t>(positions_).subspan(starts_[i], starts_[i + 1] - starts_[i]);
    }
    void add(std::span<const std::uint8_t> selection) {
        positions_.insert(positions_.end(), selection.begin(), selection.end());
        starts_.push_back(static_cast<std::uint32_t>(positions_.size()));
    }

   private:
    std::vector<std::uint8_t> positions_;
    std::vector<std::uint32_t> starts_{0};
};

/// SUBCIRCUIT_SELECTIONS[len]: for k = 0, 1, ..., len/2 + 1, every k-element subset of 0..len-1 in
/// lexicographic order. Built once; a length of 20 or more fails (index out of range).
const SelectionList& subcircuit_selections(std::size_t len);

/// The wire neighbours of every instruction of one identity, computed once so that the many selections
/// tried on it are validated without recomputing them.
class RingNeighbours {
   public:
    explicit RingNeighbours(const IdentityCirc& identity);
    std::size_t len() const { return instrs_.size(); }
    Instr instr(std::size_t p) const { return instrs_[p]; }
    WireNeighbours forward(std::size_t p) const { return forward_[p]; }
    WireNeighbours backward(std::size_t p) const { return backward_[p]; }

   private:
    InstrVec instrs_;
    SmallVec<WireNeighbours, 20> forward_;
    SmallVec<WireNeighbours, 20> backward_;
};

/// The selected positions form one block connected along wires, and every qubit enters it once and
/// leaves it once. A position not below the identity's length fails (index out of range).
bool is_valid_selection(const IdentityCirc& identity, std::span<const std::uint8_t> positions);
bool is_valid_selection(const RingNeighbours& neighbours, std::span<const std::uint8_t> positions);

/// (A, B) with A made of exactly the selected instructions (identity permutation) and A + B equal to the
/// identity, or nothing when the block cannot be cut out (or nothing is selected).
std::optional<std::pair<Circ, Circ>> split_selection(const IdentityCirc& identity,
                                                     std::span<const std::uint8_t> positions);

}  // namespace eqvora
