#include "prover/selection_masks.h"

#include <bit>

#include "util/failure.h"

namespace eqvora {

SelectionMasks::SelectionMasks(const RingNeighbours& neighbours) {
    EQ_CHECK(neighbours.len() <= SELECTION_RING_LENGTHS, "selection masks hold at most 20 ring positions");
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
