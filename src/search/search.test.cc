#include "search/search.h"

#include <gtest/gtest.h>

#include <atomic>
#include <complex>
#include <deque>
#include <functional>
#include <string>
#include <thread>
#include <vector>

#include "search/evaluator.h"
#include "util/failure.h"
#include "util/failure_of.test.h"
#include "util/interrupt.h"
#include "util/stdout_lines.h"
#include "util/str_cat.h"

namespace eqvora {
namespace {

const WellKnownGates& G = well_known_gates();

std::string instr_text(std::span<const Instr> c) {
    std::string s;
    for (std::size_t k = 0; k < c.size(); ++k) s += str_cat(k ? " " : "", c[k].display());
    return s;
}

/// The searches as plainly as they can be written: one founder at a time, every extension evaluated from
/// scratch on the calling thread.
RawECCs reference_search(const Evaluator& e, std::span<const Instr> instrs, std::uint32_t max_size,
                         bool naive) {
    RawECCs map(e);
    const Permutation id = Permutation::identity(e.nqubits());
    std::deque<NodeId> queue{ROOT};
    std::uint64_t explored = 0, circs = 0, circs_perm = 0;
    while (!queue.empty()) {
        const NodeId node = queue.front();
        queue.pop_front();
        std::vector<Instr> c = map.tree().path(node);
        if (explored % 400 == 0) {
            write_stdout_line("#" + std::to_string(explored) + " Exploring " + instr_text(c) + " (" +
                              std::to_string(queue.size()) + " queued, " + std::to_string(map.size()) +
                              " ECCs, " + std::to_string(circs) + " circs, " + std::to_string(circs_perm) +
                              " circs perm)\n");
        }
        c.push_back(Instr{});
        for (Instr i : instrs) {
            c.back() = i;
            PairList pairs;
            std::uint64_t key;
            if (naive) {
                key = e.plain_key(c);
                pairs.push_back(PermPair{id, id});
            } else {
                const Evaluation evaluation = e.evaluate(c);
                key = evaluation.best.hash_value();
                pairs = evaluation.pairs;
            }
            NodeId founder = ROOT;
            for (const PermPair& pair : pairs) {
                const auto filed = map.file(key, pair.front, pair.back, node, c, CircuitEnds::of(c));
                if (filed.new_class) founder = filed.node;
                ++circs_perm;
            }
            ++circs;
            if (founder != ROOT && c.size() < max_size) queue.push_back(founder);
        }
        ++explored;
    }
    return map;
}

/// Every field of every class in iteration order, circuits as node, instructions and permutations.
std::string dump(const RawECCs& raw) {
    std::string s = std::to_string(raw.tree().size()) + " nodes\n";
    for (const auto& [key, ecc] : raw.classes()) {
        s += std::to_string(key) + " " + ecc.debug(raw.tree()) + " nodes";
        for (const StoredCircuit& c : ecc.circuits) s += str_cat(" ", std::to_string(c.node));
        s += "\n";
    }
    return s;
}

/// The map (or the failure) and the progress lines of one search.
std::string outcome(const std::function<RawECCs()>& run) {
    testing::internal::CaptureStdout();
    std::string result;
    try {
        result = dump(run());
    } catch (const InternalFailure& failure) {
        result = std::string("failure: ") + failure.what();
    }
    return testing::internal::GetCapturedStdout() + result;
}

struct SearchCase {
    const char* name;
    std::uint32_t nqubits;
    std::function<std::vector<Instr>()> instrs;  // made when the test runs: it may register gates
    std::uint32_t max_size;
    bool fails = false;
};

std::function<std::vector<Instr>()> placed(std::vector<Gate16> gates, std::uint32_t nqubits) {
    return [=] { return gate_set_instrs(gates, nqubits); };
}

// A one-qubit gate of its own: the generic kernel, under the registry's shared lock, on the workers.
std::function<std::vector<Instr>()> with_custom_gate() {
    return [] {
        const Matrix matrix{2, 2, {1.0, 0.0, 0.0, std::polar(1.0, 0.3)}};
        const Gate16 phase = register_gate("eqv_search_phase", {}, matrix);
        return gate_set_instrs(std::vector<Gate16>{G.h, G.cx, phase}, 2);
    };
}

std::vector<SearchCase> search_cases() {
    return {
        {"three_qubits", 3, placed({G.h, G.cx, G.t}, 3), 4},
        {"two_qubits_several_lines", 2, placed({G.h, G.cx, G.t, G.s}, 2), 5},
        {"custom_gate", 2, with_custom_gate(), 4},
        {"no_instructions", 3, placed({}, 3), 4},
        {"max_size_zero", 2, placed({G.h, G.cx}, 2), 0},
        // The third instruction fails in the kernel: the search stops there, after filing the first two.
        {"failing_instruction", 2,
         [] { return std::vector<Instr>{{G.h, 0}, {G.cx, 0, 1}, {G.h, 7}, {G.t, 1}}; }, 3, true},
    };
}

class SearchRounds : public testing::TestWithParam<SearchCase> {};

/// Both searches give the reference's map, progress lines and failure whatever the round size: one founder
/// per round (no parallelism), rounds of an odd size large enough for the worker pool, and the default.
TEST_P(SearchRounds, MatchTheOneFounderAtATimeReference) {
    const SearchCase& c = GetParam();
    Rng rng({c.nqubits, 11, 13, 17, 19, 23, 29, 31});
    const Evaluator e(c.nqubits, rng);
    const std::vector<Instr> instrs = c.instrs();
    for (bool naive : {false, true}) {
        const auto searched = [&](std::size_t round) {
            return outcome([&] {
                return naive ? search_naive(e, instrs, c.max_size, round)
                             : search(e, instrs, c.max_size, round);
            });
        };
        const std::string expected =
            outcome([&] { return reference_search(e, instrs, c.max_size, naive); });
        EXPECT_EQ(expected.find("failure: index out of bounds") != std::string::npos, c.fails);
        for (std::size_t round : {std::size_t{1}, std::size_t{37}, std::size_t{0}}) {
            EXPECT_EQ(searched(round), expected) << (naive ? "naive" : "reduced") << ", round " << round;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, SearchRounds, testing::ValuesIn(search_cases()),
                         [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

/// Interrupts are polled on the calling thread only (the checker may call into the interpreter), often
/// enough to stop a search early, and stop it with Interrupted.
TEST(SearchInterrupts, ArePolledOnTheCallingThreadAndStopTheSearch) {
    static std::thread::id caller;
    static std::atomic<int> polls;
    static std::atomic<bool> polled_elsewhere;
    caller = std::this_thread::get_id();
    polls = 0;
    polled_elsewhere = false;
    set_interrupt_checker([] {
        polled_elsewhere = polled_elsewhere || std::this_thread::get_id() != caller;
        return ++polls > 300;
    });
    Rng rng({1, 2, 3, 4, 5, 6, 7, 9});
    const Evaluator e(3, rng);
    testing::internal::CaptureStdout();
    EXPECT_THROW(search(e, gate_set_instrs(std::vector<Gate16>{G.h, G.cx, G.t}, 3), 6), Interrupted);
    testing::internal::GetCapturedStdout();
    set_interrupt_checker(nullptr);
    EXPECT_EQ(polls.load(), 301);
    EXPECT_FALSE(polled_elsewhere.load());
}

}  // namespace
}  // namespace eqvora
