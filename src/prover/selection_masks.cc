#include "prover/selection_masks.h"

#include <algorithm>
#include <bit>

#include "util/failure.h"

namespace eqvora {

namespace {

/// Bits set in a mask, without the library call that std::popcount becomes on the baseline x86-64.
int popcount(std::uint32_t mask) {
    int count = 0;
    for (; mask != 0; mask &= mask - 1) ++count;
    return count;
}

/// The mask with bit i moved to bit 31 - i.
std::uint32_t reversed_bits(std::uint32_t mask) {
    mask = (mask >> 1 & 0x55555555u) | (mask & 0x55555555u) << 1;
    mask = (mask >> 2 & 0x33333333u) | (mask & 0x33333333u) << 2;
    mask = (mask >> 4 & 0x0F0F0F0Fu) | (mask & 0x0F0F0F0Fu) << 4;
    mask = (mask >> 8 & 0x00FF00FFu) | (mask & 0x00FF00FFu) << 8;
    return mask >> 16 | mask << 16;
}

}  // namespace

SelectionMasks::SelectionMasks(const RingNeighbours& neighbours) {
    EQ_CHECK(neighbours.len() <= SELECTION_RING_LENGTHS, "selection masks hold at most 20 ring positions");
    len_ = neighbours.len();
    std::array<std::uint8_t, 256> qubit_numbers;
    qubit_numbers.fill(0xFF);
    std::size_t qubits_seen = 0;  // at most two per position, so below 64
    for (std::size_t p = 0; p < neighbours.len(); ++p) {
        const Instr instr = neighbours.instr(p);
        const std::uint8_t qubits[2] = {instr.q0, instr.q1};
        const WireNeighbours before = neighbours.backward(p);
        const WireNeighbours after = neighbours.forward(p);
        wire_count_[p] = static_cast<std::uint8_t>(before.size());
        for (std::size_t k = 0; k < before.size(); ++k) {
            std::uint8_t& number = qubit_numbers[qubits[k]];
            if (number == 0xFF) number = static_cast<std::uint8_t>(qubits_seen++);
            const std::uint64_t bit = std::uint64_t{1} << number;
            const std::uint64_t unit = number < 8 ? std::uint64_t{1} << (8 * number) : 0;
            countable_ = countable_ && number < 8;
            backward_[p][k] = Wire{static_cast<std::uint8_t>(before[k]), bit, unit};
            forward_[p][k] = Wire{static_cast<std::uint8_t>(after[k]), bit, unit};
            adjacent_[p] |= Mask{1} << before[k] | Mask{1} << after[k];
            Growth& growth = growth_[p];
            growth.unit[k] = unit;
            if (before[k] != p) growth.in_neighbour[k] = Mask{1} << before[k];
            if (after[k] != p) growth.out_neighbour[k] = Mask{1} << after[k];
        }
    }
    // The wires that cross into a block from p (or out to p): at most one per wire of p in a ring whose
    // wires are consistent.
    for (std::size_t q = 0; q < len_ && countable_; ++q) {
        for (std::size_t k = 0; k < wire_count_[q]; ++k) {
            const std::size_t from = backward_[q][k].neighbour, to = forward_[q][k].neighbour;
            const Mask bit = Mask{1} << q;
            if ((from != q && !growth_[from].entered_from.add(bit, backward_[q][k].qubit_unit)) ||
                (to != q && !growth_[to].left_to.add(bit, forward_[q][k].qubit_unit))) {
                countable_ = false;
                break;
            }
        }
    }
    for (std::size_t p = 0; p < len_; ++p) {
        for (Mask rest = adjacent_[p]; rest != 0; rest &= rest - 1) {
            symmetric_ =
                symmetric_ && (adjacent_[static_cast<std::size_t>(std::countr_zero(rest))] >> p & 1) != 0;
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
/// by extension sets). Growth guarantees connectedness along both directions only; whether every qubit
/// crosses once is counted as the blocks grow (or tested on each block whole, for the rare identities
/// whose crossings cannot be counted). The valid blocks are then put in the table's order.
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
        Crossings crossings;
    };
    // A block grown along symmetric wires is connected along them: only the crossings are left to test, and
    // they are counted as the block grows.
    const bool counted = symmetric_ && countable_;
    const auto keep_if_valid = [&](Mask block, Crossings crossings) {
        if (counted ? crossings.once() : is_valid(block)) valid.push_back(block);
    };
    std::array<Frame, SELECTION_RING_LENGTHS> stack;  // stack[d] holds a block of d + 1 positions
    for (std::size_t lowest = 0; lowest < len_ && max_size > 0; ++lowest) {
        const Mask above = ~((Mask{2} << lowest) - 1);
        const Mask start = Mask{1} << lowest;
        std::size_t depth = 0;
        stack[0] = Frame{start, touching[lowest] & above, start | touching[lowest],
                         counted ? with_position(Crossings{}, 0, lowest) : Crossings{}};
        keep_if_valid(start, stack[0].crossings);
        while (true) {
            Frame& frame = stack[depth];
            if (frame.extension == 0 || depth + 1 == max_size) {
                if (depth == 0) break;
                --depth;
                continue;
            }
            if (depth + 2 == max_size) {
                // The blocks grown from here are as large as allowed: test them without growing them.
                for (Mask rest = frame.extension; rest != 0; rest &= rest - 1) {
                    const auto w = static_cast<std::size_t>(std::countr_zero(rest));
                    keep_if_valid(frame.block | Mask{1} << w,
                                  counted ? with_position(frame.crossings, frame.block, w) : Crossings{});
                }
                frame.extension = 0;
                continue;
            }
            const Mask joining = frame.extension & (~frame.extension + 1);
            frame.extension &= frame.extension - 1;
            const auto w = static_cast<std::size_t>(std::countr_zero(joining));
            const Mask fresh = touching[w] & ~frame.reached & above;
            const Frame grown{frame.block | joining, frame.extension | fresh, frame.reached | touching[w],
                              counted ? with_position(frame.crossings, frame.block, w) : Crossings{}};
            keep_if_valid(grown.block, grown.crossings);
            stack[++depth] = grown;
        }
    }
    // By size, then sorted position lists in lexicographic order: the list holding the lowest position where
    // two blocks differ comes first, which is the larger mask once its bits are reversed.
    std::vector<std::uint64_t> order;
    order.reserve(valid.size());
    for (const Mask block : valid) {
        order.push_back(std::uint64_t{static_cast<std::uint32_t>(popcount(block))} << 32 |
                        ~reversed_bits(block));
    }
    std::sort(order.begin(), order.end());
    for (std::size_t i = 0; i < order.size(); ++i) valid[i] = reversed_bits(~static_cast<Mask>(order[i]));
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
    std::uint64_t crossed = 0;
    for (Mask rest = selected; rest != 0; rest &= rest - 1) {
        const int p = std::countr_zero(rest);
        for (std::size_t k = 0; k < wire_count_[p]; ++k) {
            const Wire wire = wires[p][k];
            if (wire.neighbour != p && (selected >> wire.neighbour & 1) != 0) continue;
            if ((crossed & wire.qubit_bit) != 0) return false;
            crossed |= wire.qubit_bit;
        }
    }
    return true;
}

}  // namespace eqvora
