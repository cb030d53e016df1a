/*
 * Tests the Evaluator for what its construction draws from the generator, its qubit limits, key
 * ignoring qubit relabelling where plain_key does not, sharing one evaluator across threads, and
 * rebuilding it with seeded and from_states. The central test grows random circuits one
 * instruction at a time. It checks that resuming from a prefix's forward state gives bit-identical
 * results to a full evaluation and to reference_evaluate, a plain rewrite that permutes, orders
 * and compares one whole StateVec per candidate. Tests share the gate table G and build generators
 * with seeded, so each test's draws repeat exactly.
 */
#include "search/evaluator.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <optional>
#include <thread>
#include <vector>

#include "state/kernels.h"
#include "state/order_info.h"
#include "util/failure.h"
#include "util/failure_of.test.h"

namespace eqvora {
namespace {

const WellKnownGates& G = well_known_gates();

// Only the first of the eight seed words varies, so each test gets its own reproducible stream.
Rng seeded(std::uint32_t seed) { return Rng({seed, 2, 7, 1, 8, 2, 8, 1}); }

// Both generators start alike, so replay draws exactly what the constructor drew: the symmetric
// state first, then the random one.
TEST(Evaluator, ConstructionDrawsSymThenCanonicalRnd) {
    Rng rng = seeded(1);
    Rng replay = seeded(1);
    const Evaluator e(3, rng);
    const StateVec sym = StateVec::random_symmetric(3, replay);
    StateVec rnd = StateVec::random(3, replay);
    EXPECT_TRUE(quantized_equal(e.sym(), sym));
    // The stored rnd is phase-normalized and then permuted by the inverse of its canonical order,
    // so its own canonical order comes out as the identity.
    rnd.normalize_arg();
    rnd.permute(canonical_order(rnd).inverse());
    EXPECT_TRUE(quantized_equal(e.rnd(), rnd));
    EXPECT_EQ(canonical_order(e.rnd()), Permutation::identity(3));
    EXPECT_EQ(e.nqubits(), 3u);
}

// Counts 6 and 31 give the ValueError naming the 5-qubit limit; 32 instead fails with an
// InternalFailure about the state vector size overflowing.
TEST(Evaluator, RefusesUnsupportedQubitCounts) {
    Rng rng = seeded(2);
    for (std::uint32_t n : {6u, 31u}) {
        try {
            Evaluator(n, rng);
            ADD_FAILURE() << n << " qubits accepted";
        } catch (const ValueError& e) {
            EXPECT_EQ(std::string(e.what()), "Evaluator supports at most 5 qubits, got " + std::to_string(n));
        }
    }
    try {
        Evaluator(32, rng);
        ADD_FAILURE() << "32 qubits accepted";
    } catch (const InternalFailure& e) {
        EXPECT_EQ(e.message(), "Number of qubits too large, resulting in overflow for state vector size.");
    }
}

TEST(Evaluator, EmptyCircuitTriesEveryRelabelling) {
    // The symmetric state ties all qubits, so all n! candidates run; each lands on rnd itself, with the
    // front permutation undoing the back one.
    Rng rng = seeded(3);
    const Evaluator e(3, rng);
    const Evaluation ev = e.evaluate({});
    EXPECT_TRUE(quantized_equal(ev.best, e.rnd()));
    // Three qubits give 3! = 6 candidates, listed in the order of all_permutations(3).
    ASSERT_EQ(ev.pairs.size(), 6u);
    for (std::size_t k = 0; k < ev.pairs.size(); ++k) {
        EXPECT_EQ(ev.pairs[k].front, all_permutations(3)[k]);
        EXPECT_EQ(ev.pairs[k].front.compose(ev.pairs[k].back), Permutation::identity(3));
    }
    // The initial key is the hash of the empty circuit's best state.
    EXPECT_EQ(e.initial_key(), ev.best.hash_value());
    // first_pair gives the best state with the first pair of the full evaluation.
    const FirstPair first = e.first_pair({});
    EXPECT_EQ((PermPair{first.front, first.back}), ev.pairs[0]);
}

TEST(Evaluator, KeyIgnoresRelabellingButPlainKeyDoesNot) {
    Rng rng = seeded(4);
    const Evaluator e(3, rng);
    const std::vector<Instr> circuit = {{G.h, 0}, {G.cx, 0, 1}, {G.t, 2}, {G.cx, 2, 0}};
    std::vector<Instr> relabelled;
    // The relabelling p = (2, 0, 1) renames every qubit of the circuit; key canonicalizes the
    // result, so it must not change, while plain_key must.
    const Permutation p = Permutation::from_values(std::vector<std::uint32_t>{2, 0, 1});
    for (Instr i : circuit) relabelled.push_back(i.mapped(p));
    EXPECT_EQ(e.key(circuit), e.key(relabelled));
    EXPECT_NE(e.plain_key(circuit), e.plain_key(relabelled));
    EXPECT_NE(e.key(circuit), e.initial_key());
    const Evaluation ev = e.evaluate(circuit);
    // This circuit leaves no qubits tied, so exactly one pair reaches the best state.
    EXPECT_EQ(ev.pairs.size(), 1u);
    EXPECT_EQ(e.key(circuit), ev.best.hash_value());
}

// A final swap only relabels the output qubits: canonicalization absorbs it, so best and front
// stay the same and the back permutation records the swap.
TEST(Evaluator, TrailingSwapOnlyChangesTheBackPermutation) {
    Rng rng = seeded(5);
    const Evaluator e(2, rng);
    const std::vector<Instr> circuit = {{G.h, 0}, {G.t, 0}, {G.cx, 0, 1}};
    std::vector<Instr> swapped = circuit;
    swapped.push_back({G.swap, 0, 1});
    const FirstPair a = e.first_pair(circuit), b = e.first_pair(swapped);
    EXPECT_TRUE(quantized_equal(a.best, b.best));
    EXPECT_EQ(a.front, b.front);
    EXPECT_NE(a.back, b.back);
}

// Four threads call key fifty times each on one const Evaluator; each writes only its own slot of
// keys, and all must match the single-threaded key.
TEST(Evaluator, ParallelEvaluationsAgree) {
    Rng rng = seeded(6);
    const Evaluator e(4, rng);
    const std::vector<Instr> circuit = {{G.h, 3}, {G.cx, 3, 1}, {G.tdg, 1}, {G.swap, 0, 2}, {G.s, 0}};
    const std::uint64_t expected = e.key(circuit);
    std::vector<std::uint64_t> keys(4);
    std::vector<std::thread> threads;
    for (std::size_t t = 0; t < keys.size(); ++t) {
        threads.emplace_back([&, t] {
            for (int round = 0; round < 50; ++round) keys[t] = e.key(circuit);
        });
    }
    for (auto& thread : threads) thread.join();
    for (std::uint64_t k : keys) EXPECT_EQ(k, expected);
}

bool same_bits(const StateVec& a, const StateVec& b) {
    return a.len() == b.len() && std::memcmp(a.re(), b.re(), a.len() * sizeof(double)) == 0 &&
           std::memcmp(a.im(), b.im(), a.len() * sizeof(double)) == 0;
}

/// The evaluation as plainly as it can be written: every candidate a StateVec permuted, ordered and compared.
Evaluation reference_evaluate(const Evaluator& e, std::span<const Instr> c) {
    // The forward pass runs the circuit on sym and phase-normalizes it. Its qubit order, refined
    // from level 0, gives a base permutation and a mask of tied qubits.
    const std::uint32_t n = e.nqubits();
    StateVec fwd = e.sym();
    for (Instr i : c) apply(fwd, i);
    fwd.normalize_arg();
    OrderInfo output(n);
    output.refine(0, fwd);
    const OrderBits bits = output.as_bits();
    std::optional<StateVec> best;
    PairList pairs;
    // candidates lists the relabellings the tie mask allows; with no ties there is one.
    for (Permutation tau : candidates(bits.mask, n)) {
        // Each candidate w permutes a copy of rnd, and the circuit's adjoints are then applied in
        // reverse order, running the circuit backward.
        const Permutation w = bits.perm.compose(tau);
        StateVec g = e.rnd();
        g.permute(w);
        for (auto it = c.rbegin(); it != c.rend(); ++it) apply(g, it->adjoint());
        g.normalize_arg();
        OrderInfo input(n);
        input.refine(0, g);
        // The input order of the result gives front; permuting by its inverse brings g into
        // canonical form.
        const Permutation front = input.as_bits().perm;
        g.permute(front.inverse());
        const PermPair pair{front, w.inverse()};
        // A strictly smaller state replaces best and restarts the pair list, and an equal one adds
        // its pair. The list thus holds every candidate reaching the minimum, in candidate order.
        if (!best || quantized_order(g, *best) < 0) {
            best = g;
            pairs.clear();
            pairs.push_back(pair);
        } else if (quantized_order(g, *best) == 0) {
            pairs.push_back(pair);
        }
    }
    // fwd is returned after phase normalization, which is the form evaluate's fwd is compared
    // against.
    return Evaluation{*best, pairs, fwd};
}

/// Circuits grown one instruction at a time: evaluating them gives bit for bit what the plain reference
/// gives, and so does each extension resuming from its prefix's forward state and backward pass; so do
/// plain keys. The gates include generic-kernel ones (y, cz), and short circuits on tied states give
/// several pairs.
TEST(Evaluator, ExtensionsEqualEvaluationsFromScratch) {
    const Gate16 y = *gate_from_name("y"), cz = *gate_from_name("cz");
    Rng rng = seeded(8);
    int several_pairs = 0;
    PairList pairs;  // reused, as a search reuses its slots
    for (std::uint32_t n : {1u, 3u, 5u}) {
        const Evaluator e(n, rng);
        for (int round = 0; round < 20; ++round) {
            std::vector<Instr> circuit;
            StateVec forward = e.sym(), plain_state = e.rnd();
            StateVec next_forward = forward, next_plain_state = plain_state;
            while (circuit.size() < 8) {
                const auto a = static_cast<std::uint8_t>(rng.next_u32() % n);
                // b never equals a when n > 1: for n = 3, a = 2 and a draw of 1, b = (2 + 1 + 1) %
                // 3 = 1. max(1, n - 1) avoids a modulo by zero at n = 1, where b equals a but only
                // one-qubit gates are chosen.
                const auto b = static_cast<std::uint8_t>((a + 1 + rng.next_u32() % std::max(1u, n - 1)) % n);
                const Gate16 one[] = {G.h, G.t, G.tdg, G.s, y};
                // A two-qubit gate is chosen about one time in three, and only when there are at
                // least two qubits.
                const Instr instr = n > 1 && rng.next_u32() % 3 == 0
                                        ? Instr{rng.next_u32() % 2 ? G.cx : cz, a, b}
                                        : Instr{one[rng.next_u32() % 5], a};
                // The extension is evaluated before instr joins the circuit, from the prefix's
                // forward state and backward pass; it writes the extended forward state into
                // next_forward.
                const std::uint64_t key = e.evaluate_extension(forward, Evaluator::backward_of(circuit), instr,
                                                               pairs, &next_forward);
                const std::uint64_t plain = e.plain_key_extension(plain_state, instr, &next_plain_state);
                circuit.push_back(instr);
                const Evaluation scratch = e.evaluate(circuit);
                const Evaluation reference = reference_evaluate(e, circuit);
                EXPECT_TRUE(same_bits(scratch.best, reference.best));
                EXPECT_TRUE(same_bits(scratch.fwd, reference.fwd));
                EXPECT_TRUE(scratch.pairs == reference.pairs);
                EXPECT_EQ(key, scratch.best.hash_value());
                EXPECT_EQ(key, e.key(circuit));
                EXPECT_TRUE(pairs == scratch.pairs);
                EXPECT_EQ(plain, e.plain_key(circuit));
                if (scratch.pairs.size() > 1) ++several_pairs;
                // States advance only after the checks, so the next extension resumes from this
                // one.
                forward = next_forward;
                plain_state = next_plain_state;
            }
            // Replaying the whole circuit must give the carried forward state bit for bit. The
            // carried state is kept before phase normalization, and evaluate's fwd matches it only
            // after normalize_arg.
            StateVec replayed = e.sym();
            for (Instr instr : circuit) apply(replayed, instr);
            EXPECT_TRUE(same_bits(forward, replayed));
            replayed.normalize_arg();
            EXPECT_TRUE(same_bits(e.evaluate(circuit).fwd, replayed));
        }
    }
    // Across all rounds, at least one evaluation must have tied candidates, so the multi-pair path
    // is exercised.
    EXPECT_GT(several_pairs, 0);
}

// seeded(3, 7) must draw exactly as the constructor does from Rng::from_seed(7), and a different
// seed must give a different initial key.
TEST(Evaluator, SeededDrawsFromTheSeedsStream) {
    Rng rng = Rng::from_seed(7);
    const Evaluator drawn(3, rng);
    const Evaluator seeded = Evaluator::seeded(3, 7);
    EXPECT_TRUE(same_bits(seeded.sym(), drawn.sym()));
    EXPECT_TRUE(same_bits(seeded.rnd(), drawn.rnd()));
    EXPECT_NE(Evaluator::seeded(3, 8).initial_key(), seeded.initial_key());
}

std::vector<double> copy_of(const double* parts, std::size_t len) { return {parts, parts + len}; }

TEST(Evaluator, FromStatesRestoresTheStatesExactly) {
    Rng rng = seeded(9);
    // 0 and 5 qubits, state lengths 1 and 32, are the ends of the accepted range.
    for (std::uint32_t n : {0u, 2u, 5u}) {
        const Evaluator e(n, rng);
        const std::size_t len = e.sym().len();
        const std::vector<double> sym_re = copy_of(e.sym().re(), len), sym_im = copy_of(e.sym().im(), len);
        const std::vector<double> rnd_re = copy_of(e.rnd().re(), len), rnd_im = copy_of(e.rnd().im(), len);
        const Evaluator restored = Evaluator::from_states({sym_re, sym_im}, {rnd_re, rnd_im});
        EXPECT_TRUE(same_bits(restored.sym(), e.sym()));
        EXPECT_TRUE(same_bits(restored.rnd(), e.rnd()));
        EXPECT_EQ(restored.initial_key(), e.initial_key());
    }
}

// Each refusal breaks one property of otherwise valid parts, and the checks are expected in the
// order the messages appear here.
TEST(Evaluator, FromStatesRefusesStatesNoEvaluatorHolds) {
    Rng rng = seeded(10);
    const Evaluator e(2, rng);
    const std::vector<double> sym_re = copy_of(e.sym().re(), 4), sym_im = copy_of(e.sym().im(), 4);
    const std::vector<double> rnd_re = copy_of(e.rnd().re(), 4), rnd_im = copy_of(e.rnd().im(), 4);
    const auto refusal = [](std::vector<double> a, std::vector<double> b, std::vector<double> c,
                            std::vector<double> d) {
        return failure_of<ValueError>([&] { Evaluator::from_states({a, b}, {c, d}); });
    };
    const auto with = [](std::vector<double> parts, std::size_t i, double value) {
        parts.at(i) = value;
        return parts;
    };
    const std::string prefix = "Malformed Evaluator state: ";
    // rnd_im has length 2 while the other parts have 4.
    EXPECT_EQ(refusal(sym_re, sym_im, rnd_re, {0.0, 0.0}), prefix + "the four parts differ in length");
    // Lengths 0 and 3 are not powers of two, and 64 is 2^6, one qubit beyond the limit.
    EXPECT_EQ(refusal({}, {}, {}, {}), prefix + "the length is not 2^n for 0 to 5 qubits");
    const std::vector<double> three(3, 0.5), wide(64, 0.125);
    EXPECT_EQ(refusal(three, three, three, three), prefix + "the length is not 2^n for 0 to 5 qubits");
    EXPECT_EQ(refusal(wide, wide, wide, wide), prefix + "the length is not 2^n for 0 to 5 qubits");
    EXPECT_EQ(refusal(sym_re, sym_im, with(rnd_re, 3, NAN), rnd_im), prefix + "a part is not finite");
    EXPECT_EQ(refusal(sym_re, with(sym_im, 0, INFINITY), rnd_re, rnd_im), prefix + "a part is not finite");
    // Setting one imaginary part to 2 pushes the norm above 1.
    EXPECT_EQ(refusal(sym_re, sym_im, rnd_re, with(rnd_im, 1, 2.0)), prefix + "a state is not of unit norm");
    // Amplitudes 1 and 2 (one qubit set each) made unequal at the same norm.
    std::vector<double> asymmetric = sym_re;
    // The real parts of amplitudes 1 and 2 are equal in a symmetric state. Scaling them by √2·0.6
    // and √2·0.8 keeps the sum of their squares, since 2·(0.36 + 0.64) = 2, while making them
    // unequal.
    asymmetric[1] = sym_re[1] * std::sqrt(2.0) * 0.6;
    asymmetric[2] = sym_re[2] * std::sqrt(2.0) * 0.8;
    EXPECT_EQ(refusal(asymmetric, sym_im, rnd_re, rnd_im), prefix + "sym is not symmetric under qubit permutations");
}

// With zero qubits the state has one amplitude and the only candidate is the empty identity
// permutation.
TEST(Evaluator, ZeroQubits) {
    Rng rng = seeded(7);
    const Evaluator e(0, rng);
    const Evaluation ev = e.evaluate({});
    ASSERT_EQ(ev.pairs.size(), 1u);
    EXPECT_EQ(ev.pairs[0].front, Permutation::identity(0));
    EXPECT_EQ(ev.best.len(), 1u);
}

}  // namespace
}  // namespace eqvora
