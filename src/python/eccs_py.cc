// Python classes ECC and ECCs: simplified collections.

#include <pybind11/stl/filesystem.h>

#include <cstddef>
#include <cstdint>
#include <filesystem>
#include <utility>
#include <vector>

#include "identity/identity_circ.h"
#include "python/binding_tools.h"
#include "python/class_bindings.h"
#include "search/certification.h"
#include "search/ecc_file.h"
#include "search/eccs.h"
#include "search/quartz.h"
#include "util/failure.h"

namespace eqvora::py_binding {

namespace {
std::vector<std::vector<Instr>> as_lists(const std::vector<InstrVec>& lists) {
    std::vector<std::vector<Instr>> out;
    for (const InstrVec& list : lists) out.emplace_back(list.begin(), list.end());
    return out;
}

/// `eccs[index]` as for a Python list: a negative index counts from the end, and one out of range is an
/// IndexError (which also ends the iteration of code that indexes until it meets one).
const ECC& class_at(const ECCs& eccs, std::int64_t index) {
    const auto len = static_cast<std::int64_t>(eccs.eccs.size());
    if (index < -len || index >= len) throw py::index_error("ECCs index out of range");
    return at(eccs.eccs, static_cast<std::size_t>(index < 0 ? index + len : index));
}

/// `eccs[start:stop:step]`: a list of copies of the classes, as a list's slice is.
std::vector<ECC> classes_in(const ECCs& eccs, const py::slice& slice) {
    py::ssize_t start = 0, stop = 0, step = 0, count = 0;
    if (!slice.compute(static_cast<py::ssize_t>(eccs.eccs.size()), &start, &stop, &step, &count)) {
        throw py::error_already_set();
    }
    std::vector<ECC> out;
    out.reserve(static_cast<std::size_t>(count));
    for (py::ssize_t k = 0; k < count; ++k) out.push_back(at(eccs.eccs, static_cast<std::size_t>(start + k * step)));
    return out;
}
}  // namespace

void bind_ecc(py::module_& m) {
    py::class_<ECC> cls(m, "ECC", "One equivalence class of circuits.");
    forbid_construction(cls);
    def_method(
        cls, "circuits", [](const ECC& ecc) { return as_lists(ecc.circuits_with_swaps()); },
        "circuits($self)\n--\n\nReturns all circuits in this class with swap instructions materialized.");
    def_method(
        cls, "_stored_circuits", [](const ECC& ecc) { return ecc.circuits; },
        "_stored_circuits($self)\n--\n\nReturns the circuits as stored, each with its own trailing permutation.");
    cls.def("__str__", &ECC::display);
    cls.def("__repr__",
            [](const ECC& ecc) { return debug_form("ECC", {{"circuits", ecc.circuits.size()}}); });
    cls.def("__eq__", [](const ECC& a, const ECC& b) { return a == b; }, py::is_operator());
    cls.def("__ne__", [](const ECC& a, const ECC& b) { return a != b; }, py::is_operator());
    export_class(m, "ECC");
}

void bind_eccs(py::module_& m) {
    py::class_<ECCs> cls(m, "ECCs", "Collection of equivalence classes for a fixed number of qubits.");
    forbid_construction(cls);
    def_method(
        cls, "check", [](const ECCs& eccs) { return eccs.check(); },
        "check($self)\n--\n\nReturns classes that fail randomized equivalence checks.");
    // The package wraps the plain tuple as eqvora.Certification (ECCs.certify).
    def_method(
        cls, "_certify", [](const ECCs& eccs) { return certification_tuple(certify_classes(eccs)); },
        "_certify($self)\n--\n\nCertifies every class exactly: the lists (certified, refuted, not_certifiable).");
    def_method(
        cls, "to_list", [](const ECCs& eccs) { return eccs.eccs; },
        "to_list($self)\n--\n\nReturns all classes as a Python list.");
    def_method(
        cls, "filter_single", [](const ECCs& eccs) { return eccs.filter_single(); },
        "filter_single($self)\n--\n\nRemoves classes with only one circuit.");
    def_method(
        cls, "to_identity_circuits", [](const ECCs& eccs) { return eccs.to_identity_circuits(); },
        "to_identity_circuits($self)\n--\n\nConverts classes into canonical identities plus witness circuit pairs.");
    def_method(
        cls, "dump_postcard", [](const ECCs& eccs, const std::filesystem::path& path) { dump_postcard(eccs, path.string()); },
        "dump_postcard($self, filepath)\n--\n\nSaves ECCs as postcard.", py::arg("filepath"));
    def_static_method(
        cls, "from_postcard", [](const std::filesystem::path& path) { return eccs_from_postcard(path.string()); },
        "from_postcard(filepath)\n--\n\nLoads ECCs from a postcard file.", py::arg("filepath"));
    def_method(
        cls, "dump_quartz", [](const ECCs& eccs, const std::filesystem::path& path) { dump_quartz(eccs, path.string()); },
        "dump_quartz($self, filepath)\n--\n\nExports ECCs to Quartz JSON format.", py::arg("filepath"));
    // For summaries of large collections, without making a Python object per class.
    def_method(
        cls, "_circuit_counts",
        [](const ECCs& eccs) {
            std::size_t with_two_or_more = 0, circuits = 0;
            for (const ECC& ecc : eccs.eccs) {
                with_two_or_more += ecc.circuits.size() >= 2 ? 1 : 0;
                circuits += ecc.circuits.size();
            }
            return std::pair(with_two_or_more, circuits);
        },
        "_circuit_counts($self)\n--\n\nThe number of classes of two or more circuits and the number of "
        "circuits.");
    // Unchecked: eqvora.interop checks every class with random states before it builds a collection.
    def_static_method(
        cls, "_from_classes",
        [](std::vector<std::vector<Circ>> classes, U32 nqubits) {
            return eccs_from_classes(std::move(classes), nqubits);
        },
        "_from_classes(classes, nqubits)\n--\n\nBuilds a collection from lists of circuits on `nqubits` qubits, "
        "normalized and sorted as `simplify` does, without checking that each list is one class.",
        py::arg("classes"), py::arg("nqubits"));
    cls.def("__len__", [](const ECCs& eccs) { return eccs.eccs.size(); });
    cls.def("__getitem__", [](const ECCs& eccs, I64 index) { return class_at(eccs, index.value); });
    cls.def("__getitem__", &classes_in);
    // Lazy, so that iterating over a large collection does not first copy every class; each class handed
    // out is a copy, and the collection (which no method changes) is kept alive by the iterator.
    cls.def(
        "__iter__",
        [](const ECCs& eccs) {
            return py::make_iterator<py::return_value_policy::copy>(eccs.eccs.begin(), eccs.eccs.end());
        },
        py::keep_alive<0, 1>());
    cls.def("__str__", &ECCs::display);
    cls.def("__repr__", [](const ECCs& eccs) {
        return debug_form("ECCs", {{"nqubits", eccs.nqubits}, {"classes", eccs.eccs.size()}});
    });
    cls.def("__eq__", [](const ECCs& a, const ECCs& b) { return a == b; }, py::is_operator());
    cls.def("__ne__", [](const ECCs& a, const ECCs& b) { return a != b; }, py::is_operator());
    export_class(m, "ECCs");
}

}  // namespace eqvora::py_binding
