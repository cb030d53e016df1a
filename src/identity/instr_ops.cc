#include "identity/instr_ops.h"

#include <algorithm>
#include <utility>

#include "util/failure.h"

namespace eqvora {

int max_used_qubit(std::span<const Instr> instrs) {
    // Qubits counted from 1, so that an absent one (0xFF) counts 0 and the loop needs no branch; a second
    // qubit counts only beside a first, as in Instr::nqubits.
    unsigned largest = 0;
    for (const Instr instr : instrs) {
        const unsigned first = (instr.q0 + 1u) & 0xFFu;
        const unsigned second = first == 0 ? 0 : (instr.q1 + 1u) & 0xFFu;
        largest = std::max({largest, first, second});
    }
    return static_cast<int>(largest) - 1;
}

Permutation shrunk_perm(int max_used, Permutation perm) {
    int largest_moved = -1;
    for (std::uint32_t i = 0; i < perm.len(); ++i) {
        if (perm[i] != i) largest_moved = static_cast<int>(i);
    }
    const int d = max_used > largest_moved ? max_used : largest_moved;
    if (d < 0) return perm;
    const auto keep = static_cast<std::uint32_t>(d + 1);
    return keep < perm.len() ? perm.truncate(keep) : perm;
}

void sort_commuting_in_place(std::span<Instr> instrs) {
    for (std::size_t i = 1; i < instrs.size(); ++i) {
        for (std::size_t j = i; j >= 1; --j) {
            const Instr prev = instrs[j - 1];
            const Instr cur = instrs[j];
            if (prev.shares_qubit(cur) || !(cur < prev)) break;
            instrs[j - 1] = cur;
            instrs[j] = prev;
        }
    }
}

void rotate_into(std::span<const Instr> instrs, Permutation perm, std::int64_t n, InstrVec& out) {
    const std::size_t len = instrs.size();
    const std::uint64_t magnitude = n < 0 ? 0 - static_cast<std::uint64_t>(n) : static_cast<std::uint64_t>(n);
    if (magnitude > len) EQ_FAIL(range_message(magnitude, len));
    const auto k = static_cast<std::size_t>(magnitude);
    out.clear();
    out.reserve(len);
    if (n >= 0) {
        // The first k instructions cross the end of the ring: relabel them through P⁻¹.
        const Permutation inverse = perm.inverse();
        out.append(instrs.subspan(k));
        for (Instr instr : instrs.first(k)) out.push_back(instr.apply_permutation(inverse));
    } else {
        // The last k instructions cross the end of the ring backwards: relabel them through P.
        for (Instr instr : instrs.last(k)) out.push_back(instr.apply_permutation(perm));
        out.append(instrs.first(len - k));
    }
}

}  // namespace eqvora
