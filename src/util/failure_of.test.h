#pragma once
/// Runs a callable in a test and gives the text of the failure of type Error it raises, so that a
/// failure's exact message can be compared in one expectation.

#include <string>

namespace eqvora {

/// The what() text of the Error that `fn()` throws, or "<no failure>" when it returns; any other
/// exception passes through.
template <class Error, class Fn>
std::string failure_of(Fn&& fn) {
    try {
        fn();
    } catch (const Error& e) {
        return e.what();
    }
    return "<no failure>";
}

}  // namespace eqvora
