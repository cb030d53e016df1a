#include "util/chunked_vector.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace eqvora {
namespace {

/// Appending past several chunks keeps every element in order and in place once its chunk is full.
TEST(ChunkedVector, AppendsAcrossChunksWithoutMovingFullChunks) {
    ChunkedVector<std::string, 4> v;
    std::vector<std::string> expected;
    const std::string* fifth = nullptr;
    for (int i = 0; i < 19; ++i) {
        v.emplace_back(std::to_string(i * i));
        expected.push_back(std::to_string(i * i));
        if (i == 4) fifth = &v[4];
        ASSERT_EQ(v.size(), expected.size());
    }
    EXPECT_EQ(fifth, &v[4]);
    EXPECT_EQ(std::vector<std::string>(v.begin(), v.end()), expected);
    for (std::size_t i = 0; i < expected.size(); ++i) EXPECT_EQ(v[i], expected[i]);
    v[18] = "changed";
    EXPECT_EQ(*std::next(v.begin(), 18), "changed");
    EXPECT_TRUE((ChunkedVector<int, 8>().empty()));
}

}  // namespace
}  // namespace eqvora
