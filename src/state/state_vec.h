#pragma once
/// The complex state vector of an n-qubit register, as separate real and imaginary arrays (qubit 0 is the
/// least significant index bit). States of up to five qubits live inline, so the evaluator's working
/// states never allocate; larger ones (up to 31 qubits) use the heap.

#include <array>
#include <bit>
#include <compare>
#include <complex>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <span>
#include <string>

#include "groups/permutation.h"
#include "util/rng.h"

namespace eqvora {

class StateVec {
   public:
    /// Amplitudes kept inline: 2^5, enough for every state the evaluator works on.
    static constexpr std::size_t INLINE_LEN = 32;
    /// States of this many qubits or more are refused.
    static constexpr std::uint32_t QUBIT_LIMIT = 32;

    /// All parts 0.0 (not normalized).
    static StateVec zeros(std::uint32_t n);
    /// The given parts, stored as they are; the lengths must agree and be a power of two.
    static StateVec from_parts(std::span<const double> re, std::span<const double> im);
    /// Uniform parts in [0, 1), normalized and phase-canonicalized.
    static StateVec random(std::uint32_t n, Rng& rng);
    /// Parts that depend only on the Hamming weight of the index: invariant under qubit permutations.
    static StateVec random_symmetric(std::uint32_t n, Rng& rng);

    StateVec(const StateVec& other);
    StateVec(StateVec&& other) noexcept;
    StateVec& operator=(const StateVec& other);
    StateVec& operator=(StateVec&& other) noexcept;
    ~StateVec() = default;

    std::size_t len() const { return len_; }
    std::uint32_t nqubits() const { return static_cast<std::uint32_t>(std::countr_zero(len_)); }
    double* re() { return heap_ ? heap_.get() : inline_re_.data(); }
    double* im() { return heap_ ? heap_.get() + len_ : inline_im_.data(); }
    const double* re() const { return heap_ ? heap_.get() : inline_re_.data(); }
    const double* im() const { return heap_ ? heap_.get() + len_ : inline_im_.data(); }

    /// Amplitude `index` (checked against the length).
    std::complex<double> amplitude(std::size_t index) const;
    void set_amplitude(std::size_t index, std::complex<double> value);

    /// Unit norm (dividing by the norm), then `normalize_arg`.
    void normalize();
    /// Rotates the global phase so that the reference amplitude is real and positive; im[0] becomes 0.0.
    void normalize_arg();
    /// True when the reference amplitude of normalize_arg is the first or the last one, which every qubit
    /// permutation leaves in place (false when it falls back on the sum of all amplitudes).
    bool phase_reference_is_fixed() const;
    /// True when the squared norm is 1 within the amplitude tolerance.
    bool check() const;
    /// SipHash-1-3 of the lengths and quantized parts.
    std::uint64_t hash_value() const;
    StateVec clone() const { return *this; }
    /// Qubit j becomes qubit p[j]; p must have one entry per qubit. Uses this thread's spare state.
    void permute(Permutation p);
    /// `out`, another state of the same length, becomes this state permuted by p.
    void permute_into(Permutation p, StateVec& out) const;
    /// "[a, b, ...]" with four decimals per part.
    std::string display() const;

   private:
    explicit StateVec(std::size_t len);
    void take(StateVec& other) noexcept;
    /// Exchanges the amplitudes of two states of the same length (the buffers, when they are on the heap).
    void swap_amplitudes(StateVec& other);

    std::size_t len_ = 0;
    std::unique_ptr<double[]> heap_;  // re then im, 2 * len_ doubles, only when len_ > INLINE_LEN
    alignas(32) std::array<double, INLINE_LEN> inline_re_;
    alignas(32) std::array<double, INLINE_LEN> inline_im_;
};

/// Where each amplitude index goes when qubit j becomes qubit p[j], for the 2^p.len() indices; fails unless
/// the entries of p are distinct and below its length. The table stays valid until this thread's next call.
using PermutedIndices = std::array<std::uint8_t, std::size_t{1} << Permutation::MAX_LEN>;
const PermutedIndices& permuted_indices(Permutation p);

/// |⟨a|b⟩|, the modulus of the inner product of two states of the same length: 1 for unit states equal
/// up to global phase, below 1 for any others.
double overlap_modulus(const StateVec& a, const StateVec& b);
/// Equal lengths and every part quantizing to the same integer.
bool quantized_equal(const StateVec& a, const StateVec& b);
/// Quantized real parts (unsigned), the real lengths, then the same for the imaginary parts.
std::strong_ordering quantized_order(const StateVec& a, const StateVec& b);

}  // namespace eqvora
