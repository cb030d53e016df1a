#include "util/printable.h"

#include <gtest/gtest.h>

#include <string>

namespace eqvora {
namespace {

struct EscapeCase {
    std::string text;
    std::string escaped;
};

void PrintTo(const EscapeCase& c, std::ostream* os) { *os << c.escaped; }

class EscapeControls : public testing::TestWithParam<EscapeCase> {};

TEST_P(EscapeControls, EscapesControlsAndBrokenUtf8Only) {
    EXPECT_EQ(escape_controls(GetParam().text), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(
    Texts, EscapeControls,
    testing::Values(EscapeCase{"", ""}, EscapeCase{"rz(pi/3) \\ x", "rz(pi/3) \\ x"},
                    // a terminal escape sequence, the common C0 controls, NUL and DEL
                    EscapeCase{"\x1b[2JFAKE", "\\x1b[2JFAKE"}, EscapeCase{"a\tb\nc\rd", "a\\tb\\nc\\rd"},
                    EscapeCase{std::string("\0\x7f", 2), "\\x00\\x7f"},
                    // C1 controls (CSI is U+009B) are escaped; the characters after them are kept
                    EscapeCase{"\xc2\x9b" "2J", "\\x9b2J"}, EscapeCase{"\xc2\x80\xc2\xa0", "\\x80\xc2\xa0"},
                    EscapeCase{"h\xe2\x80\xa0 \xf0\x9f\x98\x80 \xc3\xa9",
                               "h\xe2\x80\xa0 \xf0\x9f\x98\x80 \xc3\xa9"},
                    // bytes that are not valid UTF-8: stray, truncated, overlong, surrogate
                    EscapeCase{"\xff\x80", "\\xff\\x80"}, EscapeCase{"\xe2\x82", "\\xe2\\x82"},
                    EscapeCase{"\xc0\xaf", "\\xc0\\xaf"}, EscapeCase{"\xed\xa0\x80!", "\\xed\\xa0\\x80!"}));

}  // namespace
}  // namespace eqvora
