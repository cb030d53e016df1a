#pragma once
/// The prefix tree that stores the circuits of a search: one node per retained circuit, holding its last
/// instruction and its parent, so a class of many circuits costs one node per circuit.

#include <cstdint>
#include <vector>

#include "circ/instr.h"

namespace eqvora {

/// A node index; ROOT stands for the empty circuit.
using NodeId = std::uint32_t;
inline constexpr NodeId ROOT = 0xFFFFFFFFu;

class NodeTree {
   public:
    NodeId add(Instr instr, NodeId parent);
    /// The instructions on the path from the root to `node`, in order.
    std::vector<Instr> path(NodeId node) const;
    /// Same, into `out` (cleared first), to reuse its storage.
    void path_into(NodeId node, std::vector<Instr>& out) const;
    std::size_t size() const { return nodes_.size(); }

   private:
    struct Node {
        Instr instr;
        NodeId parent;
    };
    std::vector<Node> nodes_;
};

}  // namespace eqvora
