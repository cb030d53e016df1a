#pragma once
/// Parameter expressions: the small arithmetic language in which gate parameters are written
/// (`pi/3`, `-pi/16`, `2*sqrt(2)`), evaluated to doubles on request.

#include <cstddef>
#include <string>
#include <string_view>
#include <variant>

namespace eqvora {

/// Why a parameter text could not be evaluated. `text` is the parser's report for Syntax, the
/// operator or function text for UnknownOperation, the bare name for UnknownVariable, and empty for
/// DivisionByZero.
struct ParamError {
    enum class Kind { Syntax, DivisionByZero, UnknownOperation, UnknownVariable };
    Kind kind;
    std::string text;

    /// The message shown to users: "DivisionByZero", or the carried text for every other kind.
    std::string display() const;
    bool operator==(const ParamError&) const = default;
};

using ParamResult = std::variant<double, ParamError>;

/// The only variable an expression may use.
inline constexpr double PARAM_PI = 3.141592653589793;
/// Deepest nesting of parentheses, functions and unary minus that is parsed; deeper input is a
/// syntax error so that hostile texts cannot exhaust the stack.
inline constexpr std::size_t MAX_PARAM_NESTING = 1000;

/// Parses the longest prefix of `text` that is an expression and evaluates it. Never throws for
/// any input.
ParamResult evaluate_param(std::string_view text);

}  // namespace eqvora
