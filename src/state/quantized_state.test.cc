#include "state/quantized_state.h"

#include <gtest/gtest.h>

#include <vector>

#include "state/order_info.h"

namespace eqvora {
namespace {

/// Random states, some with parts that sort last (negative) or fall within half a quantum of each other,
/// and symmetric ones (every qubit tied), on up to five qubits.
std::vector<StateVec> sample_states() {
    Rng rng({2, 7, 1, 8, 2, 8, 1, 8});
    std::vector<StateVec> states;
    for (std::uint32_t n = 0; n <= 5; ++n) {
        for (int k = 0; k < 4; ++k) {
            StateVec s = StateVec::random(n, rng);
            if (k % 2) s.re()[0] = -s.re()[0];
            if (k == 3 && s.len() > 1) s.im()[1] = s.im()[0] + 0x1.0p-27;
            states.push_back(s);
        }
        states.push_back(StateVec::random_symmetric(n, rng));
    }
    return states;
}

/// Quantized once, a state hashes, orders, permutes and sorts its qubits exactly as the StateVec does.
TEST(QuantizedState, ActsAsTheStateItWasMadeFrom) {
    const std::vector<StateVec> states = sample_states();
    for (const StateVec& s : states) {
        const QuantizedState q(s);
        EXPECT_EQ(q.hash_value(), s.hash_value());
        for (Permutation p : all_permutations(s.nqubits())) {
            StateVec permuted = s;
            permuted.permute(p);
            QuantizedState q_permuted;
            q.permute_into(p, q_permuted);
            EXPECT_EQ(q_permuted.hash_value(), permuted.hash_value());
            EXPECT_EQ(QuantizedState(q_permuted), QuantizedState(permuted));
            // Comparing with a relabelling in place orders as comparing with the relabelled state.
            for (const StateVec& t : states) {
                if (t.len() != s.len()) continue;
                const QuantizedState other(t);
                EXPECT_EQ(other.compare_with(q, p.inverse()), other <=> q_permuted);
            }
            EXPECT_EQ(q_permuted.compare_with(q, p.inverse()), std::strong_ordering::equal);
        }
        for (const StateVec& t : states) {
            EXPECT_EQ(q <=> QuantizedState(t), quantized_order(s, t));
        }
        OrderInfo by_state(s.nqubits()), by_quantized(s.nqubits());
        by_state.refine(0, s);
        by_quantized.refine(0, q);
        EXPECT_EQ(by_state.as_bits().perm, by_quantized.as_bits().perm);
        EXPECT_EQ(by_state.as_bits().mask, by_quantized.as_bits().mask);
    }
}

}  // namespace
}  // namespace eqvora
