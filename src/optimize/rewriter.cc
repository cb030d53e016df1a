/*
 * Finds an occurrence of a transformation's source in the gate DAG and splices the target in its
 * place. `match` binds pattern gates breadth-first from an anchor along wire links and stamps each
 * bound node with the round's in-occurrence mark. `apply` must follow it in the same round,
 * because `dependants_between` reads those marks to collect the gates between the occurrence's
 * first and last gate that depend on it, and rejects non-convex occurrences. `apply` then inserts
 * the target after the last gate, moves the dependants behind it, relinks the boundary wires and
 * deletes the source gates.
 */
#include "optimize/rewriter.h"

#include "util/failure.h"

namespace eqvora {

void Rewriter::new_marks() {
    // Each round takes two new values, so marks from older rounds never equal the current ones.
    // Near overflow every mark is reset to 0 and counting restarts; the fresh values are then 2
    // and 3, so a zeroed entry never reads as marked.
    if (dependant_ >= 0xFFFFFFF0u) {
        std::fill(marks_.begin(), marks_.end(), 0);
        dependant_ = 1;
    }
    in_occurrence_ = dependant_ + 1;
    dependant_ = dependant_ + 2;
}

void Rewriter::mark(std::uint32_t node, std::uint32_t mark) {
    // Grows to the DAG's capacity rather than to `node + 1`, so one resize covers every node the
    // DAG has room for; new entries are 0, which no round uses.
    if (node >= marks_.size()) marks_.resize(dag_.capacity(), 0);
    marks_[node] = mark;
}

bool Rewriter::match(const Transformation& t, std::uint32_t anchor, Occurrence& found) {
    const std::size_t size = t.source.size();
    // The anchor is bound to source gate 0, so a wrong op is rejected before any marks are
    // renewed.
    if (!dag_.is_gate(anchor) || dag_.op(anchor) != t.source[0].op) return false;
    new_marks();
    std::array<bool, MAX_RULE_GATES> bound{};
    std::array<std::uint8_t, MAX_RULE_GATES> queue{};
    std::size_t queued = 0;
    found.nodes[0] = anchor;
    bound[0] = true;
    mark(anchor, in_occurrence_);
    queue[queued++] = 0;
    // Binds pattern gate `g` to the node at `port`, which must reach it through slot `slot`.
    const auto bind = [&](std::uint8_t g, std::uint8_t slot, Port port) {
        const PatternGate& want = t.source[g];
        // The slot check makes the node reach the pattern gate through the same wire slot as in
        // the source, not merely be adjacent to it.
        if (port.slot != slot || !dag_.is_gate(port.node) || dag_.op(port.node) != want.op) return false;
        // A gate reached a second time must be the node already bound, so two pattern links
        // reaching it agree.
        if (bound[g]) return found.nodes[g] == port.node;
        // A node may stand for only one pattern gate.
        if (marked(port.node, in_occurrence_)) return false;
        found.nodes[g] = port.node;
        bound[g] = true;
        mark(port.node, in_occurrence_);
        queue[queued++] = g;
        return true;
    };
    // `queue` grows while it is read, and `bind` queues only unbound gates, so each pattern gate
    // enters at most once and `queued` never exceeds MAX_RULE_GATES.
    for (std::size_t k = 0; k < queued; ++k) {
        const PatternGate& g = t.source[queue[k]];
        const std::uint32_t node = found.nodes[queue[k]];
        for (std::uint8_t slot = 0; slot < g.arity; ++slot) {
            if (g.next_gate[slot] != NO_LINK &&
                !bind(g.next_gate[slot], g.next_slot[slot], dag_.next(Port{node, slot}))) {
                return false;
            }
            if (g.prev_gate[slot] != NO_LINK &&
                !bind(g.prev_gate[slot], g.prev_slot[slot], dag_.prev(Port{node, slot}))) {
                return false;
            }
        }
    }
    // Fewer bound gates than the source has means part of the pattern was not reached through wire
    // links.
    if (queued != size) return false;
    // The wires must enter and leave the occurrence where the source's do.
    for (std::uint32_t q = 0; q < t.nqubits; ++q) {
        if (t.first_gate[q] == NO_LINK) continue;
        // For example, if the node after the last gate on one wire is itself in the occurrence,
        // that wire leaves the occurrence and re-enters it, which the source's wires never do.
        if (marked(dag_.prev(Port{found.nodes[t.first_gate[q]], t.first_slot[q]}).node, in_occurrence_) ||
            marked(dag_.next(Port{found.nodes[t.last_gate[q]], t.last_slot[q]}).node, in_occurrence_)) {
            return false;
        }
    }
    return true;
}

bool Rewriter::depends_on_marked(std::uint32_t node) const {
    for (std::uint32_t slot = 0; slot < dag_.arity(node); ++slot) {
        const std::uint32_t before = dag_.prev(Port{node, slot}).node;
        // Dependants are marked in order, so a gate fed by a dependant is found to depend on the
        // occurrence too, transitively.
        if (marked(before, in_occurrence_) || marked(before, dependant_)) return true;
    }
    return false;
}

bool Rewriter::dependants_between(std::uint32_t first, std::uint32_t last) {
    dependants_.clear();
    std::uint32_t scanned = 0;
    // The walk covers the order strictly between `first` and `last`; the loop stops on `last`,
    // which is checked after it.
    for (std::uint32_t node = dag_.next_in_order(first); node != last; node = dag_.next_in_order(node)) {
        // Reaching the end of the order means `last` does not come after `first`.
        EQ_CHECK(node != GateDag::NONE, "the occurrence's gates are out of order");
        if (++scanned > SCAN_LIMIT) return false;
        // An occurrence gate fed by a dependant closes a path that leaves the occurrence and comes
        // back, so the occurrence is not convex.
        if (marked(node, in_occurrence_)) {
            for (std::uint32_t slot = 0; slot < dag_.arity(node); ++slot) {
                if (marked(dag_.prev(Port{node, slot}).node, dependant_)) return false;
            }
        } else if (depends_on_marked(node)) {
            mark(node, dependant_);
            dependants_.push_back(node);
        }
    }
    // The same convexity test for `last`, which the loop never visits.
    for (std::uint32_t slot = 0; slot < dag_.arity(last); ++slot) {
        if (marked(dag_.prev(Port{last, slot}).node, dependant_)) return false;
    }
    return true;
}

bool Rewriter::apply(const Transformation& t, const Occurrence& found, std::vector<std::uint32_t>& touched) {
    const std::size_t size = t.source.size();
    std::uint32_t first = found.nodes[0], last = found.nodes[0];
    for (std::size_t k = 1; k < size; ++k) {
        // The extremes by order key bound the stretch that `dependants_between` scans.
        if (dag_.order_key(found.nodes[k]) < dag_.order_key(first)) first = found.nodes[k];
        if (dag_.order_key(found.nodes[k]) > dag_.order_key(last)) last = found.nodes[k];
    }
    if (first != last && !dependants_between(first, last)) return false;
    // A one-gate occurrence has nothing in between; clearing stops dependants left from an earlier
    // call from being moved.
    if (first == last) dependants_.clear();

    // Boundary ports are read before any relinking or removal changes them.
    std::array<Port, MAX_RULE_QUBITS> entry{}, exit{};
    for (std::uint32_t q = 0; q < t.nqubits; ++q) {
        if (t.first_gate[q] == NO_LINK) continue;
        entry[q] = dag_.prev(Port{found.nodes[t.first_gate[q]], t.first_slot[q]});
        exit[q] = dag_.next(Port{found.nodes[t.last_gate[q]], t.last_slot[q]});
    }
    // The target goes right after the occurrence's last gate, and what depends on the occurrence after it.
    std::uint32_t place = last;
    // Each target wire starts at the port that fed the source on that wire; the indices agree
    // because the target only uses wires the source uses.
    std::array<Port, MAX_RULE_QUBITS> wire_end = entry;
    for (Instr instr : t.target) {
        const std::uint32_t node = dag_.add_gate(instr.gate.id, instr.nqubits(), place);
        place = node;
        touched.push_back(node);
        const std::uint8_t qubits[2] = {instr.q0, instr.q1};
        for (std::uint32_t slot = 0; slot < instr.nqubits(); ++slot) {
            dag_.link(wire_end[qubits[slot]], Port{node, slot});
            wire_end[qubits[slot]] = Port{node, slot};
        }
    }
    // Dependants follow the target in their scanned order, which keeps their relative order and
    // puts each after the target gates that now feed it.
    for (std::uint32_t node : dependants_) {
        dag_.move_after(node, place);
        place = node;
    }
    for (std::uint32_t q = 0; q < t.nqubits; ++q) {
        if (t.first_gate[q] == NO_LINK) continue;
        // Example: with wire_map {1, 0}, the port after the source's last gate on wire 0 is fed by
        // the target's last port on wire 1. An empty target links each entry straight to its
        // mapped exit.
        dag_.link(wire_end[t.wire_map[q]], exit[q]);
        touched.push_back(entry[q].node);
        touched.push_back(exit[q].node);
    }
    // Source gates are removed last, after every port that referred to them has been relinked.
    for (std::size_t k = 0; k < size; ++k) dag_.remove_gate(found.nodes[k]);
    return true;
}

}  // namespace eqvora
