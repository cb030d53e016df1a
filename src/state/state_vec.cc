#include "state/state_vec.h"

#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <optional>
#include <vector>

#include "util/failure.h"
#include "util/quantize.h"
#include "util/siphash.h"

namespace eqvora {

namespace {

constexpr const char* TOO_MANY_QUBITS =
    "Number of qubits too large, resulting in overflow for state vector size.";

std::size_t checked_len(std::uint32_t n) {
    EQ_CHECK(n < StateVec::QUBIT_LIMIT, TOO_MANY_QUBITS);
    return std::size_t{1} << n;
}

/// Σ (im² + re²) in index order.
double squared_norm(const StateVec& s) {
    const double* re = s.re();
    const double* im = s.im();
    double sum = 0.0;
    for (std::size_t i = 0; i < s.len(); ++i) sum += im[i] * im[i] + re[i] * re[i];
    return sum;
}

/// Divides every part by the norm (a division, not a multiplication by its inverse).
void divide_by_norm(StateVec& s) {
    const double r = std::sqrt(squared_norm(s));
    double* re = s.re();
    double* im = s.im();
    for (std::size_t i = 0; i < s.len(); ++i) {
        re[i] /= r;
        im[i] /= r;
    }
}

bool is_small(double x) { return std::fabs(x) < AMPLITUDE_TOLERANCE; }

/// The index of the amplitude whose phase is rotated away: the first one, else the last one; none when both
/// are small.
std::optional<std::size_t> fixed_reference_index(const StateVec& s) {
    const double* re = s.re();
    const double* im = s.im();
    if (!is_small(re[0]) || !is_small(im[0])) return 0;
    const std::size_t last = s.len() - 1;
    if (!is_small(re[last]) || !is_small(im[last])) return last;
    return std::nullopt;
}

/// The phase rotated away: that of the fixed reference amplitude, else the direction of the sum of all
/// amplitudes.
std::complex<double> phase_reference(const StateVec& s) {
    const double* re = s.re();
    const double* im = s.im();
    if (const auto index = fixed_reference_index(s)) return {re[*index], im[*index]};
    double sum_re = 0.0, sum_im = 0.0;
    for (std::size_t i = 0; i < s.len(); ++i) {
        sum_re += re[i];
        sum_im += im[i];
    }
    const double modulus = std::sqrt(sum_im * sum_im + sum_re * sum_re);
    return {sum_re / modulus, sum_im / modulus};
}

/// One part in four decimals; NaN and infinities spelled out, "+" forced in the signed position.
std::string format_part(double x, bool with_sign) {
    if (std::isnan(x)) return "NaN";
    if (std::isinf(x)) return x < 0 ? "-inf" : (with_sign ? "+inf" : "inf");
    char buffer[400];  // the largest double has 309 integer digits
    std::snprintf(buffer, sizeof buffer, with_sign ? "%+.4f" : "%.4f", x);
    return buffer;
}

/// Quantized values compared as unsigned integers (negative ones after all others), then the lengths.
std::strong_ordering lexicographic(const double* a, std::size_t na, const double* b, std::size_t nb) {
    const std::size_t n = std::min(na, nb);
    for (std::size_t i = 0; i < n; ++i) {
        const auto qa = static_cast<std::uint64_t>(quantize(a[i]));
        const auto qb = static_cast<std::uint64_t>(quantize(b[i]));
        if (qa != qb) return qa <=> qb;
    }
    return na <=> nb;
}

}  // namespace

StateVec::StateVec(std::size_t len) : len_(len) {
    if (len <= INLINE_LEN) return;
    // A state of up to 31 qubits is allowed, but one that cannot fit in this machine's memory would only
    // be killed by the system while it is filled: refuse it while that can still be said clearly.
    const std::size_t bytes = 2 * len * sizeof(double);
    const long pages = sysconf(_SC_PHYS_PAGES), page_size = sysconf(_SC_PAGESIZE);
    if (pages > 0 && page_size > 0 && bytes / static_cast<std::size_t>(page_size) >= static_cast<std::size_t>(pages)) {
        throw ValueError("A state vector of " + std::to_string(std::countr_zero(len)) + " qubits needs " +
                         std::to_string(bytes >> 20) + " MiB, more than this machine's memory");
    }
    heap_ = std::make_unique_for_overwrite<double[]>(2 * len);
}

StateVec::StateVec(const StateVec& other) : StateVec(other.len_) {
    std::copy_n(other.re(), len_, re());
    std::copy_n(other.im(), len_, im());
}

StateVec::StateVec(StateVec&& other) noexcept { take(other); }

StateVec& StateVec::operator=(const StateVec& other) {
    if (this == &other) return *this;
    if (len_ != other.len_ || (len_ > INLINE_LEN && !heap_)) return *this = StateVec(other);
    // Same length: the storage is reused (inline, or this state's own heap block).
    std::copy_n(other.re(), len_, re());
    std::copy_n(other.im(), len_, im());
    return *this;
}

StateVec& StateVec::operator=(StateVec&& other) noexcept {
    if (this != &other) take(other);
    return *this;
}

void StateVec::take(StateVec& other) noexcept {
    len_ = other.len_;
    heap_ = std::move(other.heap_);
    if (heap_) {
        other.len_ = 0;  // a moved-from heap state is left empty, not pointing at its inline arrays
    } else {
        std::copy_n(other.inline_re_.data(), len_, inline_re_.data());
        std::copy_n(other.inline_im_.data(), len_, inline_im_.data());
    }
}

StateVec StateVec::zeros(std::uint32_t n) {
    StateVec s(checked_len(n));
    std::fill_n(s.re(), s.len_, 0.0);
    std::fill_n(s.im(), s.len_, 0.0);
    return s;
}

StateVec StateVec::from_parts(std::span<const double> re, std::span<const double> im) {
    if (re.size() != im.size()) {
        EQ_FAIL(
            "assertion `left == right` failed: Real and imaginary parts must have the same length\n  left: " +
            std::to_string(re.size()) + "\n right: " + std::to_string(im.size()));
    }
    EQ_CHECK(std::has_single_bit(re.size()), "Length must be a power of 2");
    EQ_CHECK(std::countr_zero(re.size()) < static_cast<int>(QUBIT_LIMIT), TOO_MANY_QUBITS);
    StateVec s(re.size());
    std::copy(re.begin(), re.end(), s.re());
    std::copy(im.begin(), im.end(), s.im());
    return s;
}

StateVec StateVec::random(std::uint32_t n, Rng& rng) {
    StateVec s(checked_len(n));
    for (std::size_t i = 0; i < s.len_; ++i) s.re()[i] = rng.uniform01();
    for (std::size_t i = 0; i < s.len_; ++i) s.im()[i] = rng.uniform01();
    s.normalize();
    return s;
}

StateVec StateVec::random_symmetric(std::uint32_t n, Rng& rng) {
    StateVec s(checked_len(n));
    std::array<double, QUBIT_LIMIT> weight_re, weight_im;
    for (std::uint32_t w = 0; w <= n; ++w) weight_re[w] = rng.uniform01();
    for (std::uint32_t w = 0; w <= n; ++w) weight_im[w] = rng.uniform01();
    for (std::size_t i = 0; i < s.len_; ++i) {
        s.re()[i] = weight_re[std::popcount(i)];
        s.im()[i] = weight_im[std::popcount(i)];
    }
    s.normalize();
    return s;
}

std::complex<double> StateVec::amplitude(std::size_t index) const {
    EQ_CHECK_INDEX(index, len_);
    return {re()[index], im()[index]};
}

void StateVec::set_amplitude(std::size_t index, std::complex<double> value) {
    EQ_CHECK_INDEX(index, len_);
    re()[index] = value.real();
    im()[index] = value.imag();
}

void StateVec::normalize() {
    divide_by_norm(*this);
    normalize_arg();
}

bool StateVec::phase_reference_is_fixed() const { return fixed_reference_index(*this).has_value(); }

void StateVec::normalize_arg() {
    const std::complex<double> c = phase_reference(*this);
    const double m = c.real() * c.real() + c.imag() * c.imag();
    const double g = std::sqrt(m);
    const double f_re = g * (c.real() / m);
    const double f_im = g * (-c.imag() / m);
    double* re_ = re();
    double* im_ = im();
    for (std::size_t i = 0; i < len_; ++i) {
        const double a = re_[i], b = im_[i];
        re_[i] = a * f_re - b * f_im;
        im_[i] = a * f_im + b * f_re;
    }
    im_[0] = 0.0;
}

bool StateVec::check() const { return std::fabs(squared_norm(*this) - 1.0) < AMPLITUDE_TOLERANCE; }

std::uint64_t StateVec::hash_value() const {
    SipHasher13 h;
    for (const double* part : {re(), im()}) {
        h.write_u32(static_cast<std::uint32_t>(len_));
        for (std::size_t i = 0; i < len_; ++i) h.write_i64(quantize(part[i]));
    }
    return h.finish();
}

void StateVec::swap_amplitudes(StateVec& other) {
    EQ_CHECK(len_ == other.len_, "assertion failed: self.len() == other.len()");
    if (heap_ && other.heap_) {
        std::swap(heap_, other.heap_);
        return;
    }
    std::swap_ranges(re(), re() + len_, other.re());
    std::swap_ranges(im(), im() + len_, other.im());
}

namespace {

/// The index table of p, checking that p's entries are distinct and below its length.
PermutedIndices compute_permuted_indices(Permutation p) {
    const std::uint32_t n = p.len();
    EQ_CHECK(n <= Permutation::MAX_LEN, "Permutation length must equal the number of qubits");
    std::uint32_t seen = 0;
    for (std::uint32_t j = 0; j < n; ++j) {
        EQ_CHECK(p[j] < n && !(seen >> p[j] & 1),
                 "Permutation values must be unique and below the number of qubits");
        seen |= 1u << p[j];
    }
    // target[i] = target[i without its lowest set bit] | (1 << p[lowest set bit of i])
    PermutedIndices target;
    target[0] = 0;
    const std::size_t len = std::size_t{1} << n;
    for (std::size_t i = 1; i < len; ++i) {
        target[i] = static_cast<std::uint8_t>(target[i & (i - 1)] | (1u << p[std::countr_zero(i)]));
    }
    return target;
}

/// The tables of every permutation of at most five qubits (the evaluator's), built once: the evaluator
/// permutes states twice per candidate. TABLE.slot[n][packed entries] is the position of a permutation of
/// length n in TABLE.indices, or NONE for entries that form no permutation.
constexpr std::uint32_t CACHED_QUBITS = 5;

struct PermutationTables {
    static constexpr std::uint8_t NONE = 0xFF;
    std::array<std::vector<std::uint8_t>, CACHED_QUBITS + 1> slot;
    std::vector<PermutedIndices> indices;
};

const PermutationTables& permutation_tables() {
    static const PermutationTables TABLES = [] {
        PermutationTables tables;
        for (std::uint32_t n = 0; n <= CACHED_QUBITS; ++n) {
            tables.slot[n].assign(std::size_t{1} << (3 * n), PermutationTables::NONE);
            for (Permutation p : all_permutations(n)) {
                tables.slot[n][p.raw() & 0xFFFFFFu] = static_cast<std::uint8_t>(tables.indices.size());
                tables.indices.push_back(compute_permuted_indices(p));
            }
        }
        return tables;
    }();
    return TABLES;
}

}  // namespace

const PermutedIndices& permuted_indices(Permutation p) {
    const std::uint32_t n = p.len();
    const std::uint32_t entries = p.raw() & 0xFFFFFFu;
    if (n <= CACHED_QUBITS && entries < (1u << (3 * n))) {
        const PermutationTables& tables = permutation_tables();
        const std::uint8_t slot = tables.slot[n][entries];
        if (slot != PermutationTables::NONE) return tables.indices[slot];
    }
    thread_local PermutedIndices computed;
    computed = compute_permuted_indices(p);
    return computed;
}

void StateVec::permute(Permutation p) {
    const std::uint32_t n = nqubits();
    EQ_CHECK(p.len() == n && n <= Permutation::MAX_LEN, "Permutation length must equal the number of qubits");
    if (p == Permutation::identity(n)) return;
    thread_local std::vector<StateVec> spares;
    while (spares.size() <= n) spares.push_back(zeros(static_cast<std::uint32_t>(spares.size())));
    StateVec& spare = spares[n];
    permute_into(p, spare);
    swap_amplitudes(spare);
}

void StateVec::permute_into(Permutation p, StateVec& out) const {
    const std::uint32_t n = nqubits();
    EQ_CHECK(p.len() == n && n <= Permutation::MAX_LEN, "Permutation length must equal the number of qubits");
    EQ_CHECK(&out != this && out.len_ == len_, "assertion failed: a distinct state of the same length");
    const PermutedIndices& target = permuted_indices(p);
    const double* src_re = re();
    const double* src_im = im();
    double* dst_re = out.re();
    double* dst_im = out.im();
    for (std::size_t i = 0; i < len_; ++i) {
        dst_re[target[i]] = src_re[i];
        dst_im[target[i]] = src_im[i];
    }
}

std::string StateVec::display() const {
    std::string out = "[";
    for (std::size_t i = 0; i < len_; ++i) {
        if (i) out += ", ";
        const double a = re()[i], b = im()[i];
        if (is_small(b)) {
            out += format_part(a, false);
        } else if (is_small(a)) {
            out += format_part(b, false) + "j";
        } else {
            out += format_part(a, false) + format_part(b, true) + "j";
        }
    }
    return out + "]";
}

double overlap_modulus(const StateVec& a, const StateVec& b) {
    EQ_CHECK(a.len() == b.len(), "States of different lengths have no inner product");
    double sum_re = 0.0, sum_im = 0.0;
    for (std::size_t i = 0; i < a.len(); ++i) {
        // conj(a) · b
        sum_re += a.re()[i] * b.re()[i] + a.im()[i] * b.im()[i];
        sum_im += a.re()[i] * b.im()[i] - a.im()[i] * b.re()[i];
    }
    return std::hypot(sum_re, sum_im);
}

bool quantized_equal(const StateVec& a, const StateVec& b) { return quantized_order(a, b) == 0; }

std::strong_ordering quantized_order(const StateVec& a, const StateVec& b) {
    if (auto c = lexicographic(a.re(), a.len(), b.re(), b.len()); c != 0) return c;
    return lexicographic(a.im(), a.len(), b.im(), b.len());
}

}  // namespace eqvora
