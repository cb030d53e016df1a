#include "search/search.h"

#include <algorithm>
#include <exception>
#include <functional>
#include <string>

#include "search/evaluator.h"
#include "search/founder_queue.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/stdout_lines.h"
#include "util/str_cat.h"
#include "util/worker_pool.h"

namespace eqvora {

namespace {

constexpr std::uint64_t PROGRESS_EVERY = 400;
/// Extensions evaluated per round unless the caller chooses: enough to amortize starting the worker pool,
/// few enough that a round's results stay in cache.
constexpr std::size_t ROUND_EXTENSIONS = 2048;
/// Rounds of fewer extensions are evaluated on the calling thread: waking the pool would cost more.
constexpr std::size_t POOL_EXTENSIONS = 256;

struct Counters {
    std::uint64_t explored = 0;
    std::uint64_t circs = 0;
    std::uint64_t circs_perm = 0;
};

void print_progress(const Counters& n, std::span<const Instr> c, std::size_t queued, std::size_t classes) {
    write_stdout_line(str_cat("#", std::to_string(n.explored), " Exploring ", display_instrs(c), " (",
                              std::to_string(queued), " queued, ", std::to_string(classes), " ECCs, ",
                              std::to_string(n.circs), " circs, ", std::to_string(n.circs_perm), " circs perm)\n"));
}

/// The fingerprint of one extension, made on a worker and filed on the calling thread.
struct Extension {
    std::uint64_t key = 0;
    PairList pairs;            // the (front, back) pairs it is filed with, in order
    std::exception_ptr error;  // the evaluation's failure instead, rethrown when the search reaches it
};

/// Evaluator keys, filed once per (front, back) pair of the evaluation.
class ReducedFingerprint {
   public:
    explicit ReducedFingerprint(const Evaluator& evaluator) : evaluator_(evaluator) {}
    const StateVec& start() const { return evaluator_.sym(); }
    Backward prepare(std::span<const Instr> prefix) const { return Evaluator::backward_of(prefix); }
    void extend(const StateVec& prefix_state, const Backward& prefix_backward, Instr instr, StateVec* state,
                Extension& out) const {
        out.key = evaluator_.evaluate_extension(prefix_state, prefix_backward, instr, out.pairs, state);
    }

   private:
    const Evaluator& evaluator_;
};

/// Plain fingerprints, filed once with identity permutations.
class PlainFingerprint {
   public:
    explicit PlainFingerprint(const Evaluator& evaluator)
        : evaluator_(evaluator), identity_(Permutation::identity(evaluator.nqubits())) {}
    const StateVec& start() const { return evaluator_.rnd(); }
    struct Nothing {};
    Nothing prepare(std::span<const Instr>) const { return {}; }
    void extend(const StateVec& prefix_state, Nothing, Instr instr, StateVec* state, Extension& out) const {
        out.key = evaluator_.plain_key_extension(prefix_state, instr, state);
        out.pairs.clear();
        out.pairs.push_back(PermPair{identity_, identity_});
    }

   private:
    const Evaluator& evaluator_;
    Permutation identity_;
};

/// The founders of one round with everything their evaluation needs, copied out of the queue and the
/// node tree (which filing changes meanwhile), and the evaluations of their extensions. Reused across
/// rounds, so that the loop does not allocate per circuit.
struct Round {
    explicit Round(std::uint32_t nqubits) : prefix_states(nqubits), children(nqubits) {}

    std::size_t count = 0;                   // founders in the round
    std::vector<NodeId> nodes;               // the founders
    std::vector<std::vector<Instr>> paths;   // their circuits
    StateArray prefix_states;                // the states their extensions resume from
    std::vector<Extension> extensions;       // founder j's extension by instruction i at j * |instrs| + i
    StateArray children;                     // the extensions' states, kept for those that may be queued
};

/// The breadth-first loop shared by both searches. It takes the founders at the head of the queue in rounds
/// and evaluates all their extensions on the worker pool (evaluation is a pure function of the circuit);
/// the calling thread takes and files them in queue order, exactly as a loop taking one founder at a time
/// would, while the pool evaluates the next round: the founders queued right behind. So the map, the
/// counters and the progress lines do not depend on the round size or the thread count.
template <class Fingerprint>
class BreadthFirst {
   public:
    BreadthFirst(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size,
                 std::size_t round_founders, Fingerprint fingerprint)
        : instrs_(instrs),
          max_size_(max_size),
          round_founders_(round_founders),
          fingerprint_(std::move(fingerprint)),
          nqubits_(evaluator.nqubits()),
          map_(evaluator),
          queue_(nqubits_),
          rounds_{Round(nqubits_), Round(nqubits_)} {
        EQ_CHECK(round_founders > 0, "assertion failed: round_founders > 0");
    }

