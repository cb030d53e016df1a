#include "search/search.h"

#include <algorithm>
#include <deque>
#include <string>

#include "search/evaluator.h"
#include "util/failure.h"
#include "util/interrupt.h"
#include "util/stdout_lines.h"

namespace eqvora {

namespace {

constexpr std::uint64_t PROGRESS_EVERY = 400;

struct Counters {
    std::uint64_t explored = 0;
    std::uint64_t circs = 0;
    std::uint64_t circs_perm = 0;
};

void print_progress(const Counters& n, std::span<const Instr> c, std::size_t queued, std::size_t classes) {
    std::string line = "#" + std::to_string(n.explored) + " Exploring " + display_instrs(c) + " (" +
                       std::to_string(queued) + " queued, " + std::to_string(classes) + " ECCs, " +
                       std::to_string(n.circs) + " circs, " + std::to_string(n.circs_perm) + " circs perm)\n";
    write_stdout_line(line);
}

/// The shared breadth-first loop. `file_extension(map, c, parent, counters)` evaluates the extended
/// circuit c and files it, returning the new founder's node or ROOT.
template <class FileExtension>
RawECCs breadth_first(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size,
                      FileExtension&& file_extension) {
    RawECCs map(evaluator);
    std::deque<NodeId> queue{ROOT};
    Counters counters;
    std::vector<Instr> c;
    while (!queue.empty()) {
        const NodeId node = queue.front();
        queue.pop_front();
        map.tree().path_into(node, c);
        check_interrupt();
        if (counters.explored % PROGRESS_EVERY == 0) print_progress(counters, c, queue.size(), map.size());
        const std::size_t m = c.size();
        c.push_back(Instr{});
        for (Instr i : instrs) {
            c[m] = i;
            const NodeId founder = file_extension(map, c, node, counters);
            if (founder != ROOT && c.size() < max_size) queue.push_back(founder);
        }
        ++counters.explored;
    }
    return map;
}

}  // namespace

RawECCs search_naive(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size) {
    const Permutation id = Permutation::identity(evaluator.nqubits());
    return breadth_first(evaluator, instrs, max_size,
                         [&](RawECCs& map, std::span<const Instr> c, NodeId parent, Counters& counters) {
                             const std::uint64_t key = evaluator.plain_key(c);
                             const auto filed = map.file(key, id, id, parent, c);
                             ++counters.circs_perm;
                             ++counters.circs;
                             return filed.new_class ? filed.node : ROOT;
                         });
}

RawECCs search(const Evaluator& evaluator, std::span<const Instr> instrs, std::uint32_t max_size) {
    return breadth_first(evaluator, instrs, max_size,
                         [&](RawECCs& map, std::span<const Instr> c, NodeId parent, Counters& counters) {
                             const Evaluation evaluation = evaluator.evaluate(c);
                             const std::uint64_t key = evaluation.best.hash_value();
                             NodeId founder = ROOT;
                             for (const PermPair& pair : evaluation.pairs) {
                                 const auto filed = map.file(key, pair.front, pair.back, parent, c);
                                 if (filed.new_class) founder = filed.node;
                                 ++counters.circs_perm;
                             }
                             ++counters.circs;
                             return founder;
                         });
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
