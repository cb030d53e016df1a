#include "search/quartz.h"

#include <algorithm>
#include <cstdint>
#include <string>
#include <vector>

#include "circ/gate/gates.h"
#include "search/circ_codec.h"
#include "util/failure.h"
#include "util/json_writer.h"
#include "util/str_cat.h"

namespace eqvora {

namespace {

/// One written form of a class: all its circuits in the frame of one trailing permutation.
struct Variant {
    std::string key;
    std::size_t class_index;
    Permutation frame_inverse;
};

// Permutations read from a file are kept as stored; only those of at most eight entries can be
// composed and spelled out as swaps.
Permutation swappable_perm(const Circ& circ) {
    const Permutation perm = circ.perm();
    EQ_CHECK(perm.len() <= Permutation::MAX_LEN, "Permutation length must be less than or equal to 8");
    return perm;
}

std::vector<Variant> collect_variants(const ECCs& eccs) {
    std::vector<Variant> variants;
    for (std::size_t i = 0; i < eccs.eccs.size(); ++i) {
        const std::vector<Circ>& circuits = eccs.eccs[i].circuits;
        if (circuits.size() < 2) continue;
        std::vector<bool> covered(circuits.size(), false);
        std::size_t j = 0;
        for (std::size_t n = 0; n < circuits.size(); ++n) {
            if (covered[n]) continue;
            const Permutation frame_inverse = swappable_perm(circuits[n]).inverse();
            for (std::size_t m = 0; m < circuits.size(); ++m) {
                if (frame_inverse.compose(swappable_perm(circuits[m])).is_identity()) covered[m] = true;
            }
            variants.push_back({std::to_string(i) + "_" + std::to_string(j++), i, frame_inverse});
        }
    }
    std::ranges::sort(variants, {}, &Variant::key);
    return variants;
}

std::vector<InstrVec> variant_circuits(const ECC& ecc, Permutation frame_inverse) {
    std::vector<InstrVec> out;
    out.reserve(ecc.circuits.size());
    for (const Circ& circ : ecc.circuits) {
        const InstrVec instrs(circ.instrs());
        out.push_back(Circ::unchecked(instrs, frame_inverse.compose(circ.perm())).instrs_with_swaps());
    }
    return out;
}

// One more than the largest qubit any of the circuits uses; 1 when none uses a qubit.
std::uint32_t qubit_width(const std::vector<InstrVec>& circuits) {
    std::uint32_t width = 1;
    for (const InstrVec& instrs : circuits) {
        for (const Instr instr : instrs) {
            for (const std::uint8_t q : {instr.q0, instr.q1}) {
                if (q != NO_QUBIT) width = std::max<std::uint32_t>(width, q + 1u);
            }
        }
    }
    return width;
}

void write_qubit_names(JsonWriter& json, Instr instr) {
    json.begin_array();
    for (const std::uint8_t q : {instr.q0, instr.q1}) {
        if (q != NO_QUBIT) json.string(str_cat("Q", std::to_string(q)));
    }
    json.end_array();
}

void write_circuit(JsonWriter& json, std::uint32_t nqubits, const InstrVec& instrs) {
    json.begin_array();
    json.begin_array();
    json.uint64(nqubits);
    json.uint64(instrs.size());
    json.end_array();
    json.begin_array();
    for (const Instr instr : instrs) {
        json.begin_array();
        json.string(gate_display(instr.gate));
        write_qubit_names(json, instr);
        write_qubit_names(json, instr);
        json.end_array();
    }
    json.end_array();
    json.end_array();
}

void write_variant(JsonWriter& json, const ECC& ecc, Permutation frame_inverse) {
    const std::vector<InstrVec> circuits = variant_circuits(ecc, frame_inverse);
    // Quartz takes one qubit count per class and sizes every circuit of the class by it, so all
    // circuits of a variant carry the widest one: a circuit of a narrower count next to a wider one
    // would make the reader index past the qubits it allocated.
    const std::uint32_t nqubits = qubit_width(circuits);
    json.begin_array();
    for (const InstrVec& instrs : circuits) write_circuit(json, nqubits, instrs);
    json.end_array();
}

// The fixed first element of the document, [[0],[0]].
void write_header(JsonWriter& json) {
    json.begin_array();
    for (int part = 0; part < 2; ++part) {
        json.begin_array();
        json.uint64(0);
        json.end_array();
    }
    json.end_array();
}

}  // namespace

void dump_quartz(const ECCs& eccs, const std::string& path) {
    const std::vector<Variant> variants = collect_variants(eccs);
    StoredGates gates;
    for (const Variant& variant : variants) {
        for (const Circ& circ : eccs.eccs[variant.class_index].circuits) gates.add(circ);
    }
    gates.require_texts_read_back(JSON_WRITE_FAILURE);
    JsonWriter json(path);
    json.begin_array();
    write_header(json);
    json.begin_object();
    for (const Variant& variant : variants) {
        json.key(variant.key);
        write_variant(json, eccs.eccs[variant.class_index], variant.frame_inverse);
    }
    json.end_object();
    json.end_array();
    json.finish();
}

}  // namespace eqvora
