// One prover build from a stored collection, for profilers: `valgrind --tool=callgrind` counts the
// instructions of exactly one build (reading the file is a small, fixed share), which the Python
// interpreter's own work and the module's stripped symbols would otherwise blur.
//
//     prover_build COLLECTION.eccs

#include <chrono>
#include <cstdio>
#include <exception>

#include "prover/identity_prover.h"
#include "search/ecc_file.h"
#include "search/eccs.h"
#include "util/progress.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s COLLECTION.eccs\n", argv[0]);
        return 2;
    }
    try {
        const eqvora::ECCs eccs = eqvora::eccs_from_postcard(argv[1]);
        eqvora::NoProgress progress;
        const auto start = std::chrono::steady_clock::now();
        const eqvora::IdentityProver prover = eqvora::IdentityProver::build_from_eccs(eccs, progress);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        std::fprintf(stderr, "%zu classes, %zu assumptions, %zu known, %.3f s\n", eccs.eccs.size(),
                     prover.assumptions.size(), prover.known.size(), seconds.count());
    } catch (const std::exception& e) {
        std::fprintf(stderr, "%s\n", e.what());
        return 1;
    }
    return 0;
}
