#pragma once
/// A file owned by one running test: a path in the test temporary directory named after the process
/// and the test, removed when the object goes away, with its bytes stored and loaded whole.

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <span>
#include <string>
#include <vector>

namespace eqvora {

class ScratchFile {
   public:
    explicit ScratchFile(const std::string& prefix) {
        const testing::TestInfo* info = testing::UnitTest::GetInstance()->current_test_info();
        std::string name = std::string(info->test_suite_name()) + "_" + info->name();
        for (char& c : name) {
            if (c == '/') c = '_';
        }
        path_ = testing::TempDir() + prefix + "_" + std::to_string(::getpid()) + "_" + name;
    }
    ~ScratchFile() { std::remove(path_.c_str()); }
    ScratchFile(const ScratchFile&) = delete;
    ScratchFile& operator=(const ScratchFile&) = delete;

    const std::string& path() const { return path_; }
    bool exists() const { return ::access(path_.c_str(), F_OK) == 0; }

    std::string text() const {
        std::ifstream in(path_, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), {});
    }
    std::vector<std::uint8_t> bytes() const {
        const std::string t = text();
        return std::vector<std::uint8_t>(t.begin(), t.end());
    }
    void store(std::span<const std::uint8_t> bytes) const {
        std::ofstream out(path_, std::ios::binary | std::ios::trunc);
        out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    }

   private:
    std::string path_;
};

}  // namespace eqvora
