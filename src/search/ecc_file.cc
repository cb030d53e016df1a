#include "search/ecc_file.h"

#include <cstdint>

#include "identity/instr_ops.h"
#include "search/circ_codec.h"
#include "util/compact.h"

namespace eqvora {

namespace {

// The fewest bytes a stored class (its circuit count) and a stored circuit (instruction count and
// permutation) take: counts read from a file never reserve more than the rest of it could hold.
constexpr std::size_t MIN_STORED_CLASS_BYTES = 1;
constexpr std::size_t MIN_STORED_CIRC_BYTES = 2;

// Every circuit of a collection acts on the collection's qubits: its permutation is one of exactly those
// qubits, and its instructions use no other.
bool acts_on(const Circ& circ, std::uint32_t nqubits) {
    const Permutation perm = circ.perm();
    if (perm.len() != nqubits) return false;
    for (std::uint32_t q = 0; q < nqubits; ++q) {
        if (perm[q] >= nqubits) return false;
    }
    return max_used_qubit(circ.instrs()) < static_cast<int>(nqubits);
}

}  // namespace

void write_ecc(CompactWriter& writer, const ECC& ecc) {
    writer.length(ecc.circuits.size());
    for (const Circ& circ : ecc.circuits) write_circ(writer, circ);
}

ECC read_ecc(CompactReader& reader) {
    const std::uint32_t count = reader.length();
    // Every class holds the circuit it was founded by.
    if (count == 0) throw CompactError(compact_text::BAD_ENCODING);
    ECC ecc;
    reader.charge(sizeof(ECC));
    ecc.circuits.reserve(reader.reserve_hint(count, MIN_STORED_CIRC_BYTES, sizeof(Circ)));
    for (std::uint32_t k = 0; k < count; ++k) ecc.circuits.push_back(read_circ(reader));
    return ecc;
}

void dump_postcard(const ECCs& eccs, const std::string& path) {
    StoredGates gates;
    for (const ECC& ecc : eccs.eccs) {
        for (const Circ& circ : ecc.circuits) gates.add(circ);
    }
    gates.require_texts_read_back(COMPACT_WRITE_FAILURE);
    write_compact_file(path, [&](CompactWriter& writer) {
        writer.length(eccs.eccs.size());
        for (const ECC& ecc : eccs.eccs) write_ecc(writer, ecc);
        writer.u32(eccs.nqubits);
    });
}

ECCs eccs_from_postcard(const std::string& path) {
    return read_compact_file(path, [](CompactReader& reader) {
        const std::uint32_t count = reader.length();
        ECCs eccs;
        eccs.eccs.reserve(reader.reserve_hint(count, MIN_STORED_CLASS_BYTES, sizeof(ECC)));
        for (std::uint32_t k = 0; k < count; ++k) eccs.eccs.push_back(read_ecc(reader));
        // Written as a 32-bit count, read as a machine word that must still fit 32 bits.
        eccs.nqubits = reader.u64_as_u32();
        if (eccs.nqubits > Permutation::MAX_LEN) throw CompactError(compact_text::BAD_ENCODING);
        for (const ECC& ecc : eccs.eccs) {
            for (const Circ& circ : ecc.circuits) {
                if (!acts_on(circ, eccs.nqubits)) throw CompactError(compact_text::BAD_ENCODING);
            }
        }
        return eccs;
    });
}

}  // namespace eqvora