    RawECCs run() && {
        StateArray start(nqubits_);
        start.resize(1);
        start.store(0, fingerprint_.start());
        queue_.push(ROOT, start, 0);
        WorkerTeam::run([&](WorkerTeam& team) {
            Round* current = &rounds_[0];
            Round* ahead = &rounds_[1];
            while (!queue_.empty()) {
                if (current->count == 0) {
                    // Nothing was evaluated ahead (the queue was short): evaluate the head of the queue now.
                    prepare(*current, 0);
                    evaluate_beside(team, *current, [] {});
                }
                prepare(*ahead, current->count);
                evaluate_beside(team, *ahead, [&] {
                    for (std::size_t j = 0; j < current->count; ++j) take_and_file(*current, j);
                });
                current->count = 0;
                std::swap(current, ahead);
            }
        });
        return std::move(map_);
    }

   private:
    /// Evaluates `round` on the team while the calling thread runs `lead`, or both on the calling thread
    /// when the round is small.
    void evaluate_beside(WorkerTeam& team, Round& round, const std::function<void()>& lead) const {
        const auto task = [&](std::size_t j) { evaluate(round, j); };
        if (round.count * instrs_.size() < POOL_EXTENSIONS) {
            lead();
            for (std::size_t j = 0; j < round.count; ++j) task(j);
            return;
        }
        team.step(round.count, task, lead);
    }

    /// Fills `round` with the founders at queue positions `offset`, `offset` + 1, ...
    void prepare(Round& round, std::size_t offset) {
        round.count = std::min(queue_.size() - offset, round_founders_);
        if (round.paths.size() < round.count) {
            round.nodes.resize(round.count);
            round.paths.resize(round.count);
            round.prefix_states.resize(round.count);
        }
        for (std::size_t j = 0; j < round.count; ++j) {
            round.nodes[j] = queue_.node(offset + j);
            map_.tree().path_into(round.nodes[j], round.paths[j]);
            queue_.copy_state(offset + j, round.prefix_states, j);
        }
        const std::size_t extensions = round.count * instrs_.size();
        if (round.extensions.size() < extensions) {
            round.extensions.resize(extensions);
            round.children.resize(extensions);
        }
    }

    /// Evaluates every extension of the round's j-th founder, in instruction order up to the first failure
    /// (the search stops there, so evaluating further could only register adjoints it would not).
    void evaluate(Round& round, std::size_t j) const {
        StateVec prefix_state = StateVec::zeros(nqubits_);
        StateVec state = StateVec::zeros(nqubits_);
        round.prefix_states.load(j, prefix_state);
        const auto prepared = fingerprint_.prepare(round.paths[j]);
        const bool extended_again = round.paths[j].size() + 1 < max_size_;
        for (std::size_t i = 0; i < instrs_.size(); ++i) {
            const std::size_t k = j * instrs_.size() + i;
            Extension& out = round.extensions[k];
            try {
                StateVec* kept = extended_again ? &state : nullptr;
                fingerprint_.extend(prefix_state, prepared, instrs_[i], kept, out);
            } catch (...) {
                out.error = std::current_exception();
                return;
            }
            out.error = nullptr;
            if (extended_again) round.children.store(k, state);
        }
    }

