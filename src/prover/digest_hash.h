#pragma once
/// Hashing of circuits and identities in the standard unordered containers by their stable digest.

#include <cstddef>

namespace eqvora {

struct DigestHash {
    template <class T>
    std::size_t operator()(const T& value) const {
        return static_cast<std::size_t>(value.hash_value());
    }
};

}  // namespace eqvora
