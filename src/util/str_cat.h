#pragma once
/// Joins texts into one string, sized once. Also keeps GCC 12 quiet: its -Wrestrict misfires on
/// `"literal" + std::string&&`, which inserts at the front of the temporary.

#include <string>
#include <string_view>

namespace eqvora {

template <class... Parts>
std::string str_cat(const Parts&... parts) {
    std::string out;
    out.reserve((std::string_view(parts).size() + ... + 0));
    (out.append(parts), ...);
    return out;
}

}  // namespace eqvora
