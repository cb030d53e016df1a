// Python class RawECCs: the searches and the raw class map.

#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "search/eccs.h"
#include "search/equivalence_export.h"
#include "search/evaluator.h"
#include "search/raw_eccs.h"
#include "search/search.h"

namespace eqvora::py_binding {

namespace {

/// A search entry point taking instructions or gates: Python's stdout is flushed first so that the progress
/// lines the search prints come after everything printed before the call. One lambda type per search.
template <class Item, class Search>
auto printing_search(Search) {
    // The returned lambda captures nothing and builds its Search object at each call. Because
    // Search is a distinct closure type for each binding, every search gets its own lambda type.
    // The vector converted from Python is passed on as a span, and max_size is unwrapped to its
    // plain value.
    return [](const Evaluator& evaluator, const std::vector<Item>& items, U32 max_size) {
        flush_python_stdout();
        // `Search{}` needs a default-constructible type, which is why each caller passes a
        // captureless lambda rather than a function pointer.
        return Search{}(evaluator, std::span<const Item>(items), max_size.value);
    };
}

/// `generate` or `generate_naive` reporting their progress to a Python callable instead of printing the
/// progress lines: `report(explored, queued, classes, circs, circs_perm)` on the calling thread, every 400
/// taken circuits. An exception raised by `report` stops the search and propagates.
RawECCs generate_with_progress(const Evaluator& evaluator, const std::vector<Gate16>& gates, U32 max_size,
                               bool naive, const py::function& report) {
    // The observer holds `report` by reference. That is valid because the observer is used only
    // inside this call, while the caller's `report` argument is still alive.
    const SearchObserver observer = [&report](const SearchProgress& p) {
        report(p.explored, p.queued, p.classes, p.circs, p.circs_perm);
    };
    // The same observer drives either search. `naive` only chooses which generator runs, so both
    // report the same five counters.
    return naive ? generate_naive(evaluator, gates, max_size.value, observer)
                 : generate(evaluator, gates, max_size.value, observer);
}

}  // namespace

void bind_raw_eccs(py::module_& m) {
    py::class_<RawECCs> cls(
        m, "RawECCs",
        "RawECCs(evaluator)\n--\n\nMutable ECC map keyed by evaluator hash.\n\nThis is the direct "
        "output of the search algorithm before final simplification.");
    // A new map starts with only the empty circuit's class, keyed by its hash under `evaluator`.
    cls.def(py::init([](const Evaluator& evaluator) { return RawECCs(evaluator); }), py::arg("evaluator"),
            "__init__(self, /, evaluator)\n--\n\nInitializes the raw map with the empty circuit class.");
    // Each generic lambda names the search function at its call site, so overload and template
    // resolution happen there, with the arguments printing_search forwards.
    def_static_method(cls, "search_naive",
                      printing_search<Instr>([](const auto&... args) { return search_naive(args...); }),
                      "search_naive(evaluator, instrs, max_size)\n--\n\nExhaustive baseline search without "
                      "permutation-based "
                      "multiplicity reduction.",
                      py::arg("evaluator"), py::arg("instrs"), py::arg("max_size"));
    def_static_method(cls, "generate_naive",
                      printing_search<Gate16>([](const auto&... args) { return generate_naive(args...); }),
                      "generate_naive(evaluator, gates, max_size)\n--\n\nGenerates ECCs from a gate set "
                      "using the naive search.",
                      py::arg("evaluator"), py::arg("gates"), py::arg("max_size"));
    def_static_method(cls, "search",
                      printing_search<Instr>([](const auto&... args) { return search(args...); }),
                      "search(evaluator, instrs, max_size)\n--\n\nOptimized search using "
                      "permutation-equivalent placements per "
                      "circuit.",
                      py::arg("evaluator"), py::arg("instrs"), py::arg("max_size"));
    def_static_method(cls, "generate",
                      printing_search<Gate16>([](const auto&... args) { return generate(args...); }),
                      "generate(evaluator, gates, max_size)\n--\n\nGenerates ECCs from a gate set using the "
                      "optimized search.\n\n"
                      "Adjoint gates are added automatically if missing.",
                      py::arg("evaluator"), py::arg("gates"), py::arg("max_size"));
    // Does not flush Python's stdout: progress goes to `report` instead of being printed, so there
    // is nothing to order against Python's own output.
    def_static_method(cls, "_generate_with_progress",
                      [](const Evaluator& evaluator, const std::vector<Gate16>& gates, U32 max_size, bool naive,
                         const py::function& report) {
                          return generate_with_progress(evaluator, gates, max_size, naive, report);
                      },
                      "_generate_with_progress(evaluator, gates, max_size, naive, report)\n--\n\n`generate` "
                      "(or `generate_naive`) calling `report(explored, queued, classes, circs, circs_perm)` "
                      "every 400 explored circuits instead of printing the progress lines.",
                      py::arg("evaluator"), py::arg("gates"), py::arg("max_size"), py::arg("naive"),
                      py::arg("report"));
    // The raw map is taken as const and simplify returns a new collection, so `self` stays usable
    // after the call.
    def_method(
        cls, "simplify", [](const RawECCs& raw) { return simplify(raw); },
        "simplify($self)\n--\n\nConverts raw buckets into sorted, normalized ECCs.");
    def_method(
        cls, "find_equivalents",
        [](const RawECCs& raw, const Evaluator& evaluator, const std::vector<Instr>& instrs) {
            return find_equivalents(raw, evaluator, instrs);
        },
        "find_equivalents($self, evaluator, instrs)\n--\n\nPython wrapper returning equivalent circuits for "
        "a "
        "candidate program.",
        py::arg("evaluator"), py::arg("instrs"));
    def_method(
        cls, "compute_next_key",
        [](const RawECCs& raw, const Evaluator& evaluator, U64 current_key, Instr instr) {
            // The current key is assumed to be a hash this map knows. Appending `instr` moves to
            // the next class's hash, or gives None when no stored class has that state.
            return raw.compute_next_key(evaluator, current_key, instr);
        },
        "compute_next_key($self, evaluator, current_key, instr)\n--\n\nComputes the next reachable ECC hash "
        "after "
        "appending one instruction.\n\nReturns `None` when the resulting state was not discovered in this "
        "map.",
        py::arg("evaluator"), py::arg("current_key"), py::arg("instr"));
    // `self` is const here, so the re-evaluated map is returned as a new object and the original
    // keeps its keys.
    def_method(
        cls, "switch_evaluator",
        [](const RawECCs& raw, const Evaluator& evaluator) { return raw.switch_evaluator(evaluator); },
        "switch_evaluator($self, new_evaluator)\n--\n\nRe-evaluates all stored circuits under a new "
        "evaluator.\n\n"
        "Useful for cross-checking evaluator-independence of discovered classes.",
        py::arg("new_evaluator"));
    def_method(
        cls, "check_identity_subset",
        [](const RawECCs& raw, const RawECCs& ecc1, const Evaluator& evaluator) {
            // Whatever check_identity_subset produces is discarded: Python receives None from this
            // method.
            check_identity_subset(raw, ecc1, evaluator);
        },
        "check_identity_subset($self, ecc1, evaluator)\n--\n\nChecks that every identity in `self` is "
        "representable "
        "in `ecc1`.",
        py::arg("ecc1"), py::arg("evaluator"));
    cls.def("__repr__", [](const RawECCs& raw) {
        // Shows only the qubit count and the number of stored classes, not their contents.
        return debug_form("RawECCs", {{"nqubits", raw.nqubits()}, {"classes", raw.size()}});
    });
    export_class(m, "RawECCs");
}

}  // namespace eqvora::py_binding
