#include "circ/param/param.h"

#include <charconv>
#include <cmath>
#include <limits>
#include <optional>
#include <utility>
#include <vector>

namespace eqvora {

std::string ParamError::display() const {
    if (kind == Kind::DivisionByZero) {
        return "DivisionByZero";
    }
    return text;
}

namespace {

// A PEG recursive-descent parser that evaluates while it parses. Every rule function returns
// nullopt when its rule does not match at the current position, and then leaves the position
// where it found it; a match returns the value (or the evaluation failure) of the matched text.
// Evaluation is pure, so values computed for alternatives that are later abandoned are simply
// dropped, and evaluation failures only surface once the whole expression has parsed.
//
// Normal rules skip whitespace between the parts of a sequence; the atomic rules (real, nninteger,
// id) never do.
//
// For the syntax report the parser remembers the furthest position at which anything failed to
// match and what was expected there. A rule that fails without any of its parts getting past its
// own start replaces its parts' expectations by its own name, so the report names the most general
// rule that could have continued the input ("expected exp" for an empty text).
class Parser {
   public:
    explicit Parser(std::string_view text) : text_(text) {}

    std::optional<ParamResult> parse() { return exp(); }

    std::string syntax_report() const;

    /// Thrown out of the recursion when the nesting limit is reached; caught by evaluate_param.
    struct TooDeep {
        std::size_t pos;
    };

    std::string position_text(std::size_t pos) const;

   private:
    using Match = std::optional<ParamResult>;

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
    static bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
    static bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    bool at_end() const { return pos_ >= text_.size(); }
    char peek() const { return at_end() ? '\0' : text_[pos_]; }

    void skip_whitespace() {
        while (!at_end() && is_whitespace(text_[pos_])) {
            ++pos_;
        }
    }

    void expect(std::size_t pos, std::string what) {
        if (pos > furthest_) {
            furthest_ = pos;
            expected_.clear();
        }
        if (pos == furthest_) {
            expected_.push_back(std::move(what));
        }
    }

    bool literal(std::string_view lit) {
        if (text_.substr(pos_).starts_with(lit)) {
            pos_ += lit.size();
            return true;
        }
        expect(pos_, "\"" + std::string(lit) + "\"");
        return false;
    }

    // Runs a rule body and keeps the expectations consistent when it fails.
    template <class T, class Body>
    std::optional<T> rule(const char* name, Body&& body) {
        const std::size_t start = pos_;
        const std::size_t furthest_before = furthest_;
        const std::size_t expected_before = expected_.size();
        std::optional<T> result = body();
        if (!result) {
            pos_ = start;
            if (furthest_ == start) {
                if (furthest_before == start) {
                    expected_.resize(expected_before);
                } else {
                    expected_.clear();
                }
            }
            expect(start, name);
        }
        return result;
    }

    Match exp();
    Match term();
    Match factor();
    Match power();
    std::optional<char> plus();
    std::optional<char> mul();
    std::optional<std::string_view> unary_op();
    Match real();
    Match nninteger();
    Match id();

