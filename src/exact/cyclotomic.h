#pragma once
/// Exact arithmetic in the cyclotomic integers Z[ζ_N], N a multiple of 8 so that √2 = ζ_8 + ζ_8⁻¹ lies in
/// the ring. An element is M = N/2 integer coefficients of 1, ζ, …, ζ^(M-1) with ζ^M = -1: multiplying by a
/// power of ζ is a negacyclic rotation, with no arithmetic at all. When N is a power of two, x^M + 1 is the
/// N-th cyclotomic polynomial and the coefficients are unique; otherwise x^M + 1 has further factors (their
/// product is the cofactor), several coefficient lists stand for one element, and an element is zero when
/// its product with the cofactor vanishes.

#include <cstdint>
#include <span>
#include <vector>

namespace eqvora {

using Wide = __int128;

class CyclotomicRing {
   public:
    /// The largest N: the least common multiple of every built-in gate's order.
    static constexpr std::uint32_t MAX_ORDER = 480;

    /// The ring of the least N that is a multiple of 8 and of every order given (each at least 1).
    static CyclotomicRing with_orders(std::span<const std::uint32_t> orders);
    /// The ring of the N-th roots of unity; N must be a positive multiple of 8, at most MAX_ORDER.
    explicit CyclotomicRing(std::uint32_t order);

    std::uint32_t order() const { return order_; }
    /// Coefficients per element: N/2.
    std::uint32_t width() const { return width_; }

    /// Multiplication by a power of ζ, worked out once for many elements: coefficient j moves up to
    /// j + shift, times sign; past the width it wraps round with its sign changed (ζ^M = -1).
    struct Rotation {
        std::uint32_t shift = 0;
        std::int64_t sign = 1;
    };
    Rotation rotation(std::uint32_t power) const {
        const std::uint32_t p = power % order_;
        return p < width_ ? Rotation{p, 1} : Rotation{p - width_, -1};
    }
    /// out[0, width) = ζ^power · in[0, width); `out` and `in` do not overlap. A nonzero FixedWidth is the
    /// width, known to the compiler (kernels for the usual ring use it).
    template <std::uint32_t FixedWidth = 0, class T>
    void rotate(const T* in, Rotation r, T* out) const {
        const std::uint32_t width = FixedWidth != 0 ? FixedWidth : width_;
        const std::uint32_t stay = width - r.shift;
        const T sign = static_cast<T>(r.sign);
        for (std::uint32_t j = 0; j < stay; ++j) out[j + r.shift] = sign * in[j];
        for (std::uint32_t j = stay; j < width; ++j) out[j - stay] = -sign * in[j];
    }
    template <class T>
    void rotate(const T* in, std::uint32_t power, T* out) const {
        rotate(in, rotation(power), out);
    }
    /// acc += sign · a · b, the products in 128 bits; the caller keeps the sums within them.
    void multiply_add(const std::int64_t* a, const std::int64_t* b, bool negate, Wide* acc) const;
    /// Whether the element is zero in Z[ζ_N]; fails when the cofactor's product leaves 127 bits.
    bool is_zero(const Wide* x) const;
    bool is_zero(const std::int64_t* x) const;

    friend bool operator==(const CyclotomicRing& a, const CyclotomicRing& b) { return a.order_ == b.order_; }

   private:
    std::uint32_t order_;
    std::uint32_t width_;
    /// (x^M + 1) / Φ_N, empty when it is 1 (N a power of two).
    std::vector<std::int64_t> cofactor_;
};

}  // namespace eqvora
