#pragma once
/// The breadth-first search's queue of founders still to extend, each with the state its extensions
/// resume from (the circuit applied to the evaluator's start state, before phase normalization), so that
/// an extension applies one instruction instead of replaying the whole circuit. Only queued founders keep
/// a state: a ring buffer that grows by doubling.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "search/node_tree.h"
#include "search/state_array.h"

namespace eqvora {

class FounderQueue {
   public:
    explicit FounderQueue(std::uint32_t nqubits) : nqubits_(nqubits), states_(nqubits) {}

    std::size_t size() const { return size_; }
    bool empty() const { return size_ == 0; }
    /// Appends a founder whose state is entry `k` of `states`.
    void push(NodeId node, const StateArray& states, std::size_t k);
    /// The k-th oldest founder (k below size()).
    NodeId node(std::size_t k) const;
    /// Entry `to` of `states` becomes the k-th oldest founder's state.
    void copy_state(std::size_t k, StateArray& states, std::size_t to) const;
    /// Removes the oldest founder.
    void pop();

   private:
    std::size_t slot(std::size_t k) const { return (head_ + k) % nodes_.size(); }
    void grow();

    std::uint32_t nqubits_;
    std::vector<NodeId> nodes_;
    StateArray states_;
    std::size_t head_ = 0;
    std::size_t size_ = 0;
};

}  // namespace eqvora
