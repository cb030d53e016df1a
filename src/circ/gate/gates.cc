/*
 * Keeps one shared table of gates, each a name, parameter texts and a square complex matrix, and
 * hands out its positions as Gate16 identifiers. The table starts with 23 built-in entries in a
 * fixed order, so their identifiers never change. Every change goes through register_gate, which
 * reuses the identifier of any entry whose matrix fingerprint matches. Lookups take a shared lock
 * and registration takes the exclusive one. gate_adjoint builds and registers the conjugate
 * transpose once, then stores the result on the original entry.
 */
#include "circ/gate/gates.h"

#include <mutex>
#include <shared_mutex>

#include "util/failure.h"
#include "util/printable.h"
#include "util/quantize.h"
#include "util/siphash.h"

namespace eqvora {

namespace {

using C = std::complex<double>;

constexpr double R = 0.7071067811865476;
constexpr double A8 = 0.9238795325112867;
constexpr double B8 = 0.3826834323650898;

// Row-major order: a and b are the first row, c and d the second.
Matrix one_qubit(C a, C b, C c, C d) { return Matrix{2, 2, {a, b, c, d}}; }
Matrix phase(C p) { return one_qubit(1, 0, 0, p); }
// Each position is row * 4 + column. For cx, {0, 5, 11, 14} sets (0,0), (1,1), (2,3) and (3,2).
Matrix two_qubit_entries(std::initializer_list<std::pair<int, C>> entries) {
    Matrix m{4, 4, std::vector<C>(16)};
    for (auto [pos, value] : entries) m.data[pos] = value;
    return m;
}
Matrix diag4(C last) { return two_qubit_entries({{0, 1}, {5, 1}, {10, 1}, {15, last}}); }

// The shape is hashed first, so equal entries in different shapes still differ. Each part is
// hashed as the 64-bit integer quantize returns, not as the raw double, so matching is on
// quantized values.
std::uint64_t matrix_fingerprint(const Matrix& m) {
    SipHasher13 h;
    h.write_u32(m.rows);
    h.write_u32(m.cols);
    for (std::uint32_t c = 0; c < m.cols; ++c) {
        for (std::uint32_t r = 0; r < m.rows; ++r) {
            h.write_i64(quantize(m(r, c).real()));
            h.write_i64(quantize(m(r, c).imag()));
        }
    }
    return h.finish();
}

// The push order fixes the identifiers: i is 0, h is 1, tdg1/2 is 16 and rz(pi/3) is 17. The six
// rz entries differ only in their parameter text, which keeps their display forms apart.
std::vector<GateDef> builtin_gates() {
    const C i(0, 1);
    auto def = [](const char* name, Matrix m, std::vector<std::string> params = {}) {
        return GateDef{name, std::move(params), std::move(m), std::nullopt};
    };
    std::vector<GateDef> g;
    g.push_back(def("i", one_qubit(1, 0, 0, 1)));
    g.push_back(def("h", one_qubit(R, R, R, -R)));
    g.push_back(def("x", one_qubit(0, 1, 1, 0)));
    g.push_back(def("z", one_qubit(1, 0, 0, -1)));
    g.push_back(def("y", one_qubit(0, -i, i, 0)));
    g.push_back(def("s", phase(i)));
    g.push_back(def("sdg", phase(-i)));
    g.push_back(def("t", phase(C(R, R))));
    g.push_back(def("tdg", phase(C(R, -R))));
    g.push_back(def("cx", two_qubit_entries({{0, 1}, {5, 1}, {11, 1}, {14, 1}})));
    g.push_back(def("cz", diag4(-1)));
    g.push_back(def("cy", two_qubit_entries({{0, 1}, {5, 1}, {11, -i}, {14, i}})));
    g.push_back(def("cs", diag4(i)));
    g.push_back(def("csdg", diag4(-i)));
    g.push_back(def("swap", two_qubit_entries({{0, 1}, {6, 1}, {9, 1}, {15, 1}})));
    g.push_back(def("t1/2", phase(C(A8, B8))));
    g.push_back(def("tdg1/2", phase(C(A8, -B8))));
    g.push_back(def("rz", phase(C(0.5000000000000001, 0.8660254037844386)), {"pi/3"}));
    g.push_back(def("rz", phase(C(0.5000000000000001, -0.8660254037844386)), {"-pi/3"}));
    g.push_back(def("rz", phase(C(0.8090169943749475, 0.5877852522924731)), {"pi/5"}));
    g.push_back(def("rz", phase(C(0.8090169943749475, -0.5877852522924731)), {"-pi/5"}));
    g.push_back(def("rz", phase(C(0.9807852804032304, 0.19509032201612825)), {"pi/16"}));
    g.push_back(def("rz", phase(C(0.9807852804032304, -0.19509032201612825)), {"-pi/16"}));
    return g;
}

// With no parameters this is just the name. Otherwise the parameters are joined with ", " inside
// parentheses, as in "rz(pi/3)".
std::string display_of(const GateDef& def) {
    if (def.params.empty()) return def.name;
    std::string s = def.name + "(";
    for (std::size_t k = 0; k < def.params.size(); ++k) {
        if (k) s += ", ";
        s += def.params[k];
    }
    return s + ")";
}

/// Entries with their cached matrix fingerprints, guarded by one reader/writer lock.
struct Registry {
    std::shared_mutex mutex;
    // Indexed by Gate16::id. Entries are only ever appended, so an identifier stays valid for the
    // whole process.
    std::vector<GateDef> entries;
    // Parallel to entries: fingerprints[k] belongs to entries[k], and both are pushed under the
    // same exclusive lock.
    std::vector<std::uint64_t> fingerprints;

