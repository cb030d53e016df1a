#include "prover/selection_masks.h"

#include <algorithm>
#include <bit>

#include "util/failure.h"

namespace eqvora {

SelectionMasks::SelectionMasks(const RingNeighbours& neighbours) {
    EQ_CHECK(neighbours.len() <= SELECTION_RING_LENGTHS, "selection masks hold at most 20 ring positions");
    len_ = neighbours.len();
    for (std::size_t p = 0; p < neighbours.len(); ++p) {
        const Instr instr = neighbours.instr(p);
        const std::uint8_t qubits[2] = {instr.q0, instr.q1};
        const WireNeighbours before = neighbours.backward(p);
        const WireNeighbours after = neighbours.forward(p);
        wire_count_[p] = static_cast<std::uint8_t>(before.size());
        for (std::size_t k = 0; k < before.size(); ++k) {
            backward_[p][k] = Wire{static_cast<std::uint8_t>(before[k]), qubits[k]};
            forward_[p][k] = Wire{static_cast<std::uint8_t>(after[k]), qubits[k]};
            adjacent_[p] |= Mask{1} << before[k] | Mask{1} << after[k];
        }
    }
}

SelectionMasks::Mask SelectionMasks::mask_of(std::span<const std::uint8_t> positions) {
    Mask mask = 0;
    for (const std::uint8_t p : positions) mask |= Mask{1} << p;
    return mask;
}

bool SelectionMasks::is_valid(Mask selected) const {
    return is_connected(selected) && crosses_once(selected, backward_) && crosses_once(selected, forward_);
}

/// Blocks of one size grow into the next by one position that is a wire neighbour (either way) of a
/// position in the block: every connected block is met, as some position of it can be left out without
/// cutting it apart. Connectedness along both directions is all the growth guarantees, so each block is
/// still tested as a whole.
std::vector<SelectionMasks::Mask> SelectionMasks::valid_selections(std::size_t max_size) const {
    std::array<Mask, SELECTION_RING_LENGTHS> touching{};  // positions whose wires reach p, or p's reach
    for (std::size_t p = 0; p < len_; ++p) {
        touching[p] |= adjacent_[p];
        for (Mask rest = adjacent_[p]; rest != 0; rest &= rest - 1) {
            touching[static_cast<std::size_t>(std::countr_zero(rest))] |= Mask{1} << p;
        }
    }
    std::vector<Mask> valid, blocks, grown;
    for (std::size_t p = 0; p < len_; ++p) blocks.push_back(Mask{1} << p);
    for (std::size_t size = 1; size <= max_size && !blocks.empty(); ++size) {
        const std::size_t first = valid.size();
        for (const Mask block : blocks) {
            if (is_valid(block)) valid.push_back(block);
        }
        // Sorted position lists in lexicographic order: the list holding the lowest position where two
        // blocks differ comes first, which is the larger mask once bits are reversed.
        std::sort(valid.begin() + static_cast<std::ptrdiff_t>(first), valid.end(), [](Mask a, Mask b) {
            const Mask differ = a ^ b;
            return (a & differ & (~differ + 1)) != 0;
        });
        if (size == max_size) break;
        grown.clear();
        for (const Mask block : blocks) {
            Mask frontier = 0;
            for (Mask rest = block; rest != 0; rest &= rest - 1) {
                frontier |= touching[static_cast<std::size_t>(std::countr_zero(rest))];
            }
            for (frontier &= ~block; frontier != 0; frontier &= frontier - 1) {
                grown.push_back(block | (frontier & (~frontier + 1)));
            }
        }
        std::sort(grown.begin(), grown.end());
        grown.erase(std::unique(grown.begin(), grown.end()), grown.end());
        std::swap(blocks, grown);
    }
    return valid;
}

/// Grows the block reached from the lowest selected position along selected neighbours.
bool SelectionMasks::is_connected(Mask selected) const {
    Mask reached = selected & (~selected + 1);
    Mask pending = reached;
    while (pending != 0) {
        const int p = std::countr_zero(pending);
        pending &= pending - 1;
        const Mask added = adjacent_[p] & selected & ~reached;
        reached |= added;
        pending |= added;
    }
    return reached == selected;
}

/// A wire whose neighbour is the instruction itself or lies outside the block crosses the boundary; no
/// qubit may cross it twice in the same direction.
bool SelectionMasks::crosses_once(Mask selected, const Wires& wires) const {
    std::bitset<256> crossed;
    for (Mask rest = selected; rest != 0; rest &= rest - 1) {
        const int p = std::countr_zero(rest);
        for (std::size_t k = 0; k < wire_count_[p]; ++k) {
            const Wire wire = wires[p][k];
            if (wire.neighbour != p && (selected >> wire.neighbour & 1) != 0) continue;
            if (crossed.test(wire.qubit)) return false;
            crossed.set(wire.qubit);
        }
    }
    return true;
}

}  // namespace eqvora
