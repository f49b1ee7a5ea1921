// Paths that name no regular file, each named like a picture: a FIFO without a writer, a socket,
// a folder, a symbolic link to /dev/zero and symbolic links to the first three. A reader that
// opens before it checks blocks for ever on the FIFO; a watchdog opens the FIFOs' writing ends
// after a delay, so such a fault fails the test as a slow row instead of hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

namespace zptest {

class SpecialFiles {
public:
    // Made in folder for each extension (".jpg", ...): fifo.jpg, socket.jpg, folder.jpg,
    // dev-zero.jpg, link-fifo.jpg, link-socket.jpg, link-folder.jpg.
    SpecialFiles(const std::string& folder, const std::vector<std::string>& extensions);
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    bool Valid() const { return m_valid; }
    // The names made, relative to the folder.
    const std::vector<std::string>& Names() const { return m_names; }
    // From `after` on, until destruction, opens every FIFO's writing end again and again.
    void StartWatchdog(std::chrono::milliseconds after);

private:
    std::string m_folder;
    std::vector<std::string> m_names;
    std::vector<std::string> m_fifos;
    std::vector<int> m_sockets;
    bool m_valid = true;
    std::atomic<bool> m_stop{false};
    std::thread m_watchdog;
};

}  // namespace zptest