    // This runs outside any lock. Because registry() holds a function-local static, the language
    // runs this constructor once, even when several threads arrive first at the same time.
    Registry() : entries(builtin_gates()) {
        EQ_CHECK(entries.size() == BUILTIN_GATE_COUNT, "assertion failed: entries.len() == BUILTIN_GATE_COUNT");
        for (const auto& e : entries) fingerprints.push_back(matrix_fingerprint(e.matrix));
    }
    // Goes through at(), so an identifier past the end is an InternalFailure rather than a read
    // out of range, as the tests check with id 60000.
    const GateDef& entry(Gate16 g) const { return at(entries, g.id); }
    GateDef& entry(Gate16 g) { return at(entries, g.id); }
};

Registry& registry() {
    static Registry REGISTRY;
    return REGISTRY;
}

// Zero is excluded, so a 0x0 matrix is refused.
bool is_power_of_two(std::uint32_t n) { return n != 0 && (n & (n - 1)) == 0; }

}  // namespace

namespace detail {
// Holds the shared lock from construction to destruction. The reference entry() returns is only
// valid while the lock lives, because a push_back during registration can move the entries.
RegistryReadLock::RegistryReadLock() { registry().mutex.lock_shared(); }
RegistryReadLock::~RegistryReadLock() { registry().mutex.unlock_shared(); }
const GateDef& RegistryReadLock::entry(Gate16 g) const { return registry().entry(g); }
}  // namespace detail

// The shape checks run before any lock is taken. Any failure is an InternalFailure, and nothing is
// added to the table.
Gate16 register_gate(std::string name, std::vector<std::string> params, Matrix matrix) {
    EQ_CHECK(is_power_of_two(matrix.rows), "Matrix must have a number of rows that is a power of two");
    EQ_CHECK(matrix.cols == matrix.rows, "Matrix must be squared");
    EQ_CHECK(matrix.data.size() == static_cast<std::size_t>(matrix.rows) * matrix.cols,
             "Matrix data does not match its shape");
    const std::uint64_t fingerprint = matrix_fingerprint(matrix);
    Registry& reg = registry();
    std::unique_lock lock(reg.mutex);
    // Only the matrix decides a match, so a second name for a known matrix gets the earlier
    // identifier and its name and parameters are dropped.
    for (std::size_t k = 0; k < reg.fingerprints.size(); ++k) {
        if (reg.fingerprints[k] == fingerprint) return Gate16{static_cast<std::uint16_t>(k)};
    }
    // The capacity check comes after the search, so a full table still returns identifiers for
    // matrices it already holds.
    EQ_CHECK(reg.entries.size() < MAX_GATES, "Gate registry is full: at most 65536 gates can be registered");
    reg.entries.push_back(GateDef{std::move(name), std::move(params), std::move(matrix), std::nullopt});
    reg.fingerprints.push_back(fingerprint);
    return Gate16{static_cast<std::uint16_t>(reg.entries.size() - 1)};
}

// This is a linear scan over display forms. "rz" matches nothing, because every rz entry displays
// with its parameter.
std::optional<Gate16> gate_from_name(std::string_view text) {
    detail::RegistryReadLock lock;
    const auto& entries = registry().entries;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        if (display_of(entries[k]) == text) return Gate16{static_cast<std::uint16_t>(k)};
    }
    return std::nullopt;
}

