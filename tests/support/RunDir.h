// A folder of the test program's own for the files it writes: "<name>-<pid>" under the test's
// temporary folder, so parallel runs never share one.
#pragma once

#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <system_error>
#include <utility>

namespace zp::test {

// The folder, made when it does not exist yet.
inline std::filesystem::path RunDir(const std::string& name) {
    std::filesystem::path dir = std::filesystem::path(testing::TempDir()) / (name + "-" + std::to_string(::getpid()));
    std::filesystem::create_directories(dir);
    return dir;
}

// Removes the folder when the program ends: testing::AddGlobalTestEnvironment(new RunDirCleanup(name)).
class RunDirCleanup : public testing::Environment {
public:
    explicit RunDirCleanup(std::string name) : m_name(std::move(name)) {}
    void TearDown() override {
        std::error_code ec;
        std::filesystem::remove_all(RunDir(m_name), ec);
    }

private:
    std::string m_name;
};

}  // namespace zp::test
