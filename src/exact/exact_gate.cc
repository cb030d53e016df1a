#include "exact/exact_gate.h"

#include <numeric>
#include <string>
#include <utility>
#include <vector>

#include "util/failure.h"

namespace eqvora {

namespace {

/// A root of unity as a fraction of a full turn: e^(2πi·turns/of).
struct Turn {
    std::uint32_t turns = 0;
    std::uint32_t of = 1;
};

/// The monomial gate whose column c has `entries[c]` in row `rows[c]`.
ExactGate monomial(std::vector<std::uint8_t> rows, std::vector<Turn> entries) {
    ExactGate g;
    g.nqubits = rows.size() == 2 ? 1 : 2;
    for (const Turn& t : entries) g.order = std::lcm(g.order, t.of);
    for (std::size_t c = 0; c < rows.size(); ++c) {
        g.row[c] = rows[c];
        g.phase[c] = entries[c].turns * (g.order / entries[c].of);
    }
    return g;
}

/// diag(1, e^(2πi·turns/of)).
ExactGate phase_gate(std::uint32_t turns, std::uint32_t of) { return monomial({0, 1}, {{}, {turns, of}}); }
/// diag(1, 1, 1, e^(2πi·turns/of)).
ExactGate controlled_phase(std::uint32_t turns, std::uint32_t of) {
    return monomial({0, 1, 2, 3}, {{}, {}, {}, {turns, of}});
}

/// The exact forms by display name, in the registry's order of the built-in gates.
std::vector<std::pair<const char*, ExactGate>> exact_forms() {
    ExactGate h;
    h.hadamard = true;
    h.order = 8;
    return {
        {"i", monomial({0, 1}, {{}, {}})},
        {"h", h},
        {"x", monomial({1, 0}, {{}, {}})},
        {"z", phase_gate(1, 2)},
        // (0 -i; i 0): column 0 holds i in row 1, column 1 holds -i in row 0.
        {"y", monomial({1, 0}, {{1, 4}, {3, 4}})},
        {"s", phase_gate(1, 4)},
        {"sdg", phase_gate(3, 4)},
        {"t", phase_gate(1, 8)},
        {"tdg", phase_gate(7, 8)},
        {"cx", monomial({0, 1, 3, 2}, {{}, {}, {}, {}})},
        {"cz", controlled_phase(1, 2)},
        {"cy", monomial({0, 1, 3, 2}, {{}, {}, {1, 4}, {3, 4}})},
        {"cs", controlled_phase(1, 4)},
        {"csdg", controlled_phase(3, 4)},
        {"swap", monomial({0, 2, 1, 3}, {{}, {}, {}, {}})},
        {"t1/2", phase_gate(1, 16)},
        {"tdg1/2", phase_gate(15, 16)},
        // rz(θ) is diag(1, e^(iθ)): θ = π/3 is a sixth of a turn.
        {"rz(pi/3)", phase_gate(1, 6)},
        {"rz(-pi/3)", phase_gate(5, 6)},
        {"rz(pi/5)", phase_gate(1, 10)},
        {"rz(-pi/5)", phase_gate(9, 10)},
        {"rz(pi/16)", phase_gate(1, 32)},
        {"rz(-pi/16)", phase_gate(31, 32)},
    };
}

std::vector<ExactGate> builtin_table() {
    std::vector<ExactGate> table(BUILTIN_GATE_COUNT);
    std::uint32_t filled = 0;
    for (const auto& [name, form] : exact_forms()) {
        const std::optional<Gate16> gate = gate_from_name(name);
        EQ_CHECK(gate && gate->id < BUILTIN_GATE_COUNT, std::string("Built-in gate missing: ") + name);
        table[gate->id] = form;
        ++filled;
    }
    EQ_CHECK(filled == BUILTIN_GATE_COUNT, "assertion failed: every built-in gate has an exact form");
    return table;
}

}  // namespace

const ExactGate* exact_gate(Gate16 gate) {
    static const std::vector<ExactGate> TABLE = builtin_table();
    return gate.id < TABLE.size() ? &TABLE[gate.id] : nullptr;
}

}  // namespace eqvora
