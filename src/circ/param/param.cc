#include "circ/param/param.h"

#include <algorithm>
#include <charconv>
#include <cmath>
#include <limits>
#include <vector>

#include "util/str_cat.h"

namespace eqvora {

std::string ParamError::display() const {
    if (kind == Kind::DivisionByZero) {
        return "DivisionByZero";
    }
    return text;
}

namespace {

using Kind = ParamError::Kind;

// The value of a matched rule: a number, or the first evaluation failure met inside it. The
// failure's text (a variable or operator name) is kept as a position in the input. Small and
// trivially copyable, because the recursion keeps several of these per nesting level.
struct Value {
    double number = 0.0;
    bool failed = false;
    Kind kind = Kind::Syntax;
    std::size_t begin = 0;
    std::size_t end = 0;
};

// A PEG recursive-descent parser that evaluates while it parses. Every rule function returns false
// when its rule does not match at the current position, and then leaves the position where it
// found it. Evaluation is pure, so values computed for alternatives that are later abandoned are
// simply dropped, and evaluation failures only surface once the whole expression has parsed.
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

    ParamResult run();

   private:
    struct Expected {
        std::string_view text;
        bool literal;
    };
    struct Start {
        std::size_t pos;
        std::size_t furthest;
        std::size_t count;
    };
    // Thrown out of the recursion when the nesting limit is reached.
    struct TooDeep {
        std::size_t pos;
    };

    static bool is_digit(char c) { return c >= '0' && c <= '9'; }
    static bool is_lower(char c) { return c >= 'a' && c <= 'z'; }
    static bool is_upper(char c) { return c >= 'A' && c <= 'Z'; }
    static bool is_whitespace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r'; }

    char peek() const { return pos_ < text_.size() ? text_[pos_] : '\0'; }

    void skip_whitespace() {
        while (pos_ < text_.size() && is_whitespace(text_[pos_])) {
            ++pos_;
        }
    }

    void expect(std::size_t pos, Expected what) {
        if (pos > furthest_) {
            furthest_ = pos;
            expected_.clear();
        }
        if (pos == furthest_) {
            expected_.push_back(what);
        }
    }

    bool literal(std::string_view lit) {
        if (text_.substr(pos_).starts_with(lit)) {
            pos_ += lit.size();
            return true;
        }
        expect(pos_, {lit, true});
        return false;
    }

    Start enter() const { return {pos_, furthest_, expected_.size()}; }

    // Ends a failed rule: restores the position and keeps the expectations consistent.
    [[gnu::noinline]] bool fail(const Start& start, std::string_view rule_name) {
        pos_ = start.pos;
        if (furthest_ == start.pos) {
            if (start.furthest == start.pos) {
                expected_.resize(start.count);
            } else {
                expected_.clear();
            }
        }
        expect(start.pos, {rule_name, false});
        return false;
    }

    // exp -> term -> factor -> power -> exp is the recursion; its frames take the stack of every
    // nesting level, so the leaf rules and the arithmetic are kept out of them.
    bool exp(Value& out);
    bool term(Value& out);
    bool factor(Value& out);
    bool power(Value& out);
    [[gnu::noinline]] bool plus(std::size_t& op);
    [[gnu::noinline]] bool mul(std::size_t& op);
    [[gnu::noinline]] bool unary_op(std::size_t& begin, std::size_t& end);
    [[gnu::noinline]] bool real(Value& out);
    [[gnu::noinline]] bool nninteger(Value& out);
    [[gnu::noinline]] bool id(Value& out);

    double number(std::size_t begin) const;
    Value failure(Kind kind, std::size_t begin, std::size_t end) const;
    [[gnu::noinline]] Value apply_binary(std::size_t op_begin, std::size_t op_end, const Value& lhs,
                                         const Value& rhs) const;
    [[gnu::noinline]] Value apply_function(std::size_t name_begin, std::size_t name_end,
                                           const Value& arg) const;
    std::string position_text(std::size_t pos) const;
    std::string syntax_report() const;

