// A fresh folder for the files one test writes, removed with everything in it afterwards.
#pragma once

#include <filesystem>
#include <string>

namespace zptest {

class TempDir {
public:
    TempDir();
    ~TempDir();
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    // The path of a file in the folder, as UTF-8 and as UTF-16 for the library's wide paths.
    std::string Path(const std::string& name) const;
    std::u16string WidePath(const std::string& name) const;

private:
    std::filesystem::path m_dir;
};

}  // namespace zptest
