/*
 * Tests evaluate_param through two checking helpers: value_of expects a number and error_of
 * expects a ParamError, and each records a gtest failure and returns a neutral value when the
 * other alternative comes back. Table-driven suites pair each text with either an exact double, or
 * an error kind and its display text. Separate tests cover huge and tiny literals, NaN and
 * infinity as ordinary results, and the nesting limit.
 */
#include "circ/param/param.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <ostream>
#include <string>

namespace eqvora {
namespace {

// Returns 0.0 after recording the failure, so the calling expectation still runs and the report
// shows both the text and the error's display.
double value_of(std::string_view text) {
    const ParamResult r = evaluate_param(text);
    if (const auto* err = std::get_if<ParamError>(&r)) {
        ADD_FAILURE() << "'" << text << "' failed: " << err->display();
        return 0.0;
    }
    return std::get<double>(r);
}

// On a numeric result this returns a value-initialized error (kind Syntax, empty text), so the
// caller's display check still fails even where its kind check happens to match.
ParamError error_of(std::string_view text) {
    const ParamResult r = evaluate_param(text);
    if (const auto* err = std::get_if<ParamError>(&r)) {
        return *err;
    }
    ADD_FAILURE() << "'" << text << "' evaluated to " << std::get<double>(r);
    return {};
}

struct ValueCase {
    const char* text;
    double expected;
};

// gtest uses this overload to print a parameter, so a failing case is labelled by its quoted text
// instead of the struct's raw bytes.
void PrintTo(const ValueCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParamValue : public testing::TestWithParam<ValueCase> {};

TEST_P(ParamValue, EvaluatesToExactDouble) {
    // Exact equality: these must be the nearest doubles, not approximately right.
    EXPECT_EQ(value_of(GetParam().text), GetParam().expected) << GetParam().text;
}

// Prefix cases show that parsing stops at the first token that cannot extend the expression. "2pi"
// keeps 2, "05" keeps only the leading 0 because real fails and nninteger reads one digit, and
// "2+(1" keeps 2 because the unclosed group cannot complete the sum.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamValue,
    testing::Values(
        // the texts gates actually carry
        ValueCase{"pi/3", 1.0471975511965976}, ValueCase{"-pi/16", -0.19634954084936207},
        ValueCase{"2*pi", 6.283185307179586},
        // blanks before and between tokens
        ValueCase{"( pi / 2 )", PARAM_PI / 2}, ValueCase{" \t\r\n pi/3", 1.0471975511965976},
        ValueCase{"sin ( pi )", std::sin(PARAM_PI)}, ValueCase{"- 2 ^ 2", 4.0}, ValueCase{"1 +\n2", 3.0},
        // precedence and associativity; unary minus binds tighter than ^
        ValueCase{"2^3^2", 64.0}, ValueCase{"-2^2", 4.0}, ValueCase{"2^-1", 0.5}, ValueCase{"--pi", PARAM_PI},
        ValueCase{"1-2-3", -4.0}, ValueCase{"8/2/2", 2.0}, ValueCase{"2+3*4", 14.0},
        ValueCase{"(2+3)*4", 20.0}, ValueCase{"2*3^2", 18.0},
        ValueCase{"sqrt(2)^2", std::pow(std::sqrt(2.0), 2.0)},
        // functions
        ValueCase{"cos(0)", 1.0}, ValueCase{"tan(pi/4)", std::tan(PARAM_PI / 4)},
        ValueCase{"exp(1)", std::exp(1.0)}, ValueCase{"ln(2)", std::log(2.0)},
        // numbers: real is tried before nninteger, conversion gives the nearest double
        ValueCase{"10.5", 10.5}, ValueCase{"05.5", 5.5}, ValueCase{"0.1", 0.1}, ValueCase{"1.", 1.0},
        ValueCase{"123456789012345678901234567890", 1.2345678901234568e29}, ValueCase{"0/1", 0.0},
        // only a prefix has to match; the rest is ignored
        ValueCase{"1+", 1.0}, ValueCase{"2pi", 2.0}, ValueCase{"05", 0.0}, ValueCase{"3.14.15", 3.14},
        ValueCase{"pi/3 junk", 1.0471975511965976}, ValueCase{"1 0", 1.0}, ValueCase{"2+(1", 2.0},
        ValueCase{"2^(", 2.0}));

// 400 nines overflow to +infinity, and a 1 in the 401st decimal place underflows to 0. The third
// literal must convert to the smallest subnormal, not to zero.
TEST(ParamNumbers, HugeAndTinyNumbersSaturate) {
    EXPECT_EQ(value_of(std::string(400, '9')), std::numeric_limits<double>::infinity());
    EXPECT_EQ(value_of("0." + std::string(400, '0') + "1"), 0.0);
    EXPECT_EQ(value_of("0." + std::string(323, '0') + "24703282292062327208828439643412"),
              std::numeric_limits<double>::denorm_min());
}

// Only a divisor that is exactly zero is an error. Domain failures of ln and sqrt come back as NaN
// or -infinity, and sin(pi) is a tiny nonzero value because PARAM_PI is only the nearest double to
// pi.
TEST(ParamNumbers, NanAndInfinityAreResultsNotErrors) {
    EXPECT_TRUE(std::isnan(value_of("ln(-1)")));
    EXPECT_TRUE(std::isnan(value_of("sqrt(-1)")));
    EXPECT_TRUE(std::isnan(value_of("1/ln(-1)")));  // a NaN divisor is not a division by zero
    EXPECT_EQ(value_of("ln(0)"), -std::numeric_limits<double>::infinity());
    EXPECT_NE(value_of("sin(pi)"), 0.0);
}

struct ErrorCase {
    const char* text;
    ParamError::Kind kind;
    const char* display;
};

void PrintTo(const ErrorCase& c, std::ostream* os) { *os << '"' << c.text << '"'; }

class ParamFailure : public testing::TestWithParam<ErrorCase> {};

// display() is compared as well as kind, so DivisionByZero cases check the fixed message and every
// other kind checks the carried text.
TEST_P(ParamFailure, ReportsKindAndDisplayText) {
    const ParamError err = error_of(GetParam().text);
    EXPECT_EQ(err.kind, GetParam().kind) << GetParam().text;
    EXPECT_EQ(err.display(), GetParam().display) << GetParam().text;
}

using K = ParamError::Kind;
// "sin(" fails as a call and falls back to the bare name, so it reports UnknownVariable sin rather
// than a syntax error. Syntax columns are 1-based: "-" fails at 1:2, just after the minus.
INSTANTIATE_TEST_SUITE_P(
    Cases, ParamFailure,
    testing::Values(
        ErrorCase{"theta", K::UnknownVariable, "theta"}, ErrorCase{"pi2", K::UnknownVariable, "pi2"},
        ErrorCase{"pI", K::UnknownVariable, "pI"}, ErrorCase{"a_B9", K::UnknownVariable, "a_B9"},
        // functions need parentheses; otherwise the name is a variable
        ErrorCase{"sin pi", K::UnknownVariable, "sin"}, ErrorCase{"sinh(1)", K::UnknownVariable, "sinh"},
        ErrorCase{"1/0", K::DivisionByZero, "DivisionByZero"},
        ErrorCase{"1/(2-2)", K::DivisionByZero, "DivisionByZero"},
        ErrorCase{"1/-0", K::DivisionByZero, "DivisionByZero"},
        ErrorCase{"sqrt(1/0)", K::DivisionByZero, "DivisionByZero"},
        // the left operand is evaluated first
        ErrorCase{"x/0", K::UnknownVariable, "x"}, ErrorCase{"1/0/x", K::DivisionByZero, "DivisionByZero"},
        ErrorCase{"0/x", K::UnknownVariable, "x"}, ErrorCase{"x^y", K::UnknownVariable, "x"},
        ErrorCase{"1-x-y", K::UnknownVariable, "x"}, ErrorCase{"-cos(y)", K::UnknownVariable, "y"},
        // syntax reports name the furthest position (line:column) and what was expected there
        ErrorCase{"", K::Syntax, "syntax error at 1:1: expected exp"},
        ErrorCase{".5", K::Syntax, "syntax error at 1:1: expected exp"},
        ErrorCase{"PI", K::Syntax, "syntax error at 1:1: expected exp"},
        ErrorCase{"*2", K::Syntax, "syntax error at 1:1: expected exp"},
        ErrorCase{"-", K::Syntax, "syntax error at 1:2: expected power"},
        ErrorCase{"(1", K::Syntax, "syntax error at 1:3: expected \".\", \"^\", mul, plus or \")\""},
        ErrorCase{"\n  (", K::Syntax, "syntax error at 2:4: expected exp"},
        ErrorCase{"sin(", K::UnknownVariable, "sin"},
        ErrorCase{"(sin(1)", K::Syntax, "syntax error at 1:8: expected \"^\", mul, plus or \")\""}));

// No text in the failure table yields UnknownOperation, so its display is checked on a constructed
// error.
TEST(ParamErrorDisplay, OfUnknownOperationIsItsText) {
    EXPECT_EQ((ParamError{K::UnknownOperation, "%"}).display(), "%");
}

// One level below MAX_PARAM_NESTING still parses for both parentheses and unary minus. Reaching
// the limit, or 100000 levels, must give a Syntax error whose text names the limit.
TEST(ParamNesting, DeepInputIsASyntaxErrorNotAStackOverflow) {
    const std::size_t ok = MAX_PARAM_NESTING - 1;
    EXPECT_EQ(value_of(std::string(ok, '(') + "1" + std::string(ok, ')')), 1.0);
    EXPECT_EQ(value_of(std::string(ok, '-') + "1"), -1.0);

    // "1+" followed by open parentheses shows that the depth error wins over the usual prefix
    // rule, even though "1" alone would evaluate.
    for (const std::string& deep : {std::string(MAX_PARAM_NESTING, '(') + "1",
                                    std::string(100000, '(') + "1" + std::string(100000, ')'),
                                    std::string(100000, '-') + "1", "1+" + std::string(100000, '(')}) {
        const ParamError err = error_of(deep);
        EXPECT_EQ(err.kind, K::Syntax);
        EXPECT_NE(err.text.find("nested more than 1000 levels deep"), std::string::npos) << err.text;
    }
}

}  // namespace
}  // namespace eqvora
