// Submodule _optimize: the native pieces of eqvora.optimize (rule sets, the search, log replay). Private:
// the package python/eqvora/optimizer/ is their only caller, and reads and writes the circuits around them.

#include <pybind11/functional.h>

#include "optimize/optimizer.h"
#include "optimize/transformation.h"
#include "circ/gate/gates.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "search/eccs.h"
#include "identity/identity_circ.h"

namespace eqvora::py_binding {

namespace {

// ops and qubits are parallel lists: gate k has operation ops[k] and qubit list qubits[k].
// Example: ops [3, 5] with qubits [[0], [0, 1]] gives two gates. Lists of unequal length raise
// ValueError, which the module's translator raises in Python as ValueError.
std::vector<FlatGate> flat_gates(const std::vector<U32>& ops, const std::vector<std::vector<U32>>& qubits) {
    if (ops.size() != qubits.size()) throw ValueError("one list of qubits per operation is needed");
    std::vector<FlatGate> gates(ops.size());
    for (std::size_t k = 0; k < ops.size(); ++k) {
        gates[k].op = ops[k];
        // The qubits are copied as given. Their count and range are not checked here.
        for (U32 q : qubits[k]) gates[k].qubits.push_back(q);
    }
    return gates;
}

// Each log entry (rule index, node list) becomes one RewriteStep, in order. This is the same shape
// that result_dict writes, so a run's log can be passed back to replay.
std::vector<RewriteStep> steps_from(const std::vector<std::pair<U32, std::vector<U32>>>& log) {
    std::vector<RewriteStep> steps;
    for (const auto& [rule, nodes] : log) {
        RewriteStep step{rule, {}};
        for (U32 n : nodes) step.nodes.push_back(n);
        steps.push_back(std::move(step));
    }
    return steps;
}

// The result is flattened into plain Python values. ops and qubits are parallel lists, in the same
// shape as the input of optimize and replay.
py::dict result_dict(const OptimizeResult& r) {
    py::list ops, qubits, log;
    for (const FlatGate& g : r.gates) {
        ops.append(g.op);
        qubits.append(py::cast(g.qubits));
    }
    // Each step becomes a (rule, nodes) tuple, the shape that steps_from reads back.
    for (const RewriteStep& s : r.log) log.append(py::make_tuple(s.rule, py::cast(s.nodes)));
    py::dict d;
    d["ops"] = ops;
    d["qubits"] = qubits;
    d["wire_map"] = py::cast(r.wire_map);
    d["cost_before"] = r.cost_before;
    d["cost_after"] = r.cost_after;
    d["rewrites"] = r.rewrites;
    d["interrupted"] = r.interrupted;
    d["log"] = log;
    return d;
}

}  // namespace

void bind_optimize(py::module_& m) {
    py::module_ sub = m.def_submodule("_optimize", "Native pieces of eqvora.optimize: rule sets and the search.");
    py::class_<RuleSet> rules(sub, "RuleSet",
                              "The transformations of a rule set, indexed by their first two gates.");
    forbid_construction(rules);
    def_static_method(
        rules, "from_eccs", [](const ECCs& eccs) { return RuleSet::from_eccs(eccs); },
        "from_eccs(eccs)\n--\n\nEach circuit of a class to the class's representative and back.", py::arg("eccs"));
    def_static_method(
        rules, "from_identities",
        [](const std::vector<IdentityCirc>& identities) { return RuleSet::from_identities(identities); },
        "from_identities(identities)\n--\n\nEach cut of each identity: its first part to the rest inverted.",
        py::arg("identities"));
    def_method(
        rules, "__len__", [](const RuleSet& s) { return s.rules().size(); },
        "__len__($self)\n--\n\nThe number of transformations.");
    def_method(
        rules, "gates", [](const RuleSet& s) { return s.gates(); },
        "gates($self)\n--\n\nEvery gate the transformations use.");
    def_method(
        rules, "describe",
        [](const RuleSet& s, U32 k) {
            std::span<const Transformation> all = s.rules();
            const Transformation& t = at(all, k);
            InstrVec source;
            for (const PatternGate& g : t.source) {
                // Pattern gates are rebuilt as Instr only for display. The op is narrowed to 16
                // bits, and only the first two qubit slots are used.
                source.push_back(Instr{Gate16{static_cast<std::uint16_t>(g.op)}, g.qubits[0], g.qubits[1]});
            }
            // The wire map is cut to the transformation's nqubits entries, so unused trailing
            // slots do not appear.
            return py::make_tuple(display_instrs(source), display_instrs(t.target),
                                  py::cast(std::vector<std::uint32_t>(t.wire_map.begin(),
                                                                      t.wire_map.begin() + t.nqubits)));
        },
        "describe($self, k)\n--\n\nTransformation k as (source text, target text, wire map).", py::arg("k"));
    sub.def(
        "optimize",
        [](U32 nqubits, const std::vector<U32>& ops, const std::vector<std::vector<U32>>& qubits,
           const RuleSet& rules, const std::vector<I64>& gate_cost, I64 other_cost, I64 swap_cost, double time_limit,
           U64 max_rewrites, U64 seed, bool merge, const std::vector<Gate16>& phase_gates,
           const std::function<void(std::int64_t, std::uint64_t, double)>& progress) {
            OptimizeOptions options;
            // Costs are copied in order from their I64 wrappers. Gates without an entry fall under
            // other_cost, or under options the search defines.
            for (I64 c : gate_cost) options.gate_cost.push_back(c);
            options.other_cost = other_cost;
            options.swap_cost = swap_cost;
            options.time_limit = time_limit;
            options.max_rewrites = max_rewrites;
            options.seed = seed;
            options.merge_rotations = merge;
            options.phase_gates = phase_gates;
            // When progress is None, the callback stays empty. Otherwise it captures progress by
            // reference, which stays valid because it is used only during optimize_circuit.
            if (progress) {
                options.progress = [&](const OptimizeProgress& p) { progress(p.best_cost, p.rewrites, p.seconds); };
            }
            // flat_gates runs before the search, so a length mismatch fails before any work is
            // done.
            const std::vector<FlatGate> gates = flat_gates(ops, qubits);
            const OptimizeResult result = optimize_circuit(nqubits, gates, rules, options);
            // An interrupt ends the search with its best circuit: the pending KeyboardInterrupt is consumed.
            if (result.interrupted) PyErr_Clear();
            return result_dict(result);
        },
        "optimize(nqubits, ops, qubits, rules, gate_cost, other_cost, swap_cost, time_limit, max_rewrites, seed, "
        "merge_rotations, phase_gates, progress)\n--\n\nThe search on a flat circuit; returns a dict.",
        py::arg("nqubits"), py::arg("ops"), py::arg("qubits"), py::arg("rules"), py::arg("gate_cost"),
        py::arg("other_cost"), py::arg("swap_cost"), py::arg("time_limit"), py::arg("max_rewrites"), py::arg("seed"),
        py::arg("merge_rotations"), py::arg("phase_gates"), py::arg("progress"));
    sub.def(
        "replay",
        [](U32 nqubits, const std::vector<U32>& ops, const std::vector<std::vector<U32>>& qubits,
           const RuleSet& rules, const std::vector<std::pair<U32, std::vector<U32>>>& log,
           const std::vector<Gate16>& phase_gates) {
            const std::vector<FlatGate> gates = flat_gates(ops, qubits);
            // replay shares flat_gates and result_dict with optimize, so its input and output
            // shapes match optimize's.
            return result_dict(replay_log(nqubits, gates, rules, steps_from(log), phase_gates));
        },
        "replay(nqubits, ops, qubits, rules, log, phase_gates)\n--\n\nApplies a run's log to its input.",
        py::arg("nqubits"), py::arg("ops"), py::arg("qubits"), py::arg("rules"), py::arg("log"),
        py::arg("phase_gates"));
    sub.def(
        "gate_id", [](Gate16 g) { return g.id; }, "gate_id(gate)\n--\n\nThe gate's identifier.", py::arg("gate"));
    sub.def(
        "gate_of_id",
        [](U32 id) {
            // Identifiers at or above gate_count() are rejected. With 10 gates registered, id 10
            // raises ValueError and id 9 becomes Gate16{9}.
            if (id >= gate_count()) throw ValueError("no gate has the identifier " + std::to_string(id.value));
            return Gate16{static_cast<std::uint16_t>(id.value)};
        },
        "gate_of_id(id)\n--\n\nThe registered gate with this identifier.", py::arg("id"));
    sub.attr("ROTATION_MERGING") = ROTATION_MERGING;
    sub.attr("FOREIGN_OP_BASE") = FOREIGN_OP_BASE;
    // The class is sealed here, after all of its methods are defined.
    seal_class(rules);
}

}  // namespace eqvora::py_binding
