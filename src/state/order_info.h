#pragma once
/// Orders the qubits of a state by their keys and records which of them the state cannot tell apart
/// (equality classes of consecutive positions); the evaluator sorts both ends of a circuit with it. Also the
/// table of candidate permutations for each pattern of tied positions among five qubits.

#include <array>
#include <cstdint>
#include <optional>
#include <span>

#include "groups/permutation.h"
#include "state/quantized_state.h"
#include "state/state_vec.h"

namespace eqvora {

/// The canonical permutation (entry k = the qubit at position k) and the equality bitmask (bit k set when
/// positions k and k + 1 are in the same class).
struct OrderBits {
    Permutation perm;
    std::uint32_t mask = 0;
};

class OrderInfo {
   public:
    static constexpr std::uint32_t MAX_SIZE = Permutation::MAX_LEN;

    /// Creates a single-class ordering of `size` qubits.
    explicit OrderInfo(std::uint32_t size);

    std::uint32_t size() const { return size_; }
    /// order()[k] is the qubit placed at position k.
    std::span<const std::uint32_t> order() const { return {order_.data(), size_}; }
    /// Exclusive end positions of the classes, strictly increasing, the last one equal to size().
    std::span<const std::uint32_t> bounds() const { return {bounds_.data(), nbounds_}; }

    /// Number of current equality classes.
    std::uint32_t n_eqclasses() const { return nbounds_; }
    /// Returns true if any equality class has size > 1.
    bool has_eq() const { return first_eqclass().has_value(); }
    /// Index of first non-trivial equality class.
    std::optional<std::uint32_t> first_eqclass() const { return first_eqclass_after(0); }
    /// Index of first non-trivial equality class at/after `idx`.
    std::optional<std::uint32_t> first_eqclass_after(std::uint32_t idx) const;
    /// Returns canonical permutation and equality bitmask.
    OrderBits as_bits() const;
    /// Sorts class `c` stably by the qubit keys of `state` and splits it where the keys differ.
    void refine(std::uint32_t c, const StateVec& state);
    /// The same for a state quantized beforehand.
    void refine(std::uint32_t c, const QuantizedState& state);

   private:
    /// Quantized parts of the amplitude with only the qubit set and of the one with all qubits but it set,
    /// compared as unsigned integers (so negative values sort last).
    using QubitKey = std::array<std::uint64_t, 4>;
    template <class KeyOf>
    void refine_by(std::uint32_t c, const KeyOf& key_of);

    std::uint32_t class_start(std::uint32_t c) const { return c == 0 ? 0 : bounds_[c - 1]; }

    std::uint32_t size_;
    std::uint32_t nbounds_ = 1;
    std::array<std::uint32_t, MAX_SIZE> order_;
    std::array<std::uint32_t, MAX_SIZE> bounds_;  // a size-0 ordering still has its one bound
};

/// The qubits of `state` sorted by key: one class of all qubits, refined once.
Permutation canonical_order(const StateVec& state);

/// The permutations of five positions that map every run of tied positions of `mask` onto itself, in
/// all-permutations order, cut to `n` entries. Masks cover five positions: 16 or more is a bounds failure.
std::span<const Permutation> candidates(std::uint32_t mask, std::uint32_t n);

}  // namespace eqvora
