#pragma once
/// Permutation of up to eight qubits packed into one 32-bit word (3 bits per entry, length on top),
/// so that copying, comparing and hashing are single-integer operations.

#include <array>
#include <compare>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "util/failure.h"

namespace eqvora {

class Permutation {
   public:
    static constexpr std::uint32_t MAX_LEN = 8;

    constexpr Permutation() = default;
    static constexpr Permutation from_raw(std::uint32_t raw) {
        Permutation p;
        p.raw_ = raw;
        return p;
    }
    /// The packed value as stored in a file or a serialized identity, when it is one that from_values can
    /// produce (length at most 8, distinct entries, no bits beyond the length); none otherwise.
    static std::optional<Permutation> from_packed(std::uint32_t raw);
    /// Identity of length n; n > 8 fails.
    static Permutation identity(std::uint32_t n);
    /// Values checked in order: each below 8 and unique; the length is the number of values.
    static Permutation from_values(std::span<const std::uint32_t> values);
    /// Length n; positions without a given value take themselves if free, else the smallest free value.
    static Permutation from_partial(std::uint32_t n, std::span<const std::uint32_t> given);

    constexpr std::uint32_t raw() const { return raw_; }
    constexpr std::uint32_t len() const { return raw_ >> 24; }
    /// Entry i; i must be below 8 (entries at or beyond the length read as 0).
    std::uint32_t get(std::uint32_t i) const {
        EQ_CHECK(i < MAX_LEN, "assertion failed: idx < 8");
        return (*this)[i];
    }
    /// Entry i without the range check, for callers that loop below len().
    constexpr std::uint32_t operator[](std::uint32_t i) const { return (raw_ >> (3 * i)) & 7u; }

    /// (this ∘ other)[i] = this[other[i]]; lengths must match.
    Permutation compose(Permutation other) const;
    /// Inline: the evaluator inverts permutations several times per candidate.
    constexpr Permutation inverse() const {
        std::uint32_t raw = len() << 24;
        for (std::uint32_t i = 0; i < len(); ++i) raw |= i << (3 * (*this)[i]);
        return from_raw(raw);
    }
    /// Appends fixed points up to length m (m ≥ len()).
    Permutation extend(std::uint32_t m) const;
    /// Keeps the first m entries (m ≤ len()); the caller guarantees they form a permutation.
    Permutation truncate(std::uint32_t m) const;
    bool is_identity() const;
    /// Exchanges entries i and j (both below len()).
    Permutation swapped(std::uint32_t i, std::uint32_t j) const;

    std::vector<std::uint32_t> values() const;
    std::string display() const;

    friend constexpr bool operator==(Permutation a, Permutation b) = default;
    friend constexpr std::strong_ordering operator<=>(Permutation a, Permutation b) { return a.raw_ <=> b.raw_; }

   private:
    std::uint32_t raw_ = 0;
};

/// Builds a permutation from at most eight entries without checks (internal use).
inline Permutation pack_permutation(const std::uint32_t* entries, std::uint32_t n) {
    std::uint32_t raw = n << 24;
    for (std::uint32_t i = 0; i < n; ++i) raw |= entries[i] << (3 * i);
    return Permutation::from_raw(raw);
}

/// Brings two permutations to the length of the longer one by appending fixed points.
inline std::uint32_t common_length(Permutation a, Permutation b) { return a.len() > b.len() ? a.len() : b.len(); }

/// For every length 0..8, all permutations of that length in iterative Heap's-algorithm order.
const std::vector<Permutation>& all_permutations(std::uint32_t n);

}  // namespace eqvora
