// Files for the tests: a folder of the running test's own, and whole-file reads.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <system_error>
#include <vector>

namespace testing_support {

// The whole of a file as bytes in a string; empty when it cannot be read.
inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), {});
}

// A fresh, empty folder for the running test under the system's temporary directory,
// named by the test, `tag` and the process, so that no two tests running at once share
// one. It goes, with all that was written into it, when this does, however the test ends.
class TempDir {
public:
    explicit TempDir(const std::string& tag = "") : dir_(std::filesystem::temp_directory_path() / Name(tag)) {
        std::filesystem::remove_all(dir_);
        std::filesystem::create_directories(dir_);
    }
    ~TempDir() {
        std::error_code ignored;
        std::filesystem::remove_all(dir_, ignored);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    const std::filesystem::path& Dir() const { return dir_; }
    std::filesystem::path operator/(const std::string& name) const { return dir_ / name; }
    std::string Path(const std::string& name) const { return (dir_ / name).string(); }

    // Writes a file into the folder, making the folders on its way; returns its path.
    std::string Write(const std::string& name, const std::string& bytes) const {
        std::filesystem::create_directories((dir_ / name).parent_path());
        std::ofstream(dir_ / name, std::ios::binary) << bytes;
        return Path(name);
    }
    std::string Write(const std::string& name, const std::vector<uint8_t>& bytes) const {
        return Write(name, std::string(bytes.begin(), bytes.end()));
    }

private:
    static std::string Name(const std::string& tag) {
        std::string name = "tonvale-";
        if (const auto* info = ::testing::UnitTest::GetInstance()->current_test_info())
            name += std::string(info->test_suite_name()) + "." + info->name() + "-";
        if (!tag.empty()) name += tag + "-";
        name += std::to_string(getpid());
        for (char& c : name)
            if (c == '/') c = '_';  // a parameterised test's name
        return name;
    }

    std::filesystem::path dir_;
};

}  // namespace testing_support
