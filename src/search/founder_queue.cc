/*
 * A ring buffer of founder nodes with a parallel array of states. The k-th oldest entry sits at
 * slot (head_ + k) mod capacity: push writes at slot(size_), pop advances head_, and grow copies
 * the entries in order into doubled storage, restarting head_ at 0.
 */
#include "search/founder_queue.h"

#include <algorithm>

#include "util/failure.h"

namespace eqvora {

void FounderQueue::push(NodeId node, const StateArray& states, std::size_t k) {
    // Growing when full also covers the empty starting buffer, where capacity is 0 and slot would
    // otherwise take a modulo by zero.
    if (size_ == nodes_.size()) grow();
    const std::size_t s = slot(size_);
    nodes_[s] = node;
    states_.copy(s, states, k);
    ++size_;
}

NodeId FounderQueue::node(std::size_t k) const {
    EQ_CHECK_INDEX(k, size_);
    return nodes_[slot(k)];
}

void FounderQueue::copy_state(std::size_t k, StateArray& states, std::size_t to) const {
    EQ_CHECK_INDEX(k, size_);
    states.copy(to, states_, slot(k));
}

void FounderQueue::pop() {
    EQ_CHECK(size_ > 0, "assertion failed: the founder queue is not empty");
    head_ = (head_ + 1) % nodes_.size();
    --size_;
}

void FounderQueue::grow() {
    const std::size_t capacity = std::max<std::size_t>(16, 2 * nodes_.size());
    std::vector<NodeId> nodes(capacity);
    StateArray states(nqubits_);
    states.resize(capacity);
    for (std::size_t k = 0; k < size_; ++k) {
        nodes[k] = nodes_[slot(k)];
        states.copy(k, states_, slot(k));
    }
    nodes_ = std::move(nodes);
    states_ = std::move(states);
    head_ = 0;
}

}  // namespace eqvora
