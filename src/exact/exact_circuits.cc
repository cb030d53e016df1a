/*
 * Decides whether two instruction lists have equal unitaries up to global phase, using exact
 * arithmetic. Any gate without an exact form stops the comparison with an inexact verdict.
 * Otherwise both lists are built, in order, as ExactUnitary values over one ring, whose order is
 * the lcm of every gate's order, and same_up_to_phase decides the verdict.
 */
#include "exact/exact_circuits.h"

#include <numeric>

#include "util/failure.h"

namespace eqvora {

std::optional<Gate16> first_inexact_gate(std::span<const Instr> instrs) {
    for (Instr i : instrs) {
        if (!exact_gate(i.gate)) return i.gate;
    }
    return std::nullopt;
}

// Example: starting from 8, a t (order 8) and an rz(pi/3) (order 6) give lcm 24. Gates without an
// exact form are skipped.
std::uint32_t exact_order(std::span<const Instr> instrs, std::uint32_t order) {
    for (Instr i : instrs) {
        if (const ExactGate* g = exact_gate(i.gate)) order = std::lcm(order, g->order);
    }
    return order;
}

void compute_exact_unitary(std::span<const Instr> instrs, ExactUnitary& out) {
    out.set_identity();
    for (Instr i : instrs) {
        const ExactGate* g = exact_gate(i.gate);
        // Callers must rule out inexact gates first, as compare_exactly does.
        EQ_CHECK(g != nullptr, "assertion failed: every gate has an exact form");
        out.apply(*g, i);
    }
}

ExactComparison compare_exactly(std::span<const Instr> a, std::span<const Instr> b, std::uint32_t nqubits) {
    // List a is searched before b, so the gate reported is the first inexact one of a if a has
    // any.
    for (std::span<const Instr> list : {a, b}) {
        if (auto gate = first_inexact_gate(list)) return {ExactComparison::Verdict::inexact, *gate};
    }
    const CyclotomicRing ring(exact_order(b, exact_order(a)));
    ExactUnitary ua(ring, nqubits), ub(ring, nqubits);
    compute_exact_unitary(a, ua);
    compute_exact_unitary(b, ub);
    const bool equal = same_up_to_phase(ua, ub);
    // The gate field carries meaning only for inexact, so it is left default here.
    return {equal ? ExactComparison::Verdict::equal : ExactComparison::Verdict::different, Gate16{}};
}

}  // namespace eqvora
