#pragma once
/// The raw output of a search: circuit classes keyed by fingerprint, before simplification. Circuits
/// are nodes of a prefix tree shared by every map derived from the same search.

#include <cstdint>
#include <memory>
#include <optional>
#include <span>
#include <string>
#include <unordered_map>
#include <vector>

#include "circ/instr.h"
#include "groups/permutation.h"
#include "search/node_tree.h"

namespace eqvora {

class Evaluator;

/// A circuit of a class: its node and the permutations that carry it into the class's canonical frame.
struct StoredCircuit {
    Permutation front;
    NodeId node = ROOT;
    Permutation back;
};

/// One raw class.
struct CircuitECC {
    std::uint32_t size = 0;          // instruction count of the founder
    std::vector<Instr> front_gates;  // relabelled front instructions of the retained circuits
    std::vector<Instr> back_gates;   // relabelled back instructions of the retained circuits
    std::vector<StoredCircuit> circuits;

    std::string debug(const NodeTree& tree) const;
};

class RawECCs {
   public:
    /// The seeded map: one class under the evaluator's initial key holding the empty circuit.
    explicit RawECCs(const Evaluator& evaluator);

    struct FileResult {
        bool new_class;
        NodeId node;  // the new founder's node, ROOT unless new_class
    };
    /// Files circuit `c` (the parent's path plus one instruction, last) under `key`.
    FileResult file(std::uint64_t key, Permutation front, Permutation back, NodeId parent,
                    std::span<const Instr> c);

    std::uint32_t nqubits() const { return nqubits_; }
    std::size_t size() const { return classes_.size(); }
    const CircuitECC* find(std::uint64_t key) const;
    /// Classes in iteration order (the order in which they were first inserted).
    const std::vector<std::pair<std::uint64_t, CircuitECC>>& classes() const { return classes_; }
    const NodeTree& tree() const { return *tree_; }
    std::vector<Instr> instrs_of(const StoredCircuit& c) const { return tree_->path(c.node); }

    std::optional<std::uint64_t> compute_next_key(const Evaluator& evaluator, std::uint64_t current_key,
                                                  Instr instr) const;
    /// A new map keyed under `evaluator` that shares this map's node tree.
    RawECCs switch_evaluator(const Evaluator& evaluator) const;

   private:
    RawECCs(std::uint32_t nqubits, std::shared_ptr<NodeTree> tree)
        : nqubits_(nqubits), tree_(std::move(tree)) {}
    void seed(std::uint64_t initial_key);

    std::uint32_t nqubits_ = 0;
    std::shared_ptr<NodeTree> tree_;
    std::vector<std::pair<std::uint64_t, CircuitECC>> classes_;
    std::unordered_map<std::uint64_t, std::uint32_t> index_;
};

/// The front instructions of c: those none of whose qubits was used by an earlier instruction.
/// Back instructions are the same scanning from the end. Results are in scan order.
void front_instrs(std::span<const Instr> c, std::vector<Instr>& out);
void back_instrs(std::span<const Instr> c, std::vector<Instr>& out);

}  // namespace eqvora
