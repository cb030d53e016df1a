#pragma once
/// The raw output of a search: circuit classes keyed by fingerprint, before simplification. Circuits
/// are nodes of a prefix tree shared by every map derived from the same search.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "circ/instr.h"
#include "groups/permutation.h"
#include "search/class_index.h"
#include "search/node_tree.h"
#include "util/chunked_vector.h"
#include "util/small_vec.h"

namespace eqvora {

class Evaluator;

/// A circuit of a class: its node and the permutations that carry it into the class's canonical frame.
struct StoredCircuit {
    Permutation front;
    NodeId node = ROOT;
    Permutation back;
};

/// One raw class. Almost every class holds one circuit with a few gate keys, so its lists stay inline and
/// a class costs no heap block of its own.
struct CircuitECC {
    std::uint32_t size = 0;                // instruction count of the founder
    std::uint32_t front_count = 0;         // how many of gate_keys are front gates
    SmallVec<Instr, 6> gate_keys;          // front_gates, then back_gates
    SmallVec<StoredCircuit, 1> circuits;  // the founder first, then the retained circuits in filing order

    /// Relabelled front (back) instructions of the retained circuits, without duplicates, in insertion order.
    std::span<const Instr> front_gates() const { return gate_keys.span().first(front_count); }
    std::span<const Instr> back_gates() const { return gate_keys.span().subspan(front_count); }
    bool has_front_gate(Instr key) const;
    bool has_back_gate(Instr key) const;
    /// Adds a gate key unless it is there.
    void add_front_gate(Instr key);
    void add_back_gate(Instr key);

    std::string debug(const NodeTree& tree) const;
};

/// The front instructions of a circuit (those none of whose qubits an earlier instruction used) and its
/// back instructions (the same scanning from the end), each in scan order; an instruction without qubits is
/// both. A circuit extended by one instruction gets its ends from those of the circuit without a rescan.
class CircuitEnds {
   public:
    static CircuitEnds of(std::span<const Instr> c);
    CircuitEnds extended(Instr instr) const;

    std::span<const Instr> front() const { return front_; }
    std::span<const Instr> back() const { return back_; }

   private:
    /// Qubits as a bit set (qubit bytes are below 255, so 256 bits suffice; search circuits use at most
    /// five).
    struct QubitSet {
        std::uint64_t bits[4] = {};
        bool has(std::uint8_t q) const { return q != NO_QUBIT && (bits[q >> 6] >> (q & 63) & 1); }
        bool has_any(Instr i) const { return has(i.q0) || has(i.q1); }
        void add(std::uint8_t q) {
            if (q != NO_QUBIT) bits[q >> 6] |= std::uint64_t{1} << (q & 63);
        }
    };

    SmallVec<Instr, 8> front_, back_;
    QubitSet used_;
};

class RawECCs {
   public:
    /// Classes by key, in chunks of 4096 (about 400 KiB): a search makes hundreds of thousands.
    using ClassList = ChunkedVector<std::pair<std::uint64_t, CircuitECC>, 4096>;

    /// The seeded map: one class under the evaluator's initial key holding the empty circuit.
    explicit RawECCs(const Evaluator& evaluator);

    struct FileResult {
        bool new_class;
        NodeId node;  // the new founder's node, ROOT unless new_class
    };
    /// Files circuit `c` (the parent's path plus one instruction, last), whose ends are `ends`, under `key`.
    FileResult file(std::uint64_t key, Permutation front, Permutation back, NodeId parent,
                    std::span<const Instr> c, const CircuitEnds& ends) {
        return file_lazily(key, front, back, [parent] { return parent; }, c, ends);
    }
    /// The same with the parent's node made by `parent()`, which is called only when the circuit is kept.
    template <class Parent>
    FileResult file_lazily(std::uint64_t key, Permutation front, Permutation back, const Parent& parent,
                           std::span<const Instr> c, const CircuitEnds& ends);

    /// A map without the seed class, with a node tree of its own: one part of a map whose classes are spread
    /// over several processes (the part that owns the evaluator's initial key is made seeded).
    static RawECCs unseeded(std::uint32_t nqubits);
    /// Adds a node no class refers to yet: in a part, the circuit of a founder that lives in another part,
    /// whose extensions are filed here.
    NodeId add_node(Instr instr, NodeId parent) { return tree_->add(instr, parent); }

    std::uint32_t nqubits() const { return nqubits_; }
    std::size_t size() const { return classes_.size(); }
    const CircuitECC* find(std::uint64_t key) const;
    /// Classes in iteration order (the order in which they were first inserted).
    const ClassList& classes() const { return classes_; }
    const NodeTree& tree() const { return *tree_; }
    std::vector<Instr> instrs_of(const StoredCircuit& c) const { return tree_->path(c.node); }

    std::optional<std::uint64_t> compute_next_key(const Evaluator& evaluator, std::uint64_t current_key,
                                                  Instr instr) const;
    /// A new map keyed under `evaluator` that shares this map's node tree.
    RawECCs switch_evaluator(const Evaluator& evaluator) const;

   private:
    RawECCs(std::uint32_t nqubits, std::shared_ptr<NodeTree> tree) : nqubits_(nqubits), tree_(std::move(tree)) {}
    void seed(std::uint64_t initial_key);
    std::uint32_t position_of(std::uint64_t key) const;
    void add_class(std::uint64_t key, CircuitECC ecc);

    std::uint32_t nqubits_ = 0;
    std::shared_ptr<NodeTree> tree_;
    ClassList classes_;
    ClassIndex index_;
};

template <class Parent>
RawECCs::FileResult RawECCs::file_lazily(std::uint64_t key, Permutation front, Permutation back,
                                         const Parent& parent, std::span<const Instr> c,
                                         const CircuitEnds& ends) {
    // Gate keys are relabelled as they are needed: most filings are dropped on their first front key.
    const Permutation front_inverse = front.inverse();
    const std::uint32_t position = position_of(key);
    if (position == ClassIndex::NONE) {
        CircuitECC ecc;
        ecc.size = static_cast<std::uint32_t>(c.size());
        for (Instr i : ends.front()) ecc.add_front_gate(i.mapped(front_inverse));
        for (Instr i : ends.back()) ecc.add_back_gate(i.mapped(back));
        const NodeId node = tree_->add(c.back(), parent());
        ecc.circuits.push_back(StoredCircuit{front, node, back});
        add_class(key, std::move(ecc));
        return {true, node};
    }
    CircuitECC& ecc = classes_[position].second;
    for (Instr i : ends.front()) {
        if (ecc.has_front_gate(i.mapped(front_inverse))) return {false, ROOT};
    }
    for (Instr i : ends.back()) {
        if (ecc.has_back_gate(i.mapped(back))) return {false, ROOT};
    }
    for (Instr i : ends.front()) ecc.add_front_gate(i.mapped(front_inverse));
    for (Instr i : ends.back()) ecc.add_back_gate(i.mapped(back));
    ecc.circuits.push_back(StoredCircuit{front, tree_->add(c.back(), parent()), back});
    return {false, ROOT};
}

}  // namespace eqvora
