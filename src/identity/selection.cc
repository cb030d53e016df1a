#include "identity/selection.h"

#include <algorithm>
#include <array>
#include <bitset>
#include <optional>
#include <utility>

#include "identity/instr_ops.h"
#include "identity/wire_scan.h"
#include "util/failure.h"

namespace eqvora {

namespace {

SelectionList selections_of_length(std::size_t len) {
    SelectionList list;
    std::uint8_t combination[SELECTION_RING_LENGTHS];
    for (std::size_t k = 0; k <= std::min(len, len / 2 + 1); ++k) {
        for (std::size_t i = 0; i < k; ++i) combination[i] = static_cast<std::uint8_t>(i);
        while (true) {
            list.add(std::span<const std::uint8_t>(combination, k));
            // Advance the rightmost position that can still move, and reset the ones after it.
            std::size_t i = k;
            while (i > 0 && combination[i - 1] == len - k + i - 1) --i;
            if (i == 0) break;
            ++combination[i - 1];
            for (std::size_t j = i; j < k; ++j) {
                combination[j] = static_cast<std::uint8_t>(combination[j - 1] + 1);
            }
        }
    }
    return list;
}

/// Positions are bytes, so a 256-bit set holds any selection.
using PositionSet = std::bitset<256>;
/// Qubit labels are bytes too.
using QubitSet = std::bitset<256>;

PositionSet selected_positions(std::span<const std::uint8_t> positions, std::size_t len) {
    PositionSet selected;
    for (std::uint8_t p : positions) {
        EQ_CHECK_INDEX(p, len);
        selected.set(p);
    }
    return selected;
}

/// Neighbours looked up on the identity itself, one query at a time.
struct IdentityLookup {
    const IdentityCirc& identity;
    std::size_t len() const { return identity.len(); }
    Instr instr(std::size_t p) const { return identity.inner().instrs()[p]; }
    WireNeighbours forward(std::size_t p) const { return identity.qargs_forward(p); }
    WireNeighbours backward(std::size_t p) const { return identity.qargs_backward(p); }
};

/// Breadth-first search along wires from the lowest selected position; an empty selection is connected.
template <class Lookup>
bool is_connected(const Lookup& lookup, const PositionSet& selected) {
    if (selected.none()) return true;
    std::array<std::uint8_t, 256> queue;
    std::size_t head = 0, tail = 0;
    PositionSet reached;
    std::size_t first = 0;
    while (!selected.test(first)) ++first;
    reached.set(first);
    queue[tail++] = static_cast<std::uint8_t>(first);
    while (head < tail) {
        const std::size_t p = queue[head++];
        for (const WireNeighbours& neighbours : {lookup.forward(p), lookup.backward(p)}) {
            for (std::uint32_t q : neighbours) {
                if (q < selected.size() && selected.test(q) && !reached.test(q)) {
                    reached.set(q);
                    queue[tail++] = static_cast<std::uint8_t>(q);
                }
            }
        }
    }
    return reached == selected;
}

/// No qubit crosses the block boundary twice in one direction: a wire of p whose neighbour (given by
/// `neighbours_of`) is p itself or outside the block is a crossing on that wire's qubit.
template <class Lookup, class NeighboursOf>
bool crosses_once(const Lookup& lookup, const PositionSet& selected, NeighboursOf neighbours_of) {
    QubitSet crossed;
    for (std::size_t p = 0; p < selected.size(); ++p) {
        if (!selected.test(p)) continue;
        const Instr instr = lookup.instr(p);
        const WireNeighbours neighbours = neighbours_of(p);
        const std::uint8_t qubits[2] = {instr.q0, instr.q1};
        for (std::size_t k = 0; k < neighbours.size(); ++k) {
            const std::uint32_t q = neighbours[k];
            if (q != p && q < selected.size() && selected.test(q)) continue;
            if (crossed.test(qubits[k])) return false;
            crossed.set(qubits[k]);
        }
    }
    return true;
}

template <class Lookup>
bool valid_selection(const Lookup& lookup, std::span<const std::uint8_t> positions) {
    const PositionSet selected = selected_positions(positions, lookup.len());
    return is_connected(lookup, selected) &&
           crosses_once(lookup, selected, [&](std::size_t p) { return lookup.backward(p); }) &&
           crosses_once(lookup, selected, [&](std::size_t p) { return lookup.forward(p); });
}

}  // namespace

const SelectionList& subcircuit_selections(std::size_t len) {
    static const auto TABLE = [] {
        std::array<SelectionList, SELECTION_RING_LENGTHS> table;
        for (std::size_t n = 0; n < SELECTION_RING_LENGTHS; ++n) table[n] = selections_of_length(n);
        return table;
    }();
    return at(TABLE, len);
}

namespace {

/// The neighbours of instruction g found by scanning `len` instructions of the ring, as qargs_forward and
/// qargs_backward scan their rotated copies. `scanned(i)` gives the i-th instruction scanned and its
/// position. None when a wire finds no neighbour.
template <class Scanned>
std::optional<WireNeighbours> scan_wires(Instr g, std::size_t len, const Scanned& scanned) {
    WireScan scan(g);
    for (std::size_t i = 0; i < len && !scan.complete(); ++i) {
        const auto [instr, position] = scanned(i);
        scan.visit(instr, position);
    }
    if (!scan.complete()) return std::nullopt;
    return scan.result();
}

}  // namespace

/// qargs_forward and qargs_backward rotate a copy of the identity for every instruction; here the ring is
/// scanned in place, the instructions that the rotation would relabel read through the permutation (P⁻¹
/// forward, P backward), which yields the same neighbours. An identity with a qubit outside its permutation,
/// or a wire without a neighbour, takes the rotating path, which reports the failure.
RingNeighbours::RingNeighbours(const IdentityCirc& identity) : instrs_(identity.inner().instrs()) {
    const Permutation perm = identity.inner().perm();
    const std::size_t len = instrs_.size();
    if (max_used_qubit(instrs_) < static_cast<int>(perm.len())) {
        const Permutation inverse = perm.inverse();
        InstrVec before_end, after_end;  // every instruction relabelled through P⁻¹, and through P
        for (const Instr instr : instrs_) {
            before_end.push_back(instr.apply_permutation(inverse));
            after_end.push_back(instr.apply_permutation(perm));
        }
        for (std::size_t p = 0; p < len; ++p) {
            const auto forward = scan_wires(instrs_[p], len, [&](std::size_t i) {
                const std::size_t at = (p + 1 + i) % len;
                return std::pair(at > p ? instrs_[at] : before_end[at], static_cast<std::uint32_t>(at));
            });
            const auto backward = scan_wires(instrs_[p], len, [&](std::size_t j) {
                const std::size_t at = (p + len - 1 - j) % len;
                return std::pair(at < p ? instrs_[at] : after_end[at], static_cast<std::uint32_t>(at));
            });
            if (!forward || !backward) break;
            forward_.push_back(*forward);
            backward_.push_back(*backward);
        }
        if (forward_.size() == len) return;
        forward_ = {};
        backward_ = {};
    }
    for (std::size_t p = 0; p < len; ++p) {
        forward_.push_back(identity.qargs_forward(p));
        backward_.push_back(identity.qargs_backward(p));
    }
}

bool is_valid_selection(const IdentityCirc& identity, std::span<const std::uint8_t> positions) {
    return valid_selection(IdentityLookup{identity}, positions);
}

bool is_valid_selection(const RingNeighbours& neighbours, std::span<const std::uint8_t> positions) {
    return valid_selection(neighbours, positions);
}

}  // namespace eqvora
