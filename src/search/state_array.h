#pragma once
/// States of one qubit count stored back to back as bare parts (the real parts, then the imaginary parts of
/// each), without the inline capacity a StateVec carries: a search keeps thousands of them at once.

#include <cstddef>
#include <cstdint>
#include <vector>

#include "state/state_vec.h"

namespace eqvora {

class StateArray {
   public:
    explicit StateArray(std::uint32_t nqubits) : len_(std::size_t{1} << nqubits) {}

    std::size_t size() const { return parts_.size() / (2 * len_); }
    /// Keeps the first `count` states; new ones are zero.
    void resize(std::size_t count) { parts_.resize(2 * len_ * count); }
    /// Entry k (below size()) becomes `state`, which has the array's qubit count.
    void store(std::size_t k, const StateVec& state);
    /// `out`, of the array's qubit count, becomes entry k.
    void load(std::size_t k, StateVec& out) const;
    /// Entry k becomes entry `from` of `other`, an array of the same qubit count.
    void copy(std::size_t k, const StateArray& other, std::size_t from);

   private:
    double* entry(std::size_t k) { return parts_.data() + 2 * len_ * k; }
    const double* entry(std::size_t k) const { return parts_.data() + 2 * len_ * k; }

    std::size_t len_;
    std::vector<double> parts_;
};

}  // namespace eqvora
