/*
 * Builds a set of awkward paths for each extension and notes beside each name the error that a
 * refused open must leave. The constructor does all the making and folds its failed steps into one
 * flag, so a test checks Valid() before it relies on Files(). The watchdog is optional and shares
 * just the FIFO list, which no longer changes by then, and the atomic stop flag. The destructor
 * ends that thread first and then closes the sockets; the files stay in the folder for its owner
 * to remove.
 */
#include "SpecialFiles.h"

#include <fcntl.h>
#include <sys/socket.h>
#include <sys/stat.h>
#include <sys/un.h>
#include <unistd.h>

#include <algorithm>
#include <cstring>

namespace zptest {

SpecialFiles::SpecialFiles(const std::string& folder, const std::vector<std::string>& extensions) : m_folder(folder)
{
    auto at = [&](const std::string& name) { return m_folder + "/" + name; };
    const DWORD kind = ERROR_BAD_FILE_TYPE, denied = ERROR_ACCESS_DENIED;
    for (const std::string& ext : extensions) {
        const std::string fifo = "fifo" + ext, socket = "socket" + ext, dir = "folder" + ext;
        m_valid &= ::mkfifo(at(fifo).c_str(), 0600) == 0;
        m_fifos.push_back(at(fifo));
        m_valid &= ::mkdir(at(dir).c_str(), 0700) == 0;
        const int sock = ::socket(AF_UNIX, SOCK_STREAM, 0);
        sockaddr_un addr{};
        addr.sun_family = AF_UNIX;
        const std::string path = at(socket);
        // The path needs room for its terminating null: where sun_path has 108 bytes, 107
        // characters fit. A longer one clears the flag, and the copy below is cut to stay inside
        // the array.
        m_valid &= sock >= 0 && path.size() < sizeof addr.sun_path;
        if (sock >= 0) {
            m_sockets.push_back(sock);
            std::memcpy(addr.sun_path, path.c_str(), std::min(path.size(), sizeof addr.sun_path - 1));
            m_valid &= ::bind(sock, reinterpret_cast<sockaddr*>(&addr), sizeof addr) == 0;
        }
        m_valid &= ::symlink("/dev/zero", at("dev-zero" + ext).c_str()) == 0;
        for (const std::string& target : {fifo, socket, dir})
            m_valid &= ::symlink(at(target).c_str(), at("link-" + target).c_str()) == 0;
        // Opening follows a link, so a link expects the error of its target.
        for (const SpecialFile& f : std::vector<SpecialFile>{{fifo, kind},
                                                           {socket, kind},
                                                           {dir, denied},
                                                           {"dev-zero" + ext, kind},
                                                           {"link-" + fifo, kind},
                                                           {"link-" + socket, kind},
                                                           {"link-" + dir, denied}})
            m_files.push_back(f);
    }
}

SpecialFiles::~SpecialFiles()
{
    // The flag comes before the join, or the watchdog would loop on and the join would never
    // return.
    m_stop = true;
    if (m_watchdog.joinable())
        m_watchdog.join();
    for (int s : m_sockets)
        ::close(s);
}

std::vector<std::string> SpecialFiles::Names() const
{
    std::vector<std::string> names;
    for (const SpecialFile& f : m_files)
        names.push_back(f.name);
    return names;
}

void SpecialFiles::StartWatchdog(std::chrono::milliseconds after)
{
    m_watchdog = std::thread([this, after] {
        const auto start = std::chrono::steady_clock::now();
        while (!m_stop) {
            if (std::chrono::steady_clock::now() - start >= after) {
                // A reader stuck opening the FIFO is let through (and then sees its end).
                for (const std::string& fifo : m_fifos) {
                    // With O_NONBLOCK this open fails at once when nobody is reading, so a
                    // negative descriptor is normal here.
                    const int fd = ::open(fifo.c_str(), O_WRONLY | O_NONBLOCK | O_CLOEXEC);
                    if (fd >= 0)
                        ::close(fd);
                }
            }
            std::this_thread::sleep_for(std::chrono::milliseconds(20));
        }
    });
}

}  // namespace zptest
