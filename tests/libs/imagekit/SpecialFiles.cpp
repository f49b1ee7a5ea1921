/*
 * Makes a FIFO, a folder and a bound socket, then symbolic links to them and to a device, and
 * pairs each name with its expected error. Any failing step returns an empty list, and what was
 * already made is left for the TempDir to remove.
 */
#include "SpecialFiles.h"

#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>

#include "zp/RegularFile.h"

namespace zptest {

std::vector<SpecialFile> MakeSpecialFiles(const TempDir& dir, const std::string& ext) {
    const std::string fifo = dir.Path("fifo" + ext), sock = dir.Path("sock" + ext), folder = dir.Path("folder" + ext);
    if (::mkfifo(fifo.c_str(), 0600) != 0 || ::mkdir(folder.c_str(), 0700) != 0) return {};
    const int s = ::socket(AF_UNIX, SOCK_STREAM, 0);
    if (s < 0) return {};
    sockaddr_un addr{};
    addr.sun_family = AF_UNIX;
    // The strict comparison leaves room for the final zero, which the zeroed addr already
    // provides.
    if (sock.size() >= sizeof addr.sun_path) return {};
    std::copy(sock.begin(), sock.end(), addr.sun_path);
    // Binding is what creates the socket's entry in the folder.
    const bool bound = ::bind(s, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
    ::close(s);  // the socket file stays
    if (!bound) return {};
    std::vector<SpecialFile> files = {
        {"fifo" + ext, ERROR_BAD_FILE_TYPE},
        {"sock" + ext, ERROR_BAD_FILE_TYPE},
        {"folder" + ext, ERROR_ACCESS_DENIED},
    };
    for (const std::string target : {"fifo", "sock", "folder"}) {
        const std::string link = "link-to-" + target + ext;
        if (::symlink(dir.Path(target + ext).c_str(), dir.Path(link).c_str()) != 0) return {};
        // A link is expected to fail with its target's error.
        files.push_back({link, target == "folder" ? static_cast<DWORD>(ERROR_ACCESS_DENIED) : static_cast<DWORD>(ERROR_BAD_FILE_TYPE)});
    }
    if (::symlink("/dev/zero", dir.Path("dev-zero" + ext).c_str()) != 0) return {};
    files.push_back({"dev-zero" + ext, ERROR_BAD_FILE_TYPE});
    return files;
}

}  // namespace zptest
