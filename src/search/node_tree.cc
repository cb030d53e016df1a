/*
 * Nodes are only ever appended, so a NodeId is an index into nodes_. path_into follows parent
 * links up to ROOT and then reverses them into root-first order.
 */
#include "search/node_tree.h"

#include <algorithm>

#include "util/failure.h"

namespace eqvora {

NodeId NodeTree::add(Instr instr, NodeId parent) {
    // Keeping every index below ROOT means no node can be mistaken for the empty circuit.
    EQ_CHECK(nodes_.size() < ROOT, "Too many circuits for one search tree");
    nodes_.push_back(Node{instr, parent});
    return static_cast<NodeId>(nodes_.size() - 1);
}

void NodeTree::path_into(NodeId node, std::vector<Instr>& out) const {
    out.clear();
    for (NodeId at_node = node; at_node != ROOT;) {
        const Node& n = at(nodes_, at_node);
        out.push_back(n.instr);
        at_node = n.parent;
    }
    std::reverse(out.begin(), out.end());
}

std::vector<Instr> NodeTree::path(NodeId node) const {
    std::vector<Instr> out;
    path_into(node, out);
    return out;
}

}  // namespace eqvora
