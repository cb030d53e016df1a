#include "state/kernels.h"

#include <algorithm>
#include <array>
#include <limits>
#include <string>
#include <utility>

#include "util/failure.h"

namespace eqvora {

namespace {

/// 1/sqrt(2), the double with bit pattern 0x3FE6A09E667F3BCD.
constexpr double SQRT1_2 = 0.7071067811865476;

/// `t` with a 0 bit inserted at position p: the bits below p stay, the others move up by one.
constexpr std::size_t insert_zero(std::size_t t, std::uint32_t p) {
    const std::size_t low = (std::size_t{1} << p) - 1;
    return ((t & ~low) << 1) | (t & low);
}

/// The state index of local index r in the group based at 0: the first qubit is the most significant bit.
std::size_t first_group_index(const std::uint32_t* qubits, std::uint32_t k, std::size_t r) {
    std::size_t index = 0;
    for (std::uint32_t t = 0; t < k; ++t) {
        if (!((r >> (k - 1 - t)) & 1)) continue;
        if (qubits[t] >= std::numeric_limits<std::size_t>::digits)
            return std::numeric_limits<std::size_t>::max();
        index += std::size_t{1} << qubits[t];
    }
    return index;
}

/// Checks, before anything is written, that no qubit repeats and that the indices of the first group lie
/// inside the state (an out-of-range qubit shows there); distinct qubits below the qubit count keep every
/// group inside.
void check_qubits(const StateVec& state, const std::uint32_t* qubits, std::uint32_t k) {
    // The usual case first: distinct qubits below the qubit count.
    const std::uint32_t n = state.nqubits();
    bool valid = true;
    for (std::uint32_t a = 0; a < k; ++a) {
        valid &= qubits[a] < n;
        for (std::uint32_t b = a + 1; b < k; ++b) valid &= qubits[a] != qubits[b];
    }
    if (valid) return;
    for (std::uint32_t a = 0; a < k; ++a) {
        for (std::uint32_t b = a + 1; b < k; ++b)
            EQ_CHECK(qubits[a] != qubits[b], UNIQUE_QUBITS_MESSAGE);
    }
    for (std::size_t r = 0; r < (std::size_t{1} << k); ++r)
        EQ_CHECK_INDEX(first_group_index(qubits, k, r), state.len());
}

/// Runs `update(re, im, i0, i1)` on every pair of indices differing in the target qubit, i0 with bit 0.
template <class Update>
void for_each_pair(StateVec& state, const std::uint32_t* qubits, std::uint32_t k, Update update) {
    EQ_CHECK(k == 1, "assertion failed: k == 1");
    check_qubits(state, qubits, k);
    const std::size_t step = std::size_t{1} << qubits[0];
    const std::size_t pairs = state.len() >> 1;
    double* re = state.re();
    double* im = state.im();
    // One flat loop: for small states, a loop over blocks and one within them costs more than the updates.
    for (std::size_t t = 0; t < pairs; ++t) {
        const std::size_t i0 = insert_zero(t, qubits[0]);
        update(re, im, i0, i0 + step);
    }
}

/// Runs `update(re, im, b, bit0, bit1)` on every group of four, b the base index and bit0, bit1 the offsets
/// of the first and second qubit argument.
template <class Update>
void for_each_quad(StateVec& state, const std::uint32_t* qubits, std::uint32_t k, Update update) {
    EQ_CHECK(k == 2, "assertion failed: k == 2");
    check_qubits(state, qubits, k);
    const std::uint32_t lo = std::min(qubits[0], qubits[1]);
    const std::uint32_t hi = std::max(qubits[0], qubits[1]);
    const std::size_t bit0 = std::size_t{1} << qubits[0];
    const std::size_t bit1 = std::size_t{1} << qubits[1];
    const std::size_t groups = state.len() >> 2;
    double* re = state.re();
    double* im = state.im();
    for (std::size_t t = 0; t < groups; ++t) update(re, im, insert_zero(insert_zero(t, lo), hi), bit0, bit1);
}

void exchange(double* re, double* im, std::size_t a, std::size_t b) {
    std::swap(re[a], re[b]);
    std::swap(im[a], im[b]);
}

void kernel_x(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k,
                  [](double* re, double* im, std::size_t i0, std::size_t i1) { exchange(re, im, i0, i1); });
}

void kernel_h(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k, [](double* re, double* im, std::size_t i0, std::size_t i1) {
        const double r0 = re[i0], r1 = re[i1], m0 = im[i0], m1 = im[i1];
        re[i0] = (r0 + r1) * SQRT1_2;
        re[i1] = (r0 - r1) * SQRT1_2;
        im[i0] = (m0 + m1) * SQRT1_2;
        im[i1] = (m0 - m1) * SQRT1_2;
    });
}