    std::string_view text_;
    std::size_t pos_ = 0;
    std::size_t depth_ = 0;
    std::size_t furthest_ = 0;
    std::vector<Expected> expected_;
};

Value Parser::failure(Kind kind, std::size_t begin, std::size_t end) const {
    Value v;
    v.failed = true;
    v.kind = kind;
    v.begin = begin;
    v.end = end;
    return v;
}

// Operators and functions are dispatched on their text in the input.
Value Parser::apply_binary(std::size_t op_begin, std::size_t op_end, const Value& lhs,
                           const Value& rhs) const {
    // The left operand's failure wins over the right one's: it was met first.
    if (lhs.failed) return lhs;
    if (rhs.failed) return rhs;
    const std::string_view op = text_.substr(op_begin, op_end - op_begin);
    const double a = lhs.number;
    const double b = rhs.number;
    Value v;
    if (op == "+") {
        v.number = a + b;
    } else if (op == "-") {
        v.number = a - b;
    } else if (op == "*") {
        v.number = a * b;
    } else if (op == "/") {
        if (b == 0.0) {  // either zero; a NaN divisor divides normally
            return failure(Kind::DivisionByZero, 0, 0);
        }
        v.number = a / b;
    } else if (op == "^") {
        v.number = std::pow(a, b);
    } else {
        return failure(Kind::UnknownOperation, op_begin, op_end);
    }
    return v;
}

Value Parser::apply_function(std::size_t name_begin, std::size_t name_end, const Value& arg) const {
    if (arg.failed) return arg;
    const std::string_view name = text_.substr(name_begin, name_end - name_begin);
    const double x = arg.number;
    Value v;
    if (name == "sin") {
        v.number = std::sin(x);
    } else if (name == "cos") {
        v.number = std::cos(x);
    } else if (name == "tan") {
        v.number = std::tan(x);
    } else if (name == "exp") {
        v.number = std::exp(x);
    } else if (name == "ln") {
        v.number = std::log(x);
    } else if (name == "sqrt") {
        v.number = std::sqrt(x);
    } else {
        return failure(Kind::UnknownOperation, name_begin, name_end);
    }
    return v;
}

bool Parser::exp(Value& out) {
    const Start start = enter();
    skip_whitespace();
    if (!term(out)) return fail(start, "exp");
    while (true) {
        const std::size_t save = pos_;
        skip_whitespace();
        std::size_t op = 0;
        Value rhs;
        if (!plus(op)) {
            pos_ = save;
            break;
        }
        skip_whitespace();
        if (!term(rhs)) {
            pos_ = save;
            break;
        }
        out = apply_binary(op, op + 1, out, rhs);
    }
    return true;
}

bool Parser::term(Value& out) {
    const Start start = enter();
    if (!factor(out)) return fail(start, "term");
    while (true) {
        const std::size_t save = pos_;
        skip_whitespace();
        std::size_t op = 0;
        Value rhs;
        if (!mul(op)) {
            pos_ = save;
            break;
        }
        skip_whitespace();
        if (!factor(rhs)) {
            pos_ = save;
            break;
        }
        out = apply_binary(op, op + 1, out, rhs);
    }
    return true;
}

bool Parser::factor(Value& out) {
    const Start start = enter();
    if (!power(out)) return fail(start, "factor");
    while (true) {
        const std::size_t save = pos_;
        skip_whitespace();
        const std::size_t op = pos_;
        Value rhs;
        if (!literal("^")) {
            pos_ = save;
            break;
        }
        skip_whitespace();
        if (!power(rhs)) {
            pos_ = save;
            break;
        }
        out = apply_binary(op, op + 1, out, rhs);
    }
    return true;
}

bool Parser::power(Value& out) {
    // Only this rule recurses (through the parenthesised forms and the unary minus), so counting
    // its depth bounds the whole recursion.
    if (depth_ >= MAX_PARAM_NESTING) {
        throw TooDeep{pos_};
    }
    const Start start = enter();
    ++depth_;
    struct Leave {
        std::size_t& depth;
        ~Leave() { --depth; }
    } leave{depth_};

    if (real(out) || nninteger(out)) return true;
    if (literal("(")) {
        skip_whitespace();
        if (exp(out)) {
            skip_whitespace();
            if (literal(")")) return true;
        }
        pos_ = start.pos;
    }
    std::size_t name_begin = 0;
    std::size_t name_end = 0;
    if (unary_op(name_begin, name_end)) {
        skip_whitespace();
        if (literal("(")) {
            skip_whitespace();
            Value arg;
            if (exp(arg)) {
                skip_whitespace();
                if (literal(")")) {
                    out = apply_function(name_begin, name_end, arg);
                    return true;
                }
            }
        }
        pos_ = start.pos;
    }
    if (literal("-")) {
        skip_whitespace();
        if (power(out)) {
            if (!out.failed) out.number = -out.number;
            return true;
        }
        pos_ = start.pos;
    }
    if (id(out)) return true;
    return fail(start, "power");
}

bool Parser::plus(std::size_t& op) {
    const Start start = enter();
    op = pos_;
    if (literal("+") || literal("-")) return true;
    return fail(start, "plus");
}

bool Parser::mul(std::size_t& op) {
    const Start start = enter();
    op = pos_;
    if (literal("*") || literal("/")) return true;
    return fail(start, "mul");
}

bool Parser::unary_op(std::size_t& begin, std::size_t& end) {
    const Start start = enter();
    begin = pos_;
    for (const std::string_view name : {"sin", "cos", "tan", "exp", "ln", "sqrt"}) {
        if (literal(name)) {
            end = pos_;
            return true;
        }
    }
    return fail(start, "unary_op");
}

double Parser::number(std::size_t begin) const {
    const char* first = text_.data() + begin;
    const char* last = text_.data() + pos_;
    double value = 0.0;
    if (std::from_chars(first, last, value).ec == std::errc::result_out_of_range) {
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

bool Parser::real(Value& out) {
    const Start start = enter();
    if (!is_digit(peek())) return fail(start, "real");
    while (is_digit(peek())) ++pos_;
    if (!literal(".")) return fail(start, "real");
    while (is_digit(peek())) ++pos_;
    out = Value{};
    out.number = number(start.pos);
    return true;
}

bool Parser::nninteger(Value& out) {
    const Start start = enter();
    const char c = peek();
    if (c >= '1' && c <= '9') {
        while (is_digit(peek())) ++pos_;
    } else if (c == '0') {
        ++pos_;
    } else {
        return fail(start, "nninteger");
    }
    out = Value{};
    out.number = number(start.pos);
    return true;
}

bool Parser::id(Value& out) {
    const Start start = enter();
    if (!is_lower(peek())) return fail(start, "id");
    ++pos_;
    while (is_lower(peek()) || is_upper(peek()) || is_digit(peek()) || peek() == '_') ++pos_;
    // The variable table holds pi alone.
    if (text_.substr(start.pos, pos_ - start.pos) == "pi") {
        out = Value{};
        out.number = PARAM_PI;
    } else {
        out = failure(Kind::UnknownVariable, start.pos, pos_);
    }
    return true;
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
    std::vector<std::string> names;
    for (const Expected& e : expected_) {
        std::string name = e.literal ? str_cat("\"", e.text, "\"") : std::string(e.text);
        if (std::find(names.begin(), names.end(), name) == names.end()) names.push_back(std::move(name));
    }
    std::string out = "syntax error at " + position_text(furthest_) + ": expected ";
    for (std::size_t i = 0; i < names.size(); ++i) {
        if (i > 0) out += (i + 1 == names.size()) ? " or " : ", ";
        out += names[i];
    }
    return out;
}

ParamResult Parser::run() {
    Value v;
    try {
        if (!exp(v)) {
            return ParamError{Kind::Syntax, syntax_report()};
        }
    } catch (const TooDeep& too_deep) {
        return ParamError{Kind::Syntax, "syntax error at " + position_text(too_deep.pos) +
                                            ": expression nested more than " +
                                            std::to_string(MAX_PARAM_NESTING) + " levels deep"};
    }
    if (!v.failed) return v.number;
    return ParamError{v.kind, std::string(text_.substr(v.begin, v.end - v.begin))};
}

}  // namespace

ParamResult evaluate_param(std::string_view text) { return Parser(text).run(); }

}  // namespace eqvora
