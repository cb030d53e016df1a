#pragma once
/// Finds a transformation's source in a gate DAG and replaces it by the target. An occurrence is the
/// source's gates linked wire by wire exactly as in the source, on any qubits, and convex: no path leaves
/// it and comes back. Replacing it reorders the gates in between that depend on it behind it, puts the
/// target in its place, and links each target wire to the wire the transformation maps it to.

#include <array>
#include <cstdint>
#include <vector>

#include "optimize/gate_dag.h"
#include "optimize/transformation.h"

namespace eqvora {

/// The nodes of an occurrence, one per source gate.
struct Occurrence {
    std::array<std::uint32_t, MAX_RULE_GATES> nodes{};
};

class Rewriter {
   public:
    /// Occurrences spread over more than this many gates of the order are passed over.
    static constexpr std::uint32_t SCAN_LIMIT = 4096;

    explicit Rewriter(GateDag& dag) : dag_(dag) {}

    /// The occurrence of `t`'s source whose first gate is `anchor`, wired as in the source.
    bool match(const Transformation& t, std::uint32_t anchor, Occurrence& found);
    /// Replaces the occurrence (found by `match` just before) by `t`'s target; false, with the circuit
    /// unchanged, when it is not convex. The new gates and the gates bordering them go to `touched`.
    bool apply(const Transformation& t, const Occurrence& found, std::vector<std::uint32_t>& touched);

   private:
    /// Starts a fresh pair of marks (in the occurrence, depending on it) for every node.
    void new_marks();
    bool marked(std::uint32_t node, std::uint32_t mark) const { return node < marks_.size() && marks_[node] == mark; }
    void mark(std::uint32_t node, std::uint32_t mark);
    bool depends_on_marked(std::uint32_t node) const;
    /// The gates between the occurrence's first and last that depend on it; false when one of the
    /// occurrence's gates depends on such a gate, or the stretch is too long.
    bool dependants_between(std::uint32_t first, std::uint32_t last);

    GateDag& dag_;
    std::vector<std::uint32_t> marks_;
    std::uint32_t in_occurrence_ = 0;
    std::uint32_t dependant_ = 1;
    std::vector<std::uint32_t> dependants_;
};

}  // namespace eqvora