void kernel_z(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k, [](double* re, double* im, std::size_t, std::size_t i1) {
        re[i1] = -re[i1];
        im[i1] = -im[i1];
    });
}

// The products with ±0.0 are kept (not folded away) so that infinities and NaNs propagate as they would
// through the full complex product.
void kernel_s(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k, [](double* re, double* im, std::size_t, std::size_t i1) {
        const double a = re[i1], b = im[i1];
        re[i1] = a * 0.0 - b;
        im[i1] = b * 0.0 + a;
    });
}

void kernel_sdg(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k, [](double* re, double* im, std::size_t, std::size_t i1) {
        const double a = re[i1], b = im[i1];
        re[i1] = a * -0.0 + b;
        im[i1] = b * -0.0 - a;
    });
}

void kernel_t(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k, [](double* re, double* im, std::size_t, std::size_t i1) {
        const double x = re[i1] * SQRT1_2, y = im[i1] * SQRT1_2;
        re[i1] = x - y;
        im[i1] = y + x;
    });
}

void kernel_tdg(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_pair(s, q, k, [](double* re, double* im, std::size_t, std::size_t i1) {
        const double x = re[i1] * SQRT1_2, y = im[i1] * SQRT1_2;
        re[i1] = x + y;
        im[i1] = y - x;
    });
}

void kernel_cx(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_quad(s, q, k,
                  [](double* re, double* im, std::size_t b, std::size_t control, std::size_t target) {
                      exchange(re, im, b + control, b + control + target);
                  });
}

void kernel_swap(StateVec& s, const std::uint32_t* q, std::uint32_t k) {
    for_each_quad(s, q, k, [](double* re, double* im, std::size_t b, std::size_t bit0, std::size_t bit1) {
        exchange(re, im, b + bit0, b + bit1);
    });
}

using Kernel = void (*)(StateVec&, const std::uint32_t*, std::uint32_t);

struct DedicatedGate {
    Kernel kernel = nullptr;
    Gate16 adjoint;
};

/// Dedicated kernels indexed by gate identifier; the nine gates are built-in, so their identifiers are small.
using KernelTable = std::array<DedicatedGate, 32>;

const KernelTable& kernel_table() {
    static const KernelTable TABLE = [] {
        const WellKnownGates& g = well_known_gates();
        const std::pair<Gate16, Kernel> kernels[] = {
            {g.x, kernel_x},     {g.h, kernel_h},     {g.z, kernel_z},
            {g.s, kernel_s},     {g.sdg, kernel_sdg}, {g.t, kernel_t},
            {g.tdg, kernel_tdg}, {g.cx, kernel_cx},   {g.swap, kernel_swap},
        };
        KernelTable table;
        for (auto [gate, kernel] : kernels) at(table, gate.id) = DedicatedGate{kernel, gate_adjoint(gate)};
        return table;
    }();
    return TABLE;
}

const DedicatedGate* dedicated(Gate16 gate) {
    const KernelTable& table = kernel_table();
    if (gate.id >= table.size() || table[gate.id].kernel == nullptr) return nullptr;
    return &table[gate.id];
}