Gate16 gate_from_serialized(std::string_view text) {
    auto g = gate_from_name(text);
    // The text comes from a file (or Python data): it is printed in the failure report, escaped.
    if (!g) EQ_FAIL("Failed to deserialize Gate16 from " + escape_controls(text));
    return *g;
}

std::string gate_name(Gate16 g) {
    detail::RegistryReadLock lock;
    return lock.entry(g).name;
}

std::vector<std::string> gate_params(Gate16 g) {
    detail::RegistryReadLock lock;
    return lock.entry(g).params;
}

Matrix gate_matrix(Gate16 g) {
    detail::RegistryReadLock lock;
    return lock.entry(g).matrix;
}

// The row count is a power of two, which register_gate enforces, so its trailing zero count is the
// qubit count: 4 rows give 2.
std::uint32_t gate_nqargs(Gate16 g) {
    detail::RegistryReadLock lock;
    return static_cast<std::uint32_t>(__builtin_ctz(lock.entry(g).matrix.rows));
}

// The GateDef is built as a copy inside the scope, because the read lock must be released before
// register_gate takes the exclusive lock on the same shared_mutex.
Gate16 gate_adjoint(Gate16 g) {
    GateDef adjoint;
    {
        detail::RegistryReadLock lock;
        const GateDef& def = lock.entry(g);
        // A stored adjoint is returned at once, without a fresh lookup or registration.
        if (def.adjoint) return *def.adjoint;
        adjoint.name = def.name + "\u2020";
        adjoint.params = def.params;
        const Matrix& m = def.matrix;
        adjoint.matrix = Matrix{m.cols, m.rows, std::vector<C>(m.data.size())};
        // The result has the original's rows and columns swapped, and each element (r, c) is the
        // conjugate of m(c, r).
        for (std::uint32_t r = 0; r < m.cols; ++r) {
            for (std::uint32_t c = 0; c < m.rows; ++c) adjoint.matrix.data[r * m.rows + c] = std::conj(m(c, r));
        }
    }
    // Deduplication decides the result. The adjoint of s matches sdg's matrix and returns sdg; the
    // adjoint of x is x itself. In both cases the dagger name is dropped.
    const Gate16 result = register_gate(std::move(adjoint.name), std::move(adjoint.params), std::move(adjoint.matrix));
    Registry& reg = registry();
    // The entry is looked up again under the exclusive lock, because the registration above may
    // have moved the entries vector.
    std::unique_lock lock(reg.mutex);
    reg.entry(g).adjoint = result;
    return result;
}

std::string gate_display(Gate16 g) {
    detail::RegistryReadLock lock;
    return display_of(lock.entry(g));
}

// This is false when an earlier identifier displays the same text, since gate_from_name returns
// the first match.
bool gate_text_reads_back(Gate16 g) { return gate_from_name(gate_display(g)) == g; }

std::string gate_debug(Gate16 g) { return "Gate(" + std::to_string(g.id) + " -> " + gate_display(g) + ")"; }

std::size_t gate_count() {
    detail::RegistryReadLock lock;
    return registry().entries.size();
}

// The lookup runs once, on first use, and fails if any name is absent. That can only happen if the
// built-in list stops holding these names.
const WellKnownGates& well_known_gates() {
    static const WellKnownGates GATES = [] {
        auto find = [](const char* name) {
            auto g = gate_from_name(name);
            EQ_CHECK(g.has_value(), std::string("Well-known gate missing from the registry: ") + name);
            return *g;
        };
        return WellKnownGates{find("h"),   find("x"), find("z"),  find("t"),   find("tdg"),
                              find("s"),   find("sdg"), find("cx"), find("swap")};
    }();
    return GATES;
}

}  // namespace eqvora
