// What the tests of the built quorbel-host share: a run's outcome, files read back, and a
// scratch folder of each test's own.
#pragma once

#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <gtest/gtest.h>
#include <sstream>
#include <string>
#include <utility>

namespace quorbel::cli::test {

namespace fs = std::filesystem;

struct Outcome {
    int status;
    std::string out;
    std::string err;
};

inline std::string slurp(const fs::path &path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder under the system's temporary folder, named after the test and the process, made
// empty before it and removed after it: two build trees may run the same test at once.
class ScratchTest : public ::testing::Test {
  protected:
    explicit ScratchTest(std::string prefix) : prefix_(std::move(prefix)) {}

    void SetUp() override {
        directory_ = fs::temp_directory_path() /
                     (prefix_ + std::string(::testing::UnitTest::GetInstance()->current_test_info()->name()) + "-" +
                      std::to_string(::getpid()));
        fs::remove_all(directory_);
        fs::create_directories(directory_);
    }
    void TearDown() override { fs::remove_all(directory_); }

    fs::path file(const char *name) const { return directory_ / name; }

    fs::path directory_;

  private:
    std::string prefix_;
};

}  // namespace quorbel::cli::test