    /// Takes the round's j-th founder from the queue and files its extensions.
    void take_and_file(Round& round, std::size_t j) {
        const NodeId node = round.nodes[j];
        EQ_CHECK(queue_.node(0) == node, "assertion failed: rounds follow the queue");
        queue_.pop();
        check_interrupt();
        std::vector<Instr>& c = round.paths[j];
        if (counters_.explored % PROGRESS_EVERY == 0) {
            print_progress(counters_, c, queue_.size(), map_.size());
        }
        const CircuitEnds prefix_ends = CircuitEnds::of(c);
        c.push_back(Instr{});
        for (std::size_t i = 0; i < instrs_.size(); ++i) {
            const std::size_t k = j * instrs_.size() + i;
            const Extension& extension = round.extensions[k];
            if (extension.error) std::rethrow_exception(extension.error);
            c.back() = instrs_[i];
            const CircuitEnds ends = prefix_ends.extended(instrs_[i]);
            NodeId founder = ROOT;
            for (const PermPair& pair : extension.pairs) {
                const auto filed = map_.file(extension.key, pair.front, pair.back, node, c, ends);
                if (filed.new_class) founder = filed.node;
                ++counters_.circs_perm;
            }
            ++counters_.circs;
            if (founder != ROOT && c.size() < max_size_) queue_.push(founder, round.children, k);
        }
        ++counters_.explored;
    }

    std::span<const Instr> instrs_;
    std::uint32_t max_size_;
    std::size_t round_founders_;
    Fingerprint fingerprint_;
    std::uint32_t nqubits_;
    RawECCs map_;
    FounderQueue queue_;
    Counters counters_;
    Round rounds_[2];  // the round being filed and the round being evaluated, by turns
};

std::size_t resolved_round(std::span<const Instr> instrs, std::size_t round_founders) {
    if (round_founders != 0) return round_founders;
    return std::max<std::size_t>(1, ROUND_EXTENSIONS / std::max<std::size_t>(1, instrs.size()));
}

}  // namespace

RawECCs search_naive(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size,
                     std::size_t round_founders) {
    return BreadthFirst(evaluator, instrs, max_size, resolved_round(instrs, round_founders),
                        PlainFingerprint(evaluator))
        .run();
}

RawECCs search(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size,
               std::size_t round_founders) {
    return BreadthFirst(evaluator, instrs, max_size, resolved_round(instrs, round_founders),
                        ReducedFingerprint(evaluator))
        .run();
}

std::vector<Instr> gate_set_instrs(std::span<const Gate16> gates, std::uint32_t nqubits) {
    std::vector<Gate16> list(gates.begin(), gates.end());
    for (Gate16 g : gates) {
        const Gate16 adjoint = gate_adjoint(g);
        if (std::find(list.begin(), list.end(), adjoint) == list.end()) list.push_back(adjoint);
    }
    if (list.size() >= 2) {
        std::stable_sort(list.begin(), list.end(), [](Gate16 a, Gate16 b) {
            const std::uint32_t wa = gate_nqargs(a), wb = gate_nqargs(b);
            return wa != wb ? wa < wb : a.id < b.id;
        });
    }
    std::vector<Instr> instrs;
    for (Gate16 g : list) {
        const std::uint32_t width = gate_nqargs(g);
        if (width == 1) {
            for (std::uint32_t q = 0; q < nqubits; ++q)
                instrs.push_back(Instr{g, static_cast<std::uint8_t>(q)});
        } else if (width == 2) {
            for (std::uint32_t q0 = 0; q0 < nqubits; ++q0) {
                for (std::uint32_t q1 = 0; q1 < nqubits; ++q1) {
                    if (q0 != q1) {
                        instrs.push_back(
                            Instr{g, static_cast<std::uint8_t>(q0), static_cast<std::uint8_t>(q1)});
                    }
                }
            }
        } else {
            EQ_FAIL("Only 1 and 2 qubit instructions are supported");
        }
    }
    std::stable_sort(instrs.begin(), instrs.end(),
                     [](Instr a, Instr b) { return a.largest_qubit() < b.largest_qubit(); });
    return instrs;
}

RawECCs generate_naive(const Evaluator& evaluator, std::span<const Gate16> gates, std::uint32_t max_size) {
    return search_naive(evaluator, gate_set_instrs(gates, evaluator.nqubits()), max_size);
}

RawECCs generate(const Evaluator& evaluator, std::span<const Gate16> gates, std::uint32_t max_size) {
    return search(evaluator, gate_set_instrs(gates, evaluator.nqubits()), max_size);
}

}  // namespace eqvora
