/*
 * Copies whole states into and out of one flat array of doubles. Entry k holds len_ real parts
 * followed by len_ imaginary parts, and each access first checks the index and that the lengths
 * match.
 */
#include "search/state_array.h"

#include <algorithm>

#include "util/failure.h"

namespace eqvora {

void StateArray::store(std::size_t k, const StateVec& state) {
    EQ_CHECK_INDEX(k, size());
    EQ_CHECK(state.len() == len_, "assertion failed: state.len() == array state length");
    std::copy_n(state.re(), len_, entry(k));
    std::copy_n(state.im(), len_, entry(k) + len_);
}

void StateArray::load(std::size_t k, StateVec& out) const {
    EQ_CHECK_INDEX(k, size());
    EQ_CHECK(out.len() == len_, "assertion failed: state.len() == array state length");
    std::copy_n(entry(k), len_, out.re());
    std::copy_n(entry(k) + len_, len_, out.im());
}

void StateArray::copy(std::size_t k, const StateArray& other, std::size_t from) {
    EQ_CHECK_INDEX(k, size());
    EQ_CHECK_INDEX(from, other.size());
    EQ_CHECK(other.len_ == len_, "assertion failed: other.len() == array state length");
    // Both halves of an entry are contiguous, so a single copy of 2 * len_ doubles moves the real
    // and imaginary parts together.
    std::copy_n(other.entry(from), 2 * len_, entry(k));
}

}  // namespace eqvora
