#pragma once
// Hands a fuzz input to readers that take a file path: the bytes are written to one scratch file per
// process in memory-backed /dev/shm (falling back to /tmp), rewritten for every input.

#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

namespace eqvora::fuzz {

inline const std::string& scratch_path() {
    static const std::string PATH = [] {
        const char* dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm" : "/tmp";
        return std::string(dir) + "/eqvora-fuzz-" + std::to_string(getpid()) + ".bin";
    }();
    return PATH;
}

inline const std::string& input_file(const std::uint8_t* data, std::size_t size) {
    const std::string& path = scratch_path();
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) std::abort();
    if (size != 0 && std::fwrite(data, 1, size, f) != size) std::abort();
    std::fclose(f);
    return path;
}

}  // namespace eqvora::fuzz
