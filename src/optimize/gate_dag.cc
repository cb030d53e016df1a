/*
 * Holds a circuit as a graph that rewrites can edit in place. Node 0 anchors a doubly linked list
 * of the gates in circuit order. Each node carries an order key so that positions can be compared.
 * The next 2·nqubits nodes are the wire terminals. Every slot of a node is a port linked to the
 * previous and next port on its wire. Removed nodes are kept for reuse by arity. gates() reads the
 * circuit back by walking the order list and following wires, so the order must stay consistent
 * with the wires.
 */
#include "optimize/gate_dag.h"

#include <string>

#include "util/failure.h"

namespace eqvora {

namespace {

// Marks the sentinel and the terminals, so that is_gate excludes them.
constexpr OpId TERMINAL_OP = 0xFFFFFFFFu;
// Order keys leave this gap between neighbours, so that a long run of insertions at one place halves it
// about thirty times before the keys are renumbered.
constexpr std::int64_t KEY_GAP = std::int64_t{1} << 32;
// Below every gate's key (which start at 0), far enough that no difference of keys overflows.
constexpr std::int64_t SENTINEL_KEY = -(std::int64_t{1} << 62);

}  // namespace

GateDag::GateDag(std::uint32_t nqubits, std::span<const FlatGate> gates) : nqubits_(nqubits) {
    nodes_.reserve(1 + 2 * std::size_t{nqubits} + gates.size());
    new_node(TERMINAL_OP, 0);  // the order list's sentinel
    nodes_[SENTINEL].order_prev = nodes_[SENTINEL].order_next = SENTINEL;
    nodes_[SENTINEL].key = SENTINEL_KEY;
    for (std::uint32_t k = 0; k < 2 * nqubits; ++k) new_node(TERMINAL_OP, 1);
    std::vector<Port> wire_end(nqubits);
    for (std::uint32_t q = 0; q < nqubits; ++q) wire_end[q] = Port{input(q), 0};
    std::vector<std::uint32_t> seen(nqubits, NONE);
    std::uint32_t last = SENTINEL;
    for (std::size_t position = 0; position < gates.size(); ++position) {
        const FlatGate& g = gates[position];
        for (std::uint32_t q : g.qubits) {
            // seen[q] holds the last gate index that used q, so a repeat within one gate is
            // detected. For gate 5 on qubits {2, 2}, the second 2 finds seen[2] == 5.
            if (q >= nqubits || seen[q] == position) {
                throw ValueError("gate " + std::to_string(position) + ": " +
                                 (q >= nqubits ? "qubit " + std::to_string(q) + " is beyond the circuit's " +
                                                     std::to_string(nqubits)
                                               : std::string("a qubit repeats")));
            }
            seen[q] = static_cast<std::uint32_t>(position);
        }
        // Each slot is linked after the current end of its qubit's wire, then becomes that end.
        const std::uint32_t node = new_node(g.op, static_cast<std::uint32_t>(g.qubits.size()));
        insert_in_order(node, last);
        last = node;
        for (std::uint32_t slot = 0; slot < g.qubits.size(); ++slot) {
            link(wire_end[g.qubits[slot]], Port{node, slot});
            wire_end[g.qubits[slot]] = Port{node, slot};
        }
    }
    // Closes every wire at its output terminal.
    for (std::uint32_t q = 0; q < nqubits; ++q) link(wire_end[q], Port{output(q), 0});
}

bool GateDag::is_gate(std::uint32_t node) const {
    return node < nodes_.size() && nodes_[node].alive && nodes_[node].op != TERMINAL_OP;
}

std::uint32_t GateDag::next_in_order(std::uint32_t node) const {
    const std::uint32_t n = nodes_[node].order_next;
    return n == SENTINEL ? NONE : n;
}

void GateDag::link(Port from, Port to) {
    ports_[nodes_[from.node].first_port + from.slot].next = to;
    ports_[nodes_[to.node].first_port + to.slot].prev = from;
}

std::uint32_t GateDag::new_node(OpId op, std::uint32_t arity) {
    std::uint32_t id;
    // Reusing a freed id of the same arity reuses its port range unchanged. Nodes of arity 3 or
    // more always get fresh ids and ports.
    if (arity < 3 && !free_by_arity_[arity].empty()) {
        id = free_by_arity_[arity].back();
        free_by_arity_[arity].pop_back();
    } else {
        id = static_cast<std::uint32_t>(nodes_.size());
        EQ_CHECK(id != NONE, "the circuit has too many gates");
        nodes_.push_back(Node{});
        nodes_.back().first_port = static_cast<std::uint32_t>(ports_.size());
        ports_.resize(ports_.size() + arity);
    }
    Node& n = nodes_[id];
    n.op = op;
    n.arity = arity;
    n.alive = true;
    return id;
}

// Only places the node in the order after `after`. Its ports are not linked to any wire here.
std::uint32_t GateDag::add_gate(OpId op, std::uint32_t arity, std::uint32_t after) {
    EQ_CHECK(arity >= 1 && arity <= 2, "a rewrite adds gates on one or two qubits");
    const std::uint32_t node = new_node(op, arity);
    insert_in_order(node, after);
    return node;
}

// Takes the node out of the order and the gate count, but leaves its ports' wire links as they
// were.
void GateDag::remove_gate(std::uint32_t node) {
    EQ_CHECK(is_gate(node), "only a gate of the circuit can be removed");
    unlink_from_order(node);
    Node& n = nodes_[node];
    n.alive = false;
    --gate_count_;
    if (n.arity < 3) free_by_arity_[n.arity].push_back(node);
}

// Joins the wire around the single slot before the node is freed.
void GateDag::remove_single(std::uint32_t node) {
    EQ_CHECK(is_gate(node) && nodes_[node].arity == 1, "only a gate on one qubit can be cut out of its wire");
    link(prev(Port{node, 0}), next(Port{node, 0}));
    remove_gate(node);
}

void GateDag::move_after(std::uint32_t node, std::uint32_t after) {
    unlink_from_order(node);
    // Balances the increment in insert_in_order, so the gate count is unchanged by a move.
    --gate_count_;
    insert_in_order(node, after);
}

// Splices `node` between `after` and its successor, then picks a key between theirs. For keys 0
// and 2^32 it gets 2^31. When the gap is under 2, every key is renumbered, including the new
// node's, since it is already linked.
void GateDag::insert_in_order(std::uint32_t node, std::uint32_t after) {
    const std::uint32_t before = nodes_[after].order_next;
    const std::int64_t low = nodes_[after].key;
    const std::int64_t high = nodes_[before].key;
    Node& n = nodes_[node];
    n.order_prev = after;
    n.order_next = before;
    nodes_[after].order_next = node;
    nodes_[before].order_prev = node;
    ++gate_count_;
    if (before == SENTINEL) {
        n.key = after == SENTINEL ? 0 : low + KEY_GAP;
    } else if (high - low >= 2) {
        n.key = low + (high - low) / 2;
    } else {
        renumber_keys();
    }
}

// Leaves gate_count_ and the node's own links to the caller.
void GateDag::unlink_from_order(std::uint32_t node) {
    Node& n = nodes_[node];
    nodes_[n.order_prev].order_next = n.order_next;
    nodes_[n.order_next].order_prev = n.order_prev;
}

void GateDag::renumber_keys() {
    std::int64_t key = 0;
    // Assigns keys 0, KEY_GAP, 2·KEY_GAP, … along the order.
    for (std::uint32_t n = nodes_[SENTINEL].order_next; n != SENTINEL; n = nodes_[n].order_next) {
        nodes_[n].key = key;
        key += KEY_GAP;
    }
}

std::vector<FlatGate> GateDag::gates() const {
    // A slot's label is that of the slot before it on its wire; the inputs are labelled by their qubit.
    std::vector<std::uint32_t> label(ports_.size(), NONE);
    for (std::uint32_t q = 0; q < nqubits_; ++q) label[nodes_[input(q)].first_port] = q;
    std::vector<FlatGate> out;
    out.reserve(gate_count_);
    // A slot whose wire predecessor has not been visited yet still has no label and fails the
    // check. So this needs each gate to come after the gates before it on its wires.
    for (std::uint32_t n = nodes_[SENTINEL].order_next; n != SENTINEL; n = nodes_[n].order_next) {
        const Node& node = nodes_[n];
        FlatGate g{node.op, {}};
        g.qubits.reserve(node.arity);
        for (std::uint32_t slot = 0; slot < node.arity; ++slot) {
            const Port from = ports_[node.first_port + slot].prev;
            const std::uint32_t q = label[nodes_[from.node].first_port + from.slot];
            EQ_CHECK(q != NONE, "the gates are out of order");
            label[node.first_port + slot] = q;
            g.qubits.push_back(q);
        }
        out.push_back(std::move(g));
    }
    return out;
}

std::vector<std::uint32_t> GateDag::wire_map() const {
    std::vector<std::uint32_t> map(nqubits_);
    for (std::uint32_t q = 0; q < nqubits_; ++q) {
        Port p = next(Port{input(q), 0});
        while (nodes_[p.node].op != TERMINAL_OP) p = next(p);
        map[q] = p.node - output(0);
    }
    return map;
}

}  // namespace eqvora
