#include "util/output_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <vector>

#include "util/failure.h"
#include "util/failure_of.test.h"
#include "util/scratch_file.test.h"

namespace eqvora {
namespace {

// The names in the folder of `file` that start like it: the file and any temporary file beside it.
std::vector<std::string> files_like(const ScratchFile& file) {
    const std::filesystem::path path(file.path());
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(path.parent_path())) {
        const std::string name = entry.path().filename().string();
        if (name.find(path.filename().string()) != std::string::npos) names.push_back(name);
    }
    return names;
}

TEST(OutputFile, ReplacesTheTargetOnlyOnCommit) {
    const ScratchFile file("output_file");
    file.store(std::vector<std::uint8_t>{'o', 'l', 'd'});
    {
        OutputFile out(file.path());
        out.write("new contents", 12);
        EXPECT_EQ(file.text(), "old");  // written beside the target so far
        EXPECT_EQ(files_like(file).size(), 2u);
    }
    EXPECT_EQ(file.text(), "old");  // dropped before commit: the target stays, the temporary file goes
    EXPECT_EQ(files_like(file).size(), 1u);
    OutputFile out(file.path());
    out.write("new contents", 12);
    out.commit();
    EXPECT_EQ(file.text(), "new contents");
    EXPECT_EQ(files_like(file).size(), 1u);
}

TEST(OutputFile, SpecialFilesAreWrittenInPlace) {
    if (::access("/dev/full", W_OK) != 0) GTEST_SKIP() << "no /dev/full";
    OutputFile null("/dev/null");
    null.write("x", 1);
    null.commit();
    OutputFile full("/dev/full");
    try {
        full.write("x", 1);
        FAIL() << "no error";
    } catch (const std::system_error& e) {
        EXPECT_EQ(e.code().value(), ENOSPC);
    }
    struct stat st {};
    ASSERT_EQ(::stat("/dev/full", &st), 0);
    EXPECT_TRUE(S_ISCHR(st.st_mode));
}

TEST(OutputFile, FoldersThatCannotHoldTheFileAreIOErrors) {
    EXPECT_EQ(failure_of<IOError>([] { OutputFile out(testing::TempDir() + "no_such_dir_for_output/x"); }),
              "Failed to create file: No such file or directory");
    EXPECT_EQ(failure_of<IOError>([] { OutputFile out(testing::TempDir()); }),
              "Failed to create file: Is a directory");
}

}  // namespace
}  // namespace eqvora
