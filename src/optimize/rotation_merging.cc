#include "optimize/rotation_merging.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "util/failure.h"

namespace eqvora {

namespace {

constexpr std::uint32_t EIGHTHS = 8;  // rotations are counted in eighths of a turn (t is one)
// A parity of more variables is given a fresh variable of its own instead: equal keys still mean equal
// parities (the fresh variable stands for one fixed parity), and wide circuits with many cx and few
// Hadamards cannot make every step cost time in proportion to their width.
constexpr std::size_t MAX_PARITY_VARS = 64;

/// A wire's value: the parity of some path variables, maybe negated.
struct Parity {
    std::vector<std::uint32_t> vars;
    bool negated = false;
};

struct VarsHash {
    std::size_t operator()(const std::vector<std::uint32_t>& vars) const {
        std::uint64_t h = 1469598103934665603ull;
        for (std::uint32_t v : vars) h = (h ^ v) * 1099511628211ull;
        return static_cast<std::size_t>(h);
    }
};

/// The eighths of a turn of each of the five phase gates, or none.
std::optional<std::uint32_t> eighths_of(OpId op) {
    const WellKnownGates& g = well_known_gates();
    if (op == g.t.id) return 1;
    if (op == g.s.id) return 2;
    if (op == g.z.id) return 4;
    if (op == g.sdg.id) return 6;
    if (op == g.tdg.id) return 7;
    return std::nullopt;
}

/// For each number of eighths, the shortest list of the given phase gates that turns by it; none when
/// they cannot.
std::array<std::optional<std::vector<Gate16>>, EIGHTHS> shortest_spellings(std::span<const Gate16> gates) {
    std::array<std::optional<std::vector<Gate16>>, EIGHTHS> best;
    best[0] = std::vector<Gate16>{};
    std::vector<std::uint32_t> frontier{0};
    while (!frontier.empty()) {
        std::vector<std::uint32_t> next;
        for (std::uint32_t from : frontier) {
            for (Gate16 g : gates) {
                const std::optional<std::uint32_t> e = eighths_of(g.id);
                if (!e) continue;
                const std::uint32_t to = (from + *e) % EIGHTHS;
                if (best[to]) continue;
                best[to] = *best[from];
                best[to]->push_back(g);
                next.push_back(to);
            }
        }
        frontier = std::move(next);
    }
    return best;
}

void add_parity(Parity& target, const Parity& control) {
    std::vector<std::uint32_t> sum;
    sum.reserve(target.vars.size() + control.vars.size());
    std::set_symmetric_difference(target.vars.begin(), target.vars.end(), control.vars.begin(),
                                  control.vars.end(), std::back_inserter(sum));
    target.vars = std::move(sum);
    target.negated = target.negated != control.negated;
}

}  // namespace

bool merge_rotations(GateDag& dag, std::span<const Gate16> phase_gates, std::vector<std::uint32_t>& touched,
                     bool only_if_fewer) {
    const auto spelling = shortest_spellings(phase_gates);
    const WellKnownGates& known = well_known_gates();
    // The parity each slot carries, as an index into `parities`.
    std::vector<Parity> parities;
    std::vector<std::uint32_t> parity_of(dag.port_count(), 0);
    const auto fresh = [&] {
        parities.push_back(Parity{{static_cast<std::uint32_t>(parities.size())}, false});
        return static_cast<std::uint32_t>(parities.size() - 1);
    };
    for (std::uint32_t q = 0; q < dag.nqubits(); ++q) parity_of[dag.port_index(dag.input_port(q))] = fresh();
    // Each parity's rotation: its gates in order, the sign of the first, and the eighths of them all.
    struct Rotation {
        std::vector<std::uint32_t> nodes;
        bool negated;
        std::uint32_t eighths;
    };
    std::vector<Rotation> rotations;
    std::unordered_map<std::vector<std::uint32_t>, std::size_t, VarsHash> rotation_of;
    for (std::uint32_t n = dag.first_in_order(); n != GateDag::NONE; n = dag.next_in_order(n)) {
        const OpId op = dag.op(n);
        std::uint32_t in[2] = {0, 0};
        for (std::uint32_t slot = 0; slot < dag.arity(n) && slot < 2; ++slot) {
            in[slot] = parity_of[dag.port_index(dag.prev(Port{n, slot}))];
        }
        const auto set = [&](std::uint32_t slot, std::uint32_t parity) { parity_of[dag.port_index(Port{n, slot})] = parity; };
        const std::optional<std::uint32_t> e = eighths_of(op);
        if (e && dag.arity(n) == 1) {
            set(0, in[0]);
            const Parity& p = parities[in[0]];
            const std::uint32_t turn = p.negated ? (EIGHTHS - *e) % EIGHTHS : *e;
            const auto [it, added] = rotation_of.try_emplace(p.vars, rotations.size());
            if (added) rotations.push_back(Rotation{{}, p.negated, 0});
            Rotation& r = rotations[it->second];
            r.nodes.push_back(n);
            r.eighths = (r.eighths + turn) % EIGHTHS;
        } else if (op == known.cx.id && dag.arity(n) == 2) {
            set(0, in[0]);
            Parity sum = parities[in[1]];
            add_parity(sum, parities[in[0]]);
            if (sum.vars.size() > MAX_PARITY_VARS) {
                set(1, fresh());
            } else {
                parities.push_back(std::move(sum));
                set(1, static_cast<std::uint32_t>(parities.size() - 1));
            }
        } else if (op == known.x.id && dag.arity(n) == 1) {
            Parity flipped = parities[in[0]];
            flipped.negated = !flipped.negated;
            parities.push_back(std::move(flipped));
            set(0, static_cast<std::uint32_t>(parities.size() - 1));
        } else if (op == known.swap.id && dag.arity(n) == 2) {
            set(0, in[1]);
            set(1, in[0]);
        } else {
            for (std::uint32_t slot = 0; slot < dag.arity(n); ++slot) set(slot, fresh());
        }
    }
    const auto spelled = [&](const Rotation& r) -> const std::vector<Gate16>& {
        const std::uint32_t turn = r.negated ? (EIGHTHS - r.eighths) % EIGHTHS : r.eighths;
        EQ_CHECK(spelling[turn].has_value(), "the phase gates cannot write a merged rotation");
        return *spelling[turn];
    };
    if (only_if_fewer) {
        std::int64_t change = 0;
        for (const Rotation& r : rotations) {
            change += static_cast<std::int64_t>(spelled(r).size()) - static_cast<std::int64_t>(r.nodes.size());
        }
        if (change >= 0) return false;
    }
    bool changed = false;
    for (const Rotation& r : rotations) {
        const std::vector<Gate16>& gates = spelled(r);
        const std::uint32_t first = r.nodes[0];
        if (r.nodes.size() == 1 && gates.size() == 1 && gates[0].id == dag.op(first)) continue;
        changed = true;
        for (std::size_t k = 1; k < r.nodes.size(); ++k) {
            touched.push_back(dag.prev(Port{r.nodes[k], 0}).node);
            touched.push_back(dag.next(Port{r.nodes[k], 0}).node);
            dag.remove_single(r.nodes[k]);
        }
        touched.push_back(dag.prev(Port{first, 0}).node);
        touched.push_back(dag.next(Port{first, 0}).node);
        if (gates.empty()) {
            dag.remove_single(first);
            continue;
        }
        dag.set_op(first, gates[0].id);
        touched.push_back(first);
        std::uint32_t last = first;
        for (std::size_t k = 1; k < gates.size(); ++k) {
            const Port after = dag.next(Port{last, 0});
            const std::uint32_t node = dag.add_gate(gates[k].id, 1, last);
            dag.link(Port{last, 0}, Port{node, 0});
            dag.link(Port{node, 0}, after);
            touched.push_back(node);
            last = node;
        }
    }
    return changed;
}

}  // namespace eqvora
