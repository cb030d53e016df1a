// The canonical forms of circuits: minima over all qubit relabellings (and, for identities, over the
// rotations that bring an instruction on qubit 0 to the front). These loops run n! times per call inside
// the prover, so candidates are built in two scratch buffers and compared in place.

#include <algorithm>
#include <bit>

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

Circ Circ::smallest_rotation() const {
    const Circ q = shrink_perm().remove_swaps();
    if (q.is_empty()) return q;
    const std::size_t len = q.len();
    const std::uint32_t used = used_qubits(q.instrs_);
    CandidatePair candidates(len);
    InstrVec relabelled, wrapped;
    relabelled.resize(len);
    wrapped.resize(len);
    for (Permutation sigma : all_permutations(q.nqubits())) {
        const Permutation perm = sigma.compose(q.perm_).compose(sigma.inverse());
        const Permutation perm_inverse = perm.inverse();
        bool touches_zero = false;
        for (std::size_t i = 0; i < len; ++i) {
            relabelled[i] = q.instrs_[i].mapped(sigma);
            // The instructions rotated past the end of the ring are read through the inverse permutation.
            wrapped[i] = relabelled[i].mapped(perm_inverse);
            touches_zero = touches_zero || relabelled[i].uses_qubit(0);
        }
        if (!touches_zero) continue;
        const Permutation shrunk = shrunk_perm(largest_relabelled(used, sigma), perm);
        for (std::size_t c = 0; c < len; ++c) {
            if (!relabelled[c].uses_qubit(0)) continue;
            const std::span<Instr> next = candidates.next();
            std::copy(relabelled.begin() + c, relabelled.end(), next.begin());
            std::copy(wrapped.begin(), wrapped.begin() + c, next.begin() + (len - c));
            sort_commuting_in_place(next);
            candidates.offer(shrunk, sigma);
        }
    }
    if (!candidates.has_best()) EQ_FAIL(MISSING_VALUE_MESSAGE);
    const Permutation perm = candidates.best_perm();
    return Circ(candidates.take_best(), perm);
}

}  // namespace eqvora
