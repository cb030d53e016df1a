/*
 * Orders qubits by a four-part key read from two amplitudes per qubit and keeps that order as
 * classes of consecutive positions with equal keys. refine sorts one class stably by key and
 * splits it where the keys change, inserting the new bounds in front of the class's own end.
 * canonical_order runs a single refinement over one class of all qubits and keeps only the
 * permutation. Separately, a table built once lists, for each tie mask of five positions and each
 * cut length, the permutations that keep every tied run in place.
 */
#include "state/order_info.h"

#include <algorithm>
#include <vector>

#include "util/failure.h"
#include "util/quantize.h"

namespace eqvora {

namespace {

/// The basis indices of qubit q's key: the one with only q set and the one with all qubits but q set.
struct KeyIndices {
    std::size_t single, all_but;
};

// For len 8 and q = 1, single is 2 and all_but is 7 - 2 = 5 (0b101), the complement of 0b010; a
// qubit whose bit lies outside the state fails the check.
KeyIndices key_indices(std::size_t len, std::uint32_t q) {
    const std::size_t single = std::size_t{1} << q;
    EQ_CHECK_INDEX(single, len);
    return {single, len - 1 - single};
}

/// Five positions, 16 tie masks: the positions used by the evaluator's qubits.
constexpr std::uint32_t CANDIDATE_POSITIONS = 5;
// One mask bit per adjacent pair among the five positions.
constexpr std::uint32_t CANDIDATE_MASKS = 1u << (CANDIDATE_POSITIONS - 1);

/// Position j joins the group of j - 1 when bit j - 1 of the mask is set.
bool keeps_groups(Permutation tau, std::uint32_t mask) {
    // Group numbers grow by one at each unset bit: mask 0b0101 gives groups {0, 0, 1, 1, 2}, and
    // tau must keep every position in its own group.
    std::uint32_t group[CANDIDATE_POSITIONS] = {0};
    for (std::uint32_t j = 1; j < CANDIDATE_POSITIONS; ++j)
        group[j] = group[j - 1] + ((mask >> (j - 1) & 1) ? 0 : 1);
    for (std::uint32_t x = 0; x < CANDIDATE_POSITIONS; ++x) {
        if (group[tau[x]] != group[x]) return false;
    }
    return true;
}

/// TABLE[n][mask]: the candidate list for the mask, each permutation cut to n entries.
using CandidateTable =
    std::array<std::array<std::vector<Permutation>, CANDIDATE_MASKS>, CANDIDATE_POSITIONS + 1>;

const CandidateTable& candidate_table() {
    static const CandidateTable TABLE = [] {
        CandidateTable table;
        for (std::uint32_t mask = 0; mask < CANDIDATE_MASKS; ++mask) {
            // Each tau is judged once per mask and stored at every cut length, so all lengths of a
            // mask list the same permutations in the same order; mask 0 keeps only the identity
            // and mask 15 keeps all of them.
            for (Permutation tau : all_permutations(CANDIDATE_POSITIONS)) {
                if (!keeps_groups(tau, mask)) continue;
                for (std::uint32_t n = 0; n <= CANDIDATE_POSITIONS; ++n)
                    table[n][mask].push_back(tau.truncate(n));
            }
        }
        return table;
    }();
    return TABLE;
}

}  // namespace

// One bound equal to size makes a single class covering every position.
OrderInfo::OrderInfo(std::uint32_t size) : size_(size) {
    EQ_CHECK(size <= MAX_SIZE, "Permutation length must be less than or equal to 8");
    for (std::uint32_t k = 0; k < size; ++k) order_[k] = k;
    bounds_[0] = size;
}

std::optional<std::uint32_t> OrderInfo::first_eqclass_after(std::uint32_t idx) const {
    for (std::uint32_t c = idx; c < nbounds_; ++c) {
        // Class c spans class_start(c) up to bounds_[c]; more than one position there is a tie.
        if (bounds_[c] - class_start(c) > 1) return c;
    }
    return std::nullopt;
}

OrderBits OrderInfo::as_bits() const {
    std::uint32_t tied = 0;  // positions 1 .. size-1 that do not open a class
    // For size 4 and bounds {1, 3, 4}: bits 1, 2 and 3 start set, and bounds 1 and 3 clear theirs.
    // Bit 2 remains, and the shift makes it bit 1, meaning positions 1 and 2 are tied.
    for (std::uint32_t p = 1; p < size_; ++p) tied |= 1u << p;
    for (std::uint32_t c = 0; c < nbounds_; ++c) tied &= ~(1u << bounds_[c]);
    return {pack_permutation(order_.data(), size_), tied >> 1};
}

void OrderInfo::refine(std::uint32_t c, const StateVec& state) {
    refine_by(c, [&](std::uint32_t q) {
        const auto [single, all_but] = key_indices(state.len(), q);
        const auto u = [](double x) { return static_cast<std::uint64_t>(quantize(x)); };
        const double* re = state.re();
        const double* im = state.im();
        return QubitKey{u(re[single]), u(im[single]), u(re[all_but]), u(im[all_but])};
    });
}

void OrderInfo::refine(std::uint32_t c, const QuantizedState& state) {
    refine_by(c, [&](std::uint32_t q) {
        const auto [single, all_but] = key_indices(state.len(), q);
        return QubitKey{state.re(single), state.im(single), state.re(all_but), state.im(all_but)};
    });
}

template <class KeyOf>
void OrderInfo::refine_by(std::uint32_t c, const KeyOf& key_of) {
    EQ_CHECK_INDEX(c, nbounds_);
    const std::uint32_t start = class_start(c);
    const std::uint32_t end = bounds_[c];
    std::array<QubitKey, MAX_SIZE> keys;
    // Keys are indexed by position and filled only inside the class.
    for (std::uint32_t p = start; p < end; ++p) keys[p] = key_of(order_[p]);

    // Stable insertion sort: an element moves left only past strictly greater keys.
    for (std::uint32_t i = start + 1; i < end; ++i) {
        // Keys and qubits swap together, so keys[p] keeps describing order_[p]; equal keys keep
        // the order left by earlier refinements.
        for (std::uint32_t j = i; j > start && keys[j] < keys[j - 1]; --j) {
            std::swap(keys[j], keys[j - 1]);
            std::swap(order_[j], order_[j - 1]);
        }
    }

    std::array<std::uint32_t, MAX_SIZE> cuts;
    std::uint32_t ncuts = 0;
    for (std::uint32_t p = start + 1; p < end; ++p) {
        // Cuts come out ascending, each the position where a new class opens.
        if (keys[p] != keys[p - 1]) cuts[ncuts++] = p;
    }
    if (ncuts == 0) return;
    // For bounds {2, 5} and class 1 with cut 3: copy_backward moves 5 up one slot and the cut
    // fills slot 1, giving {2, 3, 5}. The class's old end stays last because the final piece ends
    // there. A class of m positions yields at most m - 1 cuts, so the count never exceeds size.
    std::copy_backward(bounds_.begin() + c, bounds_.begin() + nbounds_, bounds_.begin() + nbounds_ + ncuts);
    std::copy_n(cuts.begin(), ncuts, bounds_.begin() + c);
    nbounds_ += ncuts;
}

Permutation canonical_order(const StateVec& state) {
    OrderInfo info(state.nqubits());
    info.refine(0, state);
    return info.as_bits().perm;
}

std::span<const Permutation> candidates(std::uint32_t mask, std::uint32_t n) {
    EQ_CHECK_INDEX(mask, CANDIDATE_MASKS);
    EQ_CHECK_INDEX(n, CANDIDATE_POSITIONS + 1);
    // Rows are indexed by cut length first, then by mask.
    return candidate_table()[n][mask];
}

}  // namespace eqvora
