// The canonical forms of circuits: minima over all qubit relabellings (and, for identities, over the
// rotations that bring an instruction on qubit 0 to the front). These loops run n! times per call inside
// the prover, so candidates are built in two scratch buffers and compared in place.

#include <algorithm>
#include <bit>
#include <optional>

#include "identity/circ.h"
#include "identity/instr_ops.h"
#include "util/failure.h"

namespace eqvora {

namespace {

/// Bit q set for every qubit q used by the instructions (all below 8 after remove_swaps).
std::uint32_t used_qubits(std::span<const Instr> instrs) {
    std::uint32_t mask = 0;
    for (Instr instr : instrs) mask |= instr.arg_mask();
    return mask;
}

/// The largest qubit of sigma(mask), or -1 for an empty mask.
int largest_relabelled(std::uint32_t mask, Permutation sigma) {
    std::uint32_t relabelled = 0;
    for (std::uint32_t q = 0; mask != 0; ++q, mask >>= 1) {
        if (mask & 1u) relabelled |= 1u << sigma[q];
    }
    return relabelled == 0 ? -1 : static_cast<int>(std::bit_width(relabelled)) - 1;
}

/// The best candidate so far and the buffer the next candidate is built in; swapping them is a flip.
class CandidatePair {
   public:
    explicit CandidatePair(std::size_t len) {
        for (InstrVec& buffer : buffers_) buffer.resize(len);
    }
    std::span<Instr> next() { return buffers_[1 - best_].span(); }
    std::span<const Instr> best() const { return buffers_[best_].span(); }
    bool has_best() const { return has_best_; }
    Permutation best_perm() const { return best_perm_; }
    Permutation best_sigma() const { return best_sigma_; }

    /// Keeps the candidate in next() when it is strictly smaller than the best in (instructions,
    /// permutation, relabelling) order; the first of equal candidates stays.
    void offer(Permutation perm, Permutation sigma) {
        if (has_best_) {
            const auto order = std::lexicographical_compare_three_way(next().begin(), next().end(),
                                                                      best().begin(), best().end());
            if (order > 0) return;
            if (order == 0 && (perm > best_perm_ || (perm == best_perm_ && sigma >= best_sigma_))) return;
        }
        best_ = 1 - best_;
        has_best_ = true;
        best_perm_ = perm;
        best_sigma_ = sigma;
    }

    InstrVec take_best() { return std::move(buffers_[best_]); }

   private:
    InstrVec buffers_[2];
    int best_ = 0;
    bool has_best_ = false;
    Permutation best_perm_;
    Permutation best_sigma_;
};

/// The smallest form of `instr` under a relabelling that sends its first qubit to 0: (0, 1) for two qubits.
Instr smallest_leading_form(Instr instr) {
    return Instr{instr.gate, 0, instr.q1 == NO_QUBIT ? NO_QUBIT : std::uint8_t{1}};
}

}  // namespace

std::pair<Circ, Permutation> Circ::representative_with_perm() const {
    const Circ q = shrink_perm().remove_swaps();
    if (q.is_empty()) return {q, Permutation()};
    const std::uint32_t used = used_qubits(q.instrs_);
    CandidatePair candidates(q.len());
    for (Permutation sigma : all_permutations(q.nqubits())) {
        const std::span<Instr> next = candidates.next();
        for (std::size_t i = 0; i < next.size(); ++i) next[i] = q.instrs_[i].mapped(sigma);
        sort_commuting_in_place(next);
        const Permutation perm = shrunk_perm(largest_relabelled(used, sigma),
                                             sigma.compose(q.perm_).compose(sigma.inverse()));
        candidates.offer(perm, sigma);
    }
    const Permutation perm = candidates.best_perm();
    const Permutation sigma = candidates.best_sigma();
    return {Circ(candidates.take_best(), perm), sigma};
}

Circ Circ::representative() const { return representative_with_perm().first; }

/// A candidate that starts with an instruction whose first qubit is 0 keeps it first through the commuting
/// sort: an instruction that could pass it shares no qubit with it, so its first qubit is above 0 and it
/// is larger. A candidate that starts otherwise (qubit 0 second) ends up led by an instruction whose
/// first qubit is above 0, so it loses to any of the former, and some relabelling gives one of those as
/// soon as an instruction has a qubit. The minimum is therefore led by the smallest leading form of any
/// instruction, and only the candidates that start with exactly that instruction need to be sorted and
/// compared; they are taken in the same order as all candidates, so ties resolve as before.
Circ Circ::smallest_rotation() const {
    const Circ q = shrink_perm().remove_swaps();
    if (q.is_empty()) return q;
    const std::size_t len = q.len();
    std::optional<Instr> leader;
    for (Instr instr : q.instrs_) {
        if (instr.nqubits() == 0) continue;
        const Instr form = smallest_leading_form(instr);
        if (!leader || form < *leader) leader = form;
    }
    if (!leader) EQ_FAIL(MISSING_VALUE_MESSAGE);
    // The instructions that some relabelling turns into the leader; a relabelling that turns none of them
    // into it gives no candidate, and is passed over before the other instructions are relabelled.
    SmallVec<std::uint8_t, 24> leading;
    for (std::size_t i = 0; i < len; ++i) {
        if (q.instrs_[i].nqubits() != 0 && smallest_leading_form(q.instrs_[i]) == *leader) {
            leading.push_back(static_cast<std::uint8_t>(i));
        }
    }
    const std::uint32_t used = used_qubits(q.instrs_);
    CandidatePair candidates(len);
    InstrVec relabelled;
    relabelled.resize(len);
    for (Permutation sigma : all_permutations(q.nqubits())) {
        if (std::ranges::none_of(leading,
                                 [&](std::uint8_t i) { return q.instrs_[i].mapped(sigma) == *leader; })) {
            continue;
        }
        for (std::size_t i = 0; i < len; ++i) relabelled[i] = q.instrs_[i].mapped(sigma);
        const Permutation perm = sigma.compose(q.perm_).compose(sigma.inverse());
        const Permutation perm_inverse = perm.inverse();
        const Permutation shrunk = shrunk_perm(largest_relabelled(used, sigma), perm);
        for (std::size_t c = 0; c < len; ++c) {
            if (relabelled[c] != *leader) continue;
            const std::span<Instr> next = candidates.next();
            std::copy(relabelled.begin() + c, relabelled.end(), next.begin());
            // The instructions rotated past the end of the ring are read through the inverse permutation.
            for (std::size_t i = 0; i < c; ++i) next[len - c + i] = relabelled[i].mapped(perm_inverse);
            sort_commuting_in_place(next);
            candidates.offer(shrunk, sigma);
        }
    }
    const Permutation perm = candidates.best_perm();
    return Circ(candidates.take_best(), perm);
}

}  // namespace eqvora