    ParamResult number(std::size_t start) const;

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t furthest_ = 0;
    std::vector<std::string> expected_;
};

ParamResult apply_binary(std::string_view op, const ParamResult& lhs, const ParamResult& rhs) {
    // The left operand's failure wins over the right one's: it was met first.
    if (std::holds_alternative<ParamError>(lhs)) {
        return lhs;
    }
    if (std::holds_alternative<ParamError>(rhs)) {
        return rhs;
    }
    const double a = std::get<double>(lhs);
    const double b = std::get<double>(rhs);
    if (op == "+") return a + b;
    if (op == "-") return a - b;
    if (op == "*") return a * b;
    if (op == "/") {
        if (b == 0.0) {  // both zeros; a NaN divisor divides normally
            return ParamError{ParamError::Kind::DivisionByZero, {}};
        }
        return a / b;
    }
    if (op == "^") return std::pow(a, b);
    return ParamError{ParamError::Kind::UnknownOperation, std::string(op)};
}

ParamResult apply_function(std::string_view name, const ParamResult& arg) {
    if (std::holds_alternative<ParamError>(arg)) {
        return arg;
    }
    const double x = std::get<double>(arg);
    if (name == "sin") return std::sin(x);
    if (name == "cos") return std::cos(x);
    if (name == "tan") return std::tan(x);
    if (name == "exp") return std::exp(x);
    if (name == "ln") return std::log(x);
    if (name == "sqrt") return std::sqrt(x);
    return ParamError{ParamError::Kind::UnknownOperation, std::string(name)};
}

Parser::Match Parser::exp() {
    return rule<ParamResult>("exp", [&]() -> Match {
        skip_whitespace();
        Match acc = term();
        if (!acc) {
            return std::nullopt;
        }
        while (true) {
            const std::size_t save = pos_;
            skip_whitespace();
            const std::optional<char> op = plus();
            if (!op) {
                pos_ = save;
                break;
            }
            skip_whitespace();
            const Match rhs = term();
            if (!rhs) {
                pos_ = save;
                break;
            }
            acc = apply_binary(std::string_view(&*op, 1), *acc, *rhs);
        }
        return acc;
    });
}

Parser::Match Parser::term() {
    return rule<ParamResult>("term", [&]() -> Match {
        Match acc = factor();
        if (!acc) {
            return std::nullopt;
        }
        while (true) {
            const std::size_t save = pos_;
            skip_whitespace();
            const std::optional<char> op = mul();
            if (!op) {
                pos_ = save;
                break;
            }
            skip_whitespace();
            const Match rhs = factor();
            if (!rhs) {
                pos_ = save;
                break;
            }
            acc = apply_binary(std::string_view(&*op, 1), *acc, *rhs);
        }
        return acc;
    });
}

Parser::Match Parser::factor() {
    return rule<ParamResult>("factor", [&]() -> Match {
        Match acc = power();
        if (!acc) {
            return std::nullopt;
        }
        while (true) {
            const std::size_t save = pos_;
            skip_whitespace();
            if (!literal("^")) {
                pos_ = save;
                break;
            }
            skip_whitespace();
            const Match rhs = power();
            if (!rhs) {
                pos_ = save;
                break;
            }
            acc = apply_binary("^", *acc, *rhs);
        }
        return acc;
    });
}

Parser::Match Parser::power() {
    // Only this rule recurses (through the parenthesised forms and the unary minus), so counting
    // its depth bounds the whole recursion.
    if (depth_ >= MAX_PARAM_NESTING) {
        throw TooDeep{pos_};
    }
    ++depth_;
    Match result = rule<ParamResult>("power", [&]() -> Match {
        if (Match v = real()) return v;
        if (Match v = nninteger()) return v;
        const std::size_t start = pos_;
        if (literal("(")) {
            skip_whitespace();
            if (Match inner = exp()) {
                skip_whitespace();
                if (literal(")")) return inner;
            }
            pos_ = start;
        }
        if (const std::optional<std::string_view> name = unary_op()) {
            skip_whitespace();
            if (literal("(")) {
                skip_whitespace();
                if (Match inner = exp()) {
                    skip_whitespace();
                    if (literal(")")) return apply_function(*name, *inner);
                }
            }
            pos_ = start;
        }
        if (literal("-")) {
            skip_whitespace();
            if (Match inner = power()) {
                if (std::holds_alternative<ParamError>(*inner)) return inner;
                return ParamResult(-std::get<double>(*inner));
            }
            pos_ = start;
        }
        return id();
    });
    --depth_;
    return result;
}

std::optional<char> Parser::plus() {
    return rule<char>("plus", [&]() -> std::optional<char> {
        if (literal("+")) return '+';
        if (literal("-")) return '-';
        return std::nullopt;
    });
}

std::optional<char> Parser::mul() {
    return rule<char>("mul", [&]() -> std::optional<char> {
        if (literal("*")) return '*';
        if (literal("/")) return '/';
        return std::nullopt;
    });
}

std::optional<std::string_view> Parser::unary_op() {
    return rule<std::string_view>("unary_op", [&]() -> std::optional<std::string_view> {
        for (const std::string_view name : {"sin", "cos", "tan", "exp", "ln", "sqrt"}) {
            if (literal(name)) return name;
        }
        return std::nullopt;
    });
}

ParamResult Parser::number(std::size_t start) const {
    const char* first = text_.data() + start;
    const char* last = text_.data() + pos_;
    double value = 0.0;
    const std::from_chars_result r = std::from_chars(first, last, value);
    if (r.ec == std::errc::result_out_of_range) {
        // Only reported when the nearest double is infinite or zero. Without an exponent or a
        // sign, a text with a non-zero digit before the point is at least 1, so it overflowed;
        // otherwise it underflowed.
        for (const char* p = first; p != last && *p != '.'; ++p) {
            if (*p != '0') return std::numeric_limits<double>::infinity();
        }
        return 0.0;
    }
    return value;
}

Parser::Match Parser::real() {
    return rule<ParamResult>("real", [&]() -> Match {
        const std::size_t start = pos_;
        if (!is_digit(peek())) return std::nullopt;
        while (is_digit(peek())) ++pos_;
        if (!literal(".")) return std::nullopt;
        while (is_digit(peek())) ++pos_;
        return number(start);
    });
}

Parser::Match Parser::nninteger() {
    return rule<ParamResult>("nninteger", [&]() -> Match {
        const std::size_t start = pos_;
        const char c = peek();
        if (c >= '1' && c <= '9') {
            while (is_digit(peek())) ++pos_;
        } else if (c == '0') {
            ++pos_;
        } else {
            return std::nullopt;
        }
        return number(start);
    });
}

Parser::Match Parser::id() {
    return rule<ParamResult>("id", [&]() -> Match {
        const std::size_t start = pos_;
        if (!is_lower(peek())) return std::nullopt;
        ++pos_;
        while (is_lower(peek()) || is_upper(peek()) || is_digit(peek()) || peek() == '_') ++pos_;
        const std::string_view name = text_.substr(start, pos_ - start);
        if (name == "pi") return ParamResult(PARAM_PI);
        return ParamResult(ParamError{ParamError::Kind::UnknownVariable, std::string(name)});
    });
}

std::string Parser::position_text(std::size_t pos) const {
    // Lines are counted by line feeds and columns by characters (UTF-8 lead bytes), from 1.
    std::size_t line = 1;
    std::size_t column = 1;
    for (std::size_t i = 0; i < pos && i < text_.size(); ++i) {
        const auto c = static_cast<unsigned char>(text_[i]);
        if (c == '\n') {
            ++line;
            column = 1;
        } else if ((c & 0xC0) != 0x80) {
            ++column;
        }
    }
    return std::to_string(line) + ":" + std::to_string(column);
}

std::string Parser::syntax_report() const {
    std::vector<std::string_view> names;
    for (const std::string& e : expected_) {
        bool seen = false;
        for (const std::string_view n : names) seen = seen || n == e;
        if (!seen) names.push_back(e);
    }
    std::string out = "syntax error at " + position_text(furthest_) + ": expected ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += (i + 1 == names.size()) ? " or " : ", ";
        out += names[i];
    }
    return out;
}

}  // namespace

ParamResult evaluate_param(std::string_view text) {
    Parser parser(text);
    try {
        if (std::optional<ParamResult> result = parser.parse()) {
            return std::move(*result);
        }
    } catch (const Parser::TooDeep& too_deep) {
        return ParamError{ParamError::Kind::Syntax,
                          "syntax error at " + parser.position_text(too_deep.pos) +
                              ": expression nested more than " + std::to_string(MAX_PARAM_NESTING) +
                              " levels deep"};
    }
    return ParamError{ParamError::Kind::Syntax, parser.syntax_report()};
}

}  // namespace eqvora
