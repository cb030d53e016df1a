#pragma once
// Hands a fuzz input to readers that take a file path, and runs what a script would do with the value they
// loaded. The bytes are written to one scratch file per process in memory-backed /dev/shm (falling back
// to /tmp), rewritten for every input; files written back go to scratch files of their own.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "util/failure.h"

namespace eqvora::fuzz {

inline std::string scratch_path(const std::string& name) {
    static const std::string PREFIX = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/eqvora-fuzz-" + std::to_string(getpid()) + "-";
    }();
    return PREFIX + name;
}

inline std::string input_file(const std::uint8_t* data, std::size_t size) {
    const std::string path = scratch_path("input.bin");
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

/// Runs one use of a loaded value. What Python would see as an exception (ValueError, OSError, an internal
/// failure) is an answer; a crash, a sanitizer report or a hang is a finding.
template <class Use>
void use(Use&& fn) {
    try {
        fn();
    } catch (const ValueError&) {
    } catch (const IOError&) {
    } catch (const InternalFailure&) {
    }
}

/// Stops the run with a finding when a property that must hold does not.
inline void require(bool holds) {
    if (!holds) std::abort();
}

}  // namespace eqvora::fuzz
