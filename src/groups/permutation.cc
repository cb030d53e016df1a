/*
 * Permutations of at most eight points packed into one 32-bit value: the length sits from bit 24
 * up, and entry i sits in the three bits at 3·i. Constructors check or complete their input before
 * packing, and operations such as compose, extend, truncate and swapped work on the packed bits
 * directly. all_permutations builds every permutation of every length from 0 to MAX_LEN once, in
 * Heap's order, and hands out that shared table.
 */
#include "groups/permutation.h"

#include <mutex>

#include "util/failure.h"

namespace eqvora {

// Accepts a raw value only if its length fits, its entries are distinct, and repacking them gives
// the same raw value back.
std::optional<Permutation> Permutation::from_packed(std::uint32_t raw) {
    const Permutation packed = from_raw(raw);
    if (packed.len() > MAX_LEN) return std::nullopt;
    std::uint32_t entries[MAX_LEN];
    std::uint32_t seen = 0;
    for (std::uint32_t i = 0; i < packed.len(); ++i) {
        entries[i] = packed[i];
        // Each entry is three bits, so it is at most 7 and the shift stays inside seen.
        if (seen & (1u << entries[i])) return std::nullopt;
        seen |= 1u << entries[i];
    }
    if (pack_permutation(entries, packed.len()) != packed) return std::nullopt;
    return packed;
}

Permutation Permutation::identity(std::uint32_t n) {
    EQ_CHECK(n <= MAX_LEN, "Permutation length must be less than or equal to 8");
    // Example: identity(3) is 3<<24 | 0 | 1<<3 | 2<<6 = 0x03000088.
    std::uint32_t raw = n << 24;
    for (std::uint32_t i = 0; i < n; ++i) raw |= i << (3 * i);
    return from_raw(raw);
}

Permutation Permutation::from_values(std::span<const std::uint32_t> values) {
    std::uint32_t seen = 0;
    for (std::uint32_t v : values) {
        EQ_CHECK(v < MAX_LEN, "Permutation values must be less than 8");
        EQ_CHECK(!(seen & (1u << v)), "Permutation values must be unique");
        seen |= 1u << v;
    }
    // At most eight distinct values below 8 can pass the checks above.
    return pack_permutation(values.data(), static_cast<std::uint32_t>(values.size()));
}

// The given values fill the first positions. Each later position keeps its own index if that value
// is still free, and takes the smallest free value otherwise. Example: n = 3 with given {1} yields
// (1 0 2), since position 1 finds 1 taken and takes 0. Given values past position n are ignored.
Permutation Permutation::from_partial(std::uint32_t n, std::span<const std::uint32_t> given) {
    EQ_CHECK(n <= MAX_LEN, "Permutation length must be less than or equal to 8");
    std::uint32_t entries[MAX_LEN] = {};
    std::uint32_t taken = 0;
    for (std::uint32_t i = 0; i < n; ++i) {
        std::uint32_t v;
        if (i < given.size()) {
            v = given[i];
            EQ_CHECK(v < MAX_LEN, "Permutation values must be less than 8");
            EQ_CHECK(!(taken & (1u << v)), "Permutation values must be unique");
        } else if (!(taken & (1u << i))) {
            v = i;
        } else {
            v = 0;
            while (taken & (1u << v)) ++v;
        }
        taken |= 1u << v;
        entries[i] = v;
    }
    return pack_permutation(entries, n);
}

Permutation Permutation::compose(Permutation other) const {
    EQ_CHECK(len() == other.len(), "assertion failed: self.len() == other.len()");
    const std::uint32_t n = len();
    std::uint32_t raw = n << 24;
    // The result is this ∘ other: other acts first. Example: (1 2 0) composed with (2 0 1) gives
    // (0 1 2).
    for (std::uint32_t i = 0; i < n; ++i) raw |= (*this)[other[i]] << (3 * i);
    return from_raw(raw);
}

Permutation Permutation::extend(std::uint32_t m) const {
    // The existing 24 entry bits are kept, and positions from len() to m become fixed points.
    std::uint32_t raw = (raw_ & 0xFFFFFFu) | (m << 24);
    for (std::uint32_t i = len(); i < m; ++i) raw |= i << (3 * i);
    return from_raw(raw);
}

Permutation Permutation::truncate(std::uint32_t m) const {
    // Only the first m three-bit entries are kept. The kept entries are not checked to be below m.
    const std::uint32_t mask = m >= 8 ? 0xFFFFFFu : ((1u << (3 * m)) - 1u);
    return from_raw((raw_ & mask) | (m << 24));
}

// This relies on equal permutations having equal packed values.
bool Permutation::is_identity() const { return *this == identity(len()); }

Permutation Permutation::swapped(std::uint32_t i, std::uint32_t j) const {
    const std::uint32_t a = (*this)[i], b = (*this)[j];
    // Both three-bit fields are cleared before the exchanged values are written. With i == j the
    // value comes back unchanged.
    std::uint32_t raw = raw_ & ~((7u << (3 * i)) | (7u << (3 * j)));
    raw |= (b << (3 * i)) | (a << (3 * j));
    return from_raw(raw);
}

std::vector<std::uint32_t> Permutation::values() const {
    std::vector<std::uint32_t> out(len());
    for (std::uint32_t i = 0; i < len(); ++i) out[i] = (*this)[i];
    return out;
}

std::string Permutation::display() const {
    std::string s = "(";
    for (std::uint32_t i = 0; i < len(); ++i) {
        if (i) s += ' ';
        // Entries are below 8, so each one prints as a single digit, for example "(1 0 2)".
        s += static_cast<char>('0' + (*this)[i]);
    }
    s += ')';
    return s;
}

namespace {
// Heap's algorithm without recursion: the list starts with the identity, each later permutation
// differs from the one before by one swap, and there are n! of them in all. For n of 0 or 1 the
// list holds only the identity.
std::vector<Permutation> heaps_order(std::uint32_t n) {
    std::uint32_t a[Permutation::MAX_LEN];
    for (std::uint32_t i = 0; i < n; ++i) a[i] = i;
    std::vector<Permutation> out;
    out.push_back(pack_permutation(a, n));
    std::uint32_t c[Permutation::MAX_LEN] = {};
    std::uint32_t k = 0;
    while (k + 1 < n) {
        if (c[k] <= k) {
            // Here position k + 1 is swapped. When k is even that position is odd and its partner
            // is c[k]; when k is odd the partner is 0.
            const std::uint32_t j = (k % 2 == 0) ? c[k] : 0;
            std::swap(a[j], a[k + 1]);
            ++c[k];
            k = 0;
            out.push_back(pack_permutation(a, n));
        } else {
            c[k] = 0;
            ++k;
        }
    }
    return out;
}
}  // namespace

const std::vector<Permutation>& all_permutations(std::uint32_t n) {
    // Built once on first use for every length from 0 to MAX_LEN, and shared by all later calls;
    // the function-local static makes that first build happen only once even under concurrent
    // calls.
    static const auto TABLE = [] {
        std::array<std::vector<Permutation>, Permutation::MAX_LEN + 1> table;
        for (std::uint32_t len = 0; len <= Permutation::MAX_LEN; ++len) table[len] = heaps_order(len);
        return table;
    }();
    return at(TABLE, n);
}

}  // namespace eqvora
