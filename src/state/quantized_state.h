#pragma once
/// A state's parts quantized once, as the unsigned integers they compare as. The evaluator orders, compares
/// and hashes each candidate state in turn; quantizing it once instead of in every step is a large share of
/// an evaluation. Orders, hashes and permutes exactly as the StateVec it was made from (at most five qubits).

#include <array>
#include <compare>
#include <cstddef>
#include <cstdint>

#include "groups/permutation.h"
#include "state/state_vec.h"

namespace eqvora {

class QuantizedState {
   public:
    static constexpr std::size_t MAX_LEN = StateVec::INLINE_LEN;

    /// The quantized parts of `state`, which has at most five qubits.
    explicit QuantizedState(const StateVec& state);
    /// An empty state, to be filled by permute_into.
    QuantizedState() = default;
    /// Copies hold only the parts in use.
    QuantizedState(const QuantizedState& other) { *this = other; }
    QuantizedState& operator=(const QuantizedState& other);

    std::size_t len() const { return len_; }
    std::uint32_t nqubits() const;
    /// Quantized parts of amplitude i (below len()).
    std::uint64_t re(std::size_t i) const { return parts_[i]; }
    std::uint64_t im(std::size_t i) const { return parts_[len_ + i]; }

    /// `out` becomes this state permuted as StateVec::permute does: qubit j becomes qubit p[j].
    void permute_into(Permutation p, QuantizedState& out) const;
    /// The order of this state relative to `other` relabelled into the order `order` (other permuted by
    /// order⁻¹: its qubit order[k] becomes qubit k), without permuting it.
    std::strong_ordering compare_with(const QuantizedState& other, Permutation order) const;
    /// StateVec::hash_value of the state.
    std::uint64_t hash_value() const;
    /// quantized_order of the states.
    friend std::strong_ordering operator<=>(const QuantizedState& a, const QuantizedState& b);
    friend bool operator==(const QuantizedState& a, const QuantizedState& b) { return (a <=> b) == 0; }

   private:
    std::size_t len_ = 0;
    std::array<std::uint64_t, 2 * MAX_LEN> parts_;  // the real parts, then the imaginary parts
};

}  // namespace eqvora
