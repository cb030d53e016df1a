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

/// Every block connected along wires (either way) is met exactly once, grown from its lowest position:
/// a block only takes positions above its lowest one, and a position joins through the first block
/// member it neighbours, in the order the members joined (the classic enumeration of connected subgraphs
/// by extension sets). Connectedness is all the growth guarantees, so each block is still tested as a
/// whole; the valid ones are then put in the table's order.
std::vector<SelectionMasks::Mask> SelectionMasks::valid_selections(std::size_t max_size) const {
    std::array<Mask, SELECTION_RING_LENGTHS> touching{};  // positions whose wires reach p, or p's reach
    for (std::size_t p = 0; p < len_; ++p) {
        touching[p] |= adjacent_[p];
        for (Mask rest = adjacent_[p]; rest != 0; rest &= rest - 1) {
            touching[static_cast<std::size_t>(std::countr_zero(rest))] |= Mask{1} << p;
        }
    }
    for (std::size_t p = 0; p < len_; ++p) touching[p] &= ~(Mask{1} << p);
    std::vector<Mask> valid;
    struct Frame {
        Mask block;
        Mask extension;  // positions that may still join, each through exactly one way
        Mask reached;    // the block and its neighbours: a position here joins only through an extension
    };
    std::array<Frame, SELECTION_RING_LENGTHS + 1> stack;
    for (std::size_t lowest = 0; lowest < len_ && max_size > 0; ++lowest) {
        const Mask above = ~((Mask{2} << lowest) - 1);
        const Mask start = Mask{1} << lowest;
        std::size_t depth = 0;
        stack[0] = Frame{start, touching[lowest] & above, start | touching[lowest]};
        if (is_valid(start)) valid.push_back(start);
        while (true) {
            Frame& frame = stack[depth];
            if (frame.extension == 0 || static_cast<std::size_t>(std::popcount(frame.block)) == max_size) {
                if (depth == 0) break;
                --depth;
                continue;
            }
            const Mask joining = frame.extension & (~frame.extension + 1);
            frame.extension &= frame.extension - 1;
            const auto w = static_cast<std::size_t>(std::countr_zero(joining));
            const Mask fresh = touching[w] & ~frame.reached & above;
            const Frame grown{frame.block | joining, frame.extension | fresh, frame.reached | touching[w]};
            if (is_valid(grown.block)) valid.push_back(grown.block);
            stack[++depth] = grown;
        }
    }
    // By size, then sorted position lists in lexicographic order: the list holding the lowest position where
    // two blocks differ comes first.
    std::sort(valid.begin(), valid.end(), [](Mask a, Mask b) {
        const int size_a = std::popcount(a), size_b = std::popcount(b);
        if (size_a != size_b) return size_a < size_b;
        const Mask differ = a ^ b;
        return (a & differ & (~differ + 1)) != 0;
    });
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
