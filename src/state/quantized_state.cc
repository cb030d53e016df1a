/*
 * Quantizes each part of a StateVec once and keeps the results as unsigned integers, real parts
 * first and imaginary parts after them, in a fixed array. permute_into scatters parts through the
 * permuted_indices table, and compare_with gathers another state's parts through that table so the
 * permuted state is never built. hash_value feeds the same sequence as StateVec::hash_value, and
 * operator<=> orders real parts before imaginary ones, as quantized_order does.
 */
#include "state/quantized_state.h"

#include <algorithm>
#include <bit>

#include "util/failure.h"
#include "util/quantize.h"
#include "util/siphash.h"

namespace eqvora {

QuantizedState::QuantizedState(const StateVec& state) : len_(state.len()) {
    // MAX_LEN is 32 amplitudes, so at most five qubits fit the inline array.
    EQ_CHECK(len_ <= MAX_LEN, "assertion failed: quantized states have at most 5 qubits");
    const double* re = state.re();
    const double* im = state.im();
    // The cast to unsigned makes negative quantized values order after every non-negative one,
    // matching quantized_order.
    for (std::size_t i = 0; i < len_; ++i) parts_[i] = static_cast<std::uint64_t>(quantize(re[i]));
    for (std::size_t i = 0; i < len_; ++i) parts_[len_ + i] = static_cast<std::uint64_t>(quantize(im[i]));
}

std::uint32_t QuantizedState::nqubits() const { return static_cast<std::uint32_t>(std::countr_zero(len_)); }

QuantizedState& QuantizedState::operator=(const QuantizedState& other) {
    len_ = other.len_;
    // Only the 2 · len_ parts in use are copied; entries beyond them are left as they were.
    std::copy_n(other.parts_.data(), 2 * len_, parts_.data());
    return *this;
}

void QuantizedState::permute_into(Permutation p, QuantizedState& out) const {
    // out must be a different object, since scattering into this state would overwrite parts still
    // to be read.
    EQ_CHECK(p.len() == nqubits() && &out != this, "Permutation length must equal the number of qubits");
    const PermutedIndices& target = permuted_indices(p);
    out.len_ = len_;
    for (std::size_t i = 0; i < len_; ++i) {
        out.parts_[target[i]] = parts_[i];
        out.parts_[len_ + target[i]] = parts_[len_ + i];
    }
}

std::strong_ordering QuantizedState::compare_with(const QuantizedState& other, Permutation order) const {
    EQ_CHECK(other.len_ == len_ && order.len() == nqubits(), "Permutation length must equal the number of qubits");
    // Part i of the relabelled state is the part of `other` that order⁻¹ carries to i.
    const PermutedIndices& source = permuted_indices(order);
    for (std::size_t i = 0; i < len_; ++i) {
        if (const auto c = parts_[i] <=> other.parts_[source[i]]; c != 0) return c;
    }
    for (std::size_t i = 0; i < len_; ++i) {
        if (const auto c = parts_[len_ + i] <=> other.parts_[len_ + source[i]]; c != 0) return c;
    }
    return std::strong_ordering::equal;
}

std::uint64_t QuantizedState::hash_value() const {
    SipHasher13 h;
    // The length goes in before each half, matching StateVec::hash_value, which writes it once per
    // part array.
    h.write_u32(static_cast<std::uint32_t>(len_));
    for (std::size_t i = 0; i < len_; ++i) h.write_u64(parts_[i]);
    h.write_u32(static_cast<std::uint32_t>(len_));
    for (std::size_t i = 0; i < len_; ++i) h.write_u64(parts_[len_ + i]);
    return h.finish();
}

std::strong_ordering operator<=>(const QuantizedState& a, const QuantizedState& b) {
    const auto* ra = a.parts_.data();
    const auto* rb = b.parts_.data();
    // Lexicographic comparison also orders a shorter state with an equal prefix first.
    if (auto c = std::lexicographical_compare_three_way(ra, ra + a.len_, rb, rb + b.len_); c != 0) return c;
    return std::lexicographical_compare_three_way(ra + a.len_, ra + 2 * a.len_, rb + b.len_, rb + 2 * b.len_);
}

}  // namespace eqvora
