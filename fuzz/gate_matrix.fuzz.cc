// Fuzzes gate registration and application with arbitrary small matrices (any shape up to 8x8, any
// doubles including NaN and infinities), then applies the gate to a state when its shape allows.

#include <complex>
#include <cstdint>
#include <cstring>

#include "circ/gate/gates.h"
#include "state/kernels.h"
#include "state/state_vec.h"
#include "util/failure.h"

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size < 2) return 0;
    const std::uint32_t rows = data[0] % 9, cols = data[1] % 9;
    data += 2;
    size -= 2;
    eqvora::Matrix m{rows, cols, std::vector<std::complex<double>>(rows * cols)};
    for (auto& entry : m.data) {
        double parts[2] = {0, 0};
        const std::size_t take = size < sizeof parts ? size : sizeof parts;
        std::memcpy(parts, data, take);
        data += take;
        size -= take;
        entry = {parts[0], parts[1]};
    }
    try {
        const eqvora::Gate16 gate = eqvora::register_gate("fuzz", {}, m);
        const std::uint32_t k = eqvora::gate_nqargs(gate);
        eqvora::StateVec state = eqvora::StateVec::zeros(3);
        const std::uint32_t qubits[3] = {2, 0, 1};
        eqvora::apply_gate(state, std::span<const std::uint32_t>(qubits, k < 3 ? k : 3), k, gate);
        (void)eqvora::gate_adjoint(gate);
    } catch (const eqvora::InternalFailure&) {
    }
    return 0;
}
