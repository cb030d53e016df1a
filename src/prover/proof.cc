/*
 * Renders a proof as text, one line per entry numbered from 0, with the entry's identity followed
 * by either its two source positions or ASSUME.
 */
#include "prover/proof.h"

namespace eqvora {

std::string Proof::display() const {
    std::string text;
    for (std::size_t k = 0; k < entries.size(); ++k) {
        const ProofEntry& entry = entries[k];
        text += std::to_string(k) + ": " + entry.identity.display();
        if (entry.dependency) {
            text += " <- " + std::to_string(entry.dependency->first) + ", " +
                    std::to_string(entry.dependency->second) + "\n";
        } else {
            text += " <- ASSUME\n";
        }
    }
    return text;
}

}  // namespace eqvora