void check_qubit_count(std::span<const std::uint32_t> qubits, std::uint32_t k) {
    EQ_CHECK(k <= qubits.size(), "assertion failed: k <= qubits.len()");
}

/// Multiplies every group of 2^K amplitudes by the matrix, loaded into locals once.
template <std::uint32_t K>
void apply_dense(StateVec& state, const std::uint32_t* qubits, const Matrix& matrix) {
    constexpr std::size_t D = std::size_t{1} << K;
    EQ_CHECK(matrix.rows == D && matrix.cols == D,
             "assertion failed: matrix.nrows() == " + std::to_string(D) +
                 " && matrix.ncols() == " + std::to_string(D));
    check_qubits(state, qubits, K);
    double m_re[D][D], m_im[D][D];
    for (std::size_t r = 0; r < D; ++r) {
        for (std::size_t c = 0; c < D; ++c) {
            m_re[r][c] = matrix(r, c).real();
            m_im[r][c] = matrix(r, c).imag();
        }
    }
    std::size_t offset[D];
    for (std::size_t r = 0; r < D; ++r) offset[r] = first_group_index(qubits, K, r);
    std::uint32_t sorted[K];
    std::copy_n(qubits, K, sorted);
    std::sort(sorted, sorted + K);

    double* re = state.re();
    double* im = state.im();
    const std::size_t groups = state.len() >> K;
    for (std::size_t t = 0; t < groups; ++t) {
        std::size_t base = t;
        for (std::uint32_t p : sorted) base = insert_zero(base, p);
        double a_re[D], a_im[D];
        for (std::size_t c = 0; c < D; ++c) {
            a_re[c] = re[base + offset[c]];
            a_im[c] = im[base + offset[c]];
        }
        for (std::size_t r = 0; r < D; ++r) {
            double sum_re = 0.0, sum_im = 0.0;
            for (std::size_t c = 0; c < D; ++c) {
                sum_re += m_re[r][c] * a_re[c] - m_im[r][c] * a_im[c];
                sum_im += m_re[r][c] * a_im[c] + m_im[r][c] * a_re[c];
            }
            re[base + offset[r]] = sum_re;
            im[base + offset[r]] = sum_im;
        }
    }
}

}  // namespace

void apply(StateVec& state, Instr instr) {
    const std::uint32_t qubits[2] = {instr.q0, instr.q1};
    // The dedicated kernels directly: the evaluator applies a few instructions per candidate.
    if (const DedicatedGate* d = dedicated(instr.gate)) return d->kernel(state, qubits, instr.nqubits());
    apply_gate(state, qubits, instr.nqubits(), instr.gate);
}

void apply_gate(StateVec& state, std::span<const std::uint32_t> qubits, std::uint32_t k, Gate16 gate) {
    check_qubit_count(qubits, k);
    if (const DedicatedGate* d = dedicated(gate)) {
        d->kernel(state, qubits.data(), k);
        return;
    }
    with_gate_matrix(gate, [&](const Matrix& matrix) { apply_matrix(state, qubits, k, matrix); });
}

void apply_matrix(StateVec& state, std::span<const std::uint32_t> qubits, std::uint32_t k,
                  const Matrix& matrix) {
    check_qubit_count(qubits, k);
    switch (k) {
        case 1:
            return apply_dense<1>(state, qubits.data(), matrix);
        case 2:
            return apply_dense<2>(state, qubits.data(), matrix);
        case 3:
            return apply_dense<3>(state, qubits.data(), matrix);
        default:
            EQ_FAIL("Unsupported number of qubits: " + std::to_string(k));
    }
}

Gate16 adjoint_gate(Gate16 gate) {
    if (const DedicatedGate* d = dedicated(gate)) return d->adjoint;
    return gate_adjoint(gate);
}

}  // namespace eqvora
