#pragma once
/// A circuit of any size as a gate DAG: each gate links, per qubit slot, to the gates before and after it
/// on that wire, and all gates sit on one list in a topological order. Edits are local (a rewrite touches
/// only the gates it replaces and the few it reorders), and the wires carry no labels: a rewrite whose two
/// sides differ by a qubit permutation just links the wires crosswise, and the labels (with the permutation
/// carried to the end) are worked out when the circuit is read back.

#include <cstdint>
#include <span>
#include <vector>

namespace eqvora {

/// An operation: a registered gate (below FOREIGN_OP_BASE) or an operation the optimizer does not know,
/// numbered by the caller, which it keeps in place on its qubits.
using OpId = std::uint32_t;
inline constexpr OpId FOREIGN_OP_BASE = 1u << 16;
inline constexpr bool is_foreign(OpId op) { return op >= FOREIGN_OP_BASE; }

/// A gate of a flat circuit: an operation and its qubits.
struct FlatGate {
    OpId op = 0;
    std::vector<std::uint32_t> qubits;
    friend bool operator==(const FlatGate&, const FlatGate&) = default;
};

/// One end of a wire segment: a node and one of its qubit slots.
struct Port {
    std::uint32_t node = 0;
    std::uint32_t slot = 0;
    friend constexpr bool operator==(Port, Port) = default;
};

class GateDag {
   public:
    static constexpr std::uint32_t NONE = 0xFFFFFFFFu;

    /// The circuit on `nqubits` wires; a gate on a qubit at or beyond it, or on a repeated qubit, is a
    /// ValueError naming its position.
    GateDag(std::uint32_t nqubits, std::span<const FlatGate> gates);

    std::uint32_t nqubits() const { return nqubits_; }
    /// Number of gates (terminals excluded).
    std::size_t size() const { return gate_count_; }

    // Node access. Node ids stay valid until the node is removed; removed ids are reused.
    OpId op(std::uint32_t node) const { return nodes_[node].op; }
    std::uint32_t arity(std::uint32_t node) const { return nodes_[node].arity; }
    bool is_gate(std::uint32_t node) const;
    Port next(Port p) const { return ports_[nodes_[p.node].first_port + p.slot].next; }
    Port prev(Port p) const { return ports_[nodes_[p.node].first_port + p.slot].prev; }
    std::int64_t order_key(std::uint32_t node) const { return nodes_[node].key; }
    /// The gate after `node` in the topological order; NONE after the last.
    std::uint32_t next_in_order(std::uint32_t node) const;
    std::uint32_t first_in_order() const { return next_in_order(SENTINEL); }
    /// Highest node id in use plus one (for per-node scratch arrays).
    std::uint32_t capacity() const { return static_cast<std::uint32_t>(nodes_.size()); }

    /// The output slot of input wire q, where the wire starts.
    Port input_port(std::uint32_t q) const { return Port{input(q), 0}; }
    /// A slot's place among all slots, below port_count() (for per-slot scratch arrays).
    std::uint32_t port_index(Port p) const { return nodes_[p.node].first_port + p.slot; }
    std::uint32_t port_count() const { return static_cast<std::uint32_t>(ports_.size()); }
    /// Gives a gate another operation of the same arity.
    void set_op(std::uint32_t node, OpId op) { nodes_[node].op = op; }
    /// Takes a gate on one qubit out of its wire and out of the circuit.
    void remove_single(std::uint32_t node);

    /// Links `from` (an output slot) to `to` (an input slot).
    void link(Port from, Port to);
    /// A new unlinked gate of arity 1 or 2, placed in the order right after `after` (SENTINEL: first).
    std::uint32_t add_gate(OpId op, std::uint32_t arity, std::uint32_t after);
    /// Takes a gate out of the order and frees its id; its links are left to the caller.
    void remove_gate(std::uint32_t node);
    /// Moves a gate in the order to right after `after`.
    void move_after(std::uint32_t node, std::uint32_t after);

    /// The gates in order with their qubits: each wire is labelled by the input it starts from.
    std::vector<FlatGate> gates() const;
    /// The carried permutation: entry q is the output wire that input wire q ends on.
    std::vector<std::uint32_t> wire_map() const;

    static constexpr std::uint32_t SENTINEL = 0;

   private:
    struct Node {
        OpId op = 0;
        std::uint32_t arity = 0;
        std::uint32_t first_port = 0;
        std::uint32_t order_prev = NONE;
        std::uint32_t order_next = NONE;
        std::int64_t key = 0;
        bool alive = false;
    };
    struct Wire {
        Port prev;
        Port next;
    };
    std::uint32_t new_node(OpId op, std::uint32_t arity);
    void insert_in_order(std::uint32_t node, std::uint32_t after);
    void unlink_from_order(std::uint32_t node);
    void renumber_keys();
    std::uint32_t input(std::uint32_t q) const { return 1 + q; }
    std::uint32_t output(std::uint32_t q) const { return 1 + nqubits_ + q; }

    std::uint32_t nqubits_ = 0;
    std::size_t gate_count_ = 0;
    std::vector<Node> nodes_;
    std::vector<Wire> ports_;
    std::vector<std::uint32_t> free_by_arity_[3];
};

}  // namespace eqvora
