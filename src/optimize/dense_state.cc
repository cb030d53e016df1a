/*
 * Simulates small circuits on a dense state vector. random_amplitudes makes a normalized start
 * state, apply_instrs applies each instruction's dense matrix in place, and overlap_modulus
 * compares two results by the size of their inner product.
 */
#include "optimize/dense_state.h"

#include <cmath>

#include "circ/gate/gates.h"
#include "util/rng.h"

namespace eqvora {

Amplitudes random_amplitudes(std::uint32_t nqubits, Rng& rng) {
    // Index bit q holds qubit q, so n qubits need 2^n amplitudes.
    Amplitudes state(std::size_t{1} << nqubits);
    double norm = 0;
    for (auto& a : state) {
        a = {rng.uniform01() - 0.5, rng.uniform01() - 0.5};
        norm += std::norm(a);
    }
    // Dividing by the square root of the summed squared moduli makes the squared moduli sum to 1.
    for (auto& a : state) a /= std::sqrt(norm);
    return state;
}

void apply_instrs(Amplitudes& state, std::span<const Instr> instrs) {
    for (Instr instr : instrs) {
        const Matrix m = gate_matrix(instr.gate);
        const std::size_t size = state.size();
        if (instr.nqubits() == 1) {
            const std::size_t bit = std::size_t{1} << instr.q0;
            // Each pair differing only in the target bit is updated once, from its zero-bit
            // member. For q0 = 1 the pairs are (0, 2) and (1, 3).
            for (std::size_t i = 0; i < size; ++i) {
                if (i & bit) continue;
                const auto a = state[i], b = state[i | bit];
                state[i] = m(0, 0) * a + m(0, 1) * b;
                state[i | bit] = m(1, 0) * a + m(1, 1) * b;
            }
        } else if (instr.nqubits() == 2) {
            const std::size_t high = std::size_t{1} << instr.q0, low = std::size_t{1} << instr.q1;
            for (std::size_t i = 0; i < size; ++i) {
                if (i & (high | low)) continue;
                // This order makes q0 the high bit of the matrix index and q1 the low bit.
                const std::size_t idx[4] = {i, i | low, i | high, i | high | low};
                std::complex<double> in[4], out[4];
                for (int r = 0; r < 4; ++r) in[r] = state[idx[r]];
                for (std::uint32_t r = 0; r < 4; ++r) {
                    out[r] = 0;
                    for (std::uint32_t c = 0; c < 4; ++c) out[r] += m(r, c) * in[c];
                }
                for (int r = 0; r < 4; ++r) state[idx[r]] = out[r];
            }
        }
    }
}

double overlap_modulus(const Amplitudes& a, const Amplitudes& b) {
    std::complex<double> sum = 0;
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) sum += std::conj(a[i]) * b[i];
    return std::abs(sum);
}

}  // namespace eqvora
