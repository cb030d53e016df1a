// Submodule _distributed: the native pieces of eqvora.distributed (search shards, the merge of
// collection parts). Private: the Ray driver and actors of python/eqvora/distributed/ are their only
// callers.

#include <pybind11/stl/filesystem.h>

#include <filesystem>

#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "search/collection_merge.h"
#include "search/evaluator.h"
#include "search/search.h"
#include "search/search_shard.h"

namespace pybind11::detail {
// This specialization must come before the first binding below that converts a SearchShard.
// Otherwise pybind11's default caster would already be instantiated for the type.
template <>
class type_caster<eqvora::SearchShard> : public initialized_caster<eqvora::SearchShard> {};
}  // namespace pybind11::detail

namespace eqvora::py_binding {

void bind_distributed(py::module_& m) {
    // Everything in this function is registered on the `_distributed` submodule, not on `m`.
    py::module_ sub = m.def_submodule(
        "_distributed", "Native pieces of eqvora.distributed: search shards and the merge of collection parts.");
    py::class_<SearchShard> shard(
        sub, "SearchShard",
        "SearchShard(evaluator, gates, max_size, naive, index, count)\n--\n\nShard `index` of `count` of the "
        "breadth-first search of `RawECCs.generate` (or `generate_naive`): it owns the classes whose key falls "
        "in its part of the key space and their founders.");
    // The Python list of gates becomes the shard's instructions through `gate_set_instrs`, using
    // the evaluator's qubit count. A shard therefore extends by instructions on exactly that many
    // qubits. `index` and `count` are passed through unchecked here.
    shard.def(py::init([](const Evaluator& evaluator, const std::vector<Gate16>& gates, U32 max_size, bool naive,
                          U32 index, U32 count) {
                  return SearchShard(evaluator, gate_set_instrs(gates, evaluator.nqubits()), max_size, naive,
                                     index, count);
              }),
              py::arg("evaluator"), py::arg("gates"), py::arg("max_size"), py::arg("naive"), py::arg("index"),
              py::arg("count"), "__init__(self, /, evaluator, gates, max_size, naive, index, count)\n--\n\n");
    def_method(
        shard, "extend",
        [](const SearchShard& s) {
            // Each batch is wrapped as `py::bytes`. Returned as a plain std::string, pybind11
            // would decode it as UTF-8 text, and binary records could fail to decode.
            py::list batches;
            for (const std::string& batch : s.extend()) batches.append(py::bytes(batch));
            return batches;
        },
        "extend($self)\n--\n\nEvaluates the extensions of this level's founders: one batch of records per shard.");
    def_method(
        shard, "file",
        [](SearchShard& s, const std::vector<py::bytes>& batches) {
            // The views point into the buffers of the `py::bytes` objects in `batches`. That
            // vector outlives the call to `s.file`, so no batch is copied.
            std::vector<std::string_view> views;
            for (const py::bytes& batch : batches) views.push_back(std::string_view(batch));
            // Unlike `extend`, filing needs a mutable shard: it takes `SearchShard&`.
            return s.file(views);
        },
        "file($self, batches)\n--\n\nFiles this level's batches addressed to this shard, one from each shard; "
        "returns the number of filings.",
        py::arg("batches"));
    def_method(
        shard, "founders", [](const SearchShard& s) { return s.founder_count(); },
        "founders($self)\n--\n\nThe number of founders this shard extends in the next level.");
    def_method(
        shard, "instructions", [](const SearchShard& s) { return s.instruction_count(); },
        "instructions($self)\n--\n\nThe number of instructions each founder is extended by.");
    def_method(
        shard, "classes", [](const SearchShard& s) { return s.map().size(); },
        "classes($self)\n--\n\nThe number of classes this shard owns.");
    def_method(
        shard, "dump_runs",
        [](const SearchShard& s, const std::vector<std::filesystem::path>& paths) {
            // Paths, or strings accepted by pybind11's filesystem caster, are converted to native
            // path strings before they reach `dump_runs`.
            std::vector<std::string> names;
            for (const auto& path : paths) names.push_back(path.string());
            s.dump_runs(names);
        },
        "dump_runs($self, filepaths)\n--\n\nWrites this shard's classes, simplified, as one sorted collection file "
        "per path, each holding an equal share of them: merged, they are the shard's part of the collection.",
        py::arg("filepaths"));
    // This is a function of the submodule, not a shard method. It needs only the part files that
    // `dump_runs` wrote.
    sub.def(
        "merge_collection_files",
        [](const std::vector<std::filesystem::path>& parts, const std::filesystem::path& path) {
            std::vector<std::string> names;
            for (const auto& part : parts) names.push_back(part.string());
            merge_collection_files(names, path.string());
        },
        "merge_collection_files(parts, filepath)\n--\n\nWrites the classes of the sorted collection files "
        "`parts` as one sorted collection file.",
        py::arg("parts"), py::arg("filepath"));
    // Runs after every shard method and the submodule function are registered.
    seal_class(shard);
}

}  // namespace eqvora::py_binding
