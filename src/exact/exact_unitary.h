#pragma once
/// The exact unitary of a circuit: integer coefficient lists in Z[ζ_N] for every entry, over one common
/// power of √2. The gates act through their structure: a monomial gate moves entries and rotates their
/// coefficients, the Hadamard gate adds and subtracts them and raises the power of √2. A bound on the
/// coefficients is kept along, so that no sum can overflow: the unitary halves its coefficients when they
/// grow (while all are even), and fails with a ValueError where even that leaves them too large.

#include <complex>
#include <cstdint>
#include <vector>

#include "circ/instr.h"
#include "exact/cyclotomic.h"
#include "exact/exact_gate.h"

namespace eqvora {

class ExactUnitary {
   public:
    /// Coefficients stay below this in magnitude: products of two, summed over an element, fit 127 bits.
    static constexpr std::int64_t COEFFICIENT_LIMIT = std::int64_t{1} << 58;
    /// The most qubits an exact unitary has.
    static constexpr std::uint32_t MAX_QUBITS = 8;

    /// The identity on `nqubits` qubits (at most MAX_QUBITS).
    ExactUnitary(const CyclotomicRing& ring, std::uint32_t nqubits);

    void set_identity();
    /// Multiplies by the gate's matrix on the instruction's qubits from the left. The gate's order must
    /// divide the ring's, the instruction's qubits must be below nqubits().
    void apply(const ExactGate& gate, Instr instr);

    const CyclotomicRing& ring() const { return ring_; }
    std::uint32_t nqubits() const { return nqubits_; }
    std::size_t dim() const { return dim_; }
    /// The entries are their coefficient lists divided by √2 to this power.
    std::uint32_t sqrt2_power() const { return sqrt2_power_; }
    /// The coefficient list of entry (row, col); both below dim().
    const std::int64_t* entry(std::size_t row, std::size_t col) const;
    /// The largest coefficient magnitude.
    std::int64_t largest_coefficient() const;
    /// Entry (row, col) as a complex number (rounded), for comparisons with floating-point matrices.
    std::complex<double> value(std::size_t row, std::size_t col) const;

    /// Whether a = λ·b for some complex λ (of modulus 1, both being unitary): cross-multiplied against a
    /// pivot, a[i]·b[p] = b[i]·a[p] for every entry i, with no division and no rounding. Both must share
    /// their ring and qubit count.
    friend bool same_up_to_phase(const ExactUnitary& a, const ExactUnitary& b);

   private:
    std::int64_t* entry_at(std::size_t e) { return coefficients_.data() + e * ring_.width(); }
    const std::int64_t* entry_at(std::size_t e) const { return coefficients_.data() + e * ring_.width(); }
    void apply_hadamard(std::uint32_t q);
    void apply_monomial(const ExactGate& gate, Instr instr);
    /// The quick path of same_up_to_phase, x over at least as many powers of √2 as y; `pivot` is an entry
    /// nonzero in both.
    static bool same_by_root_of_unity(const ExactUnitary& x, const ExactUnitary& y, std::size_t pivot);
    /// Halves every coefficient, two powers of √2 at a time, while all are even; then tightens the bound.
    void shrink();

    CyclotomicRing ring_;
    std::uint32_t nqubits_;
    std::size_t dim_;
    std::uint32_t sqrt2_power_ = 0;
    /// No coefficient's magnitude exceeds it.
    std::int64_t bound_ = 1;
    /// Entry (row, col) at index col·dim + row, so a gate on qubit q acts on bit q of the index.
    std::vector<std::int64_t> coefficients_;
    /// The entries one monomial group moves, copied out before they are written back.
    std::vector<std::int64_t> scratch_;
};

}  // namespace eqvora
