/*
 * Creates a uniquely named folder under the system's temporary path and deletes its whole tree on
 * destruction.
 */
#include "TempDir.h"

#include <cstdlib>
#include <stdexcept>

namespace zptest {

TempDir::TempDir()
{
    std::string pattern = (std::filesystem::temp_directory_path() / "zp-image-XXXXXX").string();
    // Replaces the X characters in place, so pattern then holds the real path.
    if (!mkdtemp(pattern.data()))
        throw std::runtime_error("cannot create a temporary folder");
    m_dir = pattern;
}

TempDir::~TempDir()
{
    // Passing an error code keeps filesystem errors from throwing out of the destructor.
    std::error_code ec;
    std::filesystem::remove_all(m_dir, ec);
}

std::string TempDir::Path(const std::string& name) const { return (m_dir / name).string(); }

std::u16string TempDir::WidePath(const std::string& name) const
{
    const std::string p = Path(name);
    return std::u16string(p.begin(), p.end());  // the folder and the names used here are ASCII
}

}  // namespace zptest
