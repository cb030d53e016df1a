#include "optimize/rotation_merging.h"

#include <algorithm>
#include <array>
#include <optional>
#include <unordered_map>

#include "util/failure.h"

namespace eqvora {

namespace {

constexpr std::uint32_t EIGHTHS = 8;  // rotations are counted in eighths of a turn (t is one)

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

std::vector<FlatGate> merge_rotations(std::uint32_t nqubits, std::span<const FlatGate> gates,
                                      std::span<const Gate16> phase_gates) {
    const auto spelling = shortest_spellings(phase_gates);
    const WellKnownGates& known = well_known_gates();
    std::vector<Parity> wire(nqubits);
    std::uint32_t fresh = 0;
    for (Parity& p : wire) p.vars = {fresh++};
    // Each parity's rotation: where it stands in `kept`, its sign there, and its eighths so far.
    struct Rotation {
        std::size_t place;
        std::uint32_t qubit;
        bool negated;
        std::uint32_t eighths;
    };
    std::vector<Rotation> rotations;
    std::unordered_map<std::vector<std::uint32_t>, std::size_t, VarsHash> rotation_of;
    std::vector<std::optional<FlatGate>> kept;  // a rotation's place is empty until the end
    for (const FlatGate& g : gates) {
        const std::optional<std::uint32_t> e = eighths_of(g.op);
        if (e && g.qubits.size() == 1) {
            const Parity& p = at(wire, g.qubits[0]);
            const std::uint32_t turn = p.negated ? (EIGHTHS - *e) % EIGHTHS : *e;
            const auto [it, added] = rotation_of.try_emplace(p.vars, rotations.size());
            if (added) {
                rotations.push_back(Rotation{kept.size(), g.qubits[0], p.negated, 0});
                kept.emplace_back();
            }
            Rotation& r = rotations[it->second];
            r.eighths = (r.eighths + turn) % EIGHTHS;
            continue;
        }
        kept.push_back(g);
        if (g.op == known.cx.id && g.qubits.size() == 2) {
            add_parity(at(wire, g.qubits[1]), at(wire, g.qubits[0]));
        } else if (g.op == known.x.id && g.qubits.size() == 1) {
            at(wire, g.qubits[0]).negated = !at(wire, g.qubits[0]).negated;
        } else if (g.op == known.swap.id && g.qubits.size() == 2) {
            std::swap(at(wire, g.qubits[0]), at(wire, g.qubits[1]));
        } else {
            for (std::uint32_t q : g.qubits) at(wire, q) = Parity{{fresh++}, false};
        }
    }
    std::vector<FlatGate> out;
    out.reserve(kept.size());
    std::size_t next_rotation = 0;
    for (std::optional<FlatGate>& g : kept) {
        if (g) {
            out.push_back(std::move(*g));
            continue;
        }
        const Rotation& r = rotations[next_rotation++];
        const std::uint32_t turn = r.negated ? (EIGHTHS - r.eighths) % EIGHTHS : r.eighths;
        EQ_CHECK(spelling[turn].has_value(), "the phase gates cannot write a merged rotation");
        for (Gate16 p : *spelling[turn]) out.push_back(FlatGate{p.id, {r.qubit}});
    }
    return out;
}

}  // namespace eqvora
