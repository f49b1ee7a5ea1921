// Paths that name something other than a regular file, made in a test's folder: a FIFO without a
// writer (a blocking open would hang), a socket, a folder, symbolic links to each and to
// /dev/zero, with the error each must end in.
#pragma once

#include <string>
#include <vector>

#include "TempDir.h"
#include "windows.h"

namespace zptest {

struct SpecialFile {
    std::string name;
    DWORD error;  // the last error after the open is refused
};

// Makes the special files, their names ending in the extension (".gif"). Empty on failure.
std::vector<SpecialFile> MakeSpecialFiles(const TempDir& dir, const std::string& extension);

}  // namespace zptest
