// Paths that name no regular file, each named like a medium of the test: a FIFO without a writer,
// a socket, a folder, a symbolic link to /dev/zero and symbolic links to the first three, with
// the last error a refused open must leave. A reader that opens before it checks blocks for ever
// on the FIFO; the watchdog opens the FIFOs' writing ends after a delay, so such a fault fails
// the test as a slow row instead of hanging it.
#pragma once

#include <atomic>
#include <chrono>
#include <string>
#include <thread>
#include <vector>

#include "windows.h"
#include "zp/RegularFile.h"

namespace zptest {

struct SpecialFile {
    std::string name;  // relative to the folder
    DWORD error;       // the last error after the open is refused
};

class SpecialFiles {
public:
    // Made in folder for each extension (".jpg", ...): fifo.jpg, socket.jpg, folder.jpg,
    // dev-zero.jpg, link-fifo.jpg, link-socket.jpg, link-folder.jpg.
    SpecialFiles(const std::string& folder, const std::vector<std::string>& extensions);
    ~SpecialFiles();
    SpecialFiles(const SpecialFiles&) = delete;
    SpecialFiles& operator=(const SpecialFiles&) = delete;

    bool Valid() const { return m_valid; }
    // The files made, with the error each must end in.
    const std::vector<SpecialFile>& Files() const { return m_files; }
    // Their names alone.
    std::vector<std::string> Names() const;
    // From `after` on, until destruction, opens every FIFO's writing end again and again.
    void StartWatchdog(std::chrono::milliseconds after);

private:
    std::string m_folder;
    std::vector<SpecialFile> m_files;
    std::vector<std::string> m_fifos;
    std::vector<int> m_sockets;
    bool m_valid = true;
    std::atomic<bool> m_stop{false};
    std::thread m_watchdog;
};

}  // namespace zptest
