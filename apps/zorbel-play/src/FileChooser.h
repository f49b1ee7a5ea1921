// Opening a file from the window with the desktop's file chooser: the XDG desktop portal over
// D-Bus when a session bus has one, else zenity or kdialog where installed, run as a child process
// with its arguments (never through a shell). The chooser runs off the user-interface thread and
// reports with WM_APP_FILE_CHOSEN to the window that asked; without any chooser the caller shows
// its own list of the folder.
#pragma once

#include <windows.h>

#include <sys/types.h>

#include <atomic>
#include <mutex>
#include <string>
#include <thread>

// Posted to the asking window when the chooser closed; TakeResult gives the path.
#define WM_APP_FILE_CHOSEN (WM_APP + 41)

class CFileChooser {
public:
    CFileChooser() = default;
    CFileChooser(const CFileChooser&) = delete;
    CFileChooser& operator=(const CFileChooser&) = delete;
    // A chooser still open is closed and waited for.
    ~CFileChooser();

    // Starts a chooser in the folder (the operating system's bytes); false when none is there.
    bool Start(HWND hNotify, const std::string& folder);
    bool IsBusy() const { return m_bBusy; }
    // The path chosen (empty when the chooser was cancelled or failed), once WM_APP_FILE_CHOSEN came.
    std::string TakeResult();
    // Which chooser Start would use: "portal", "zenity", "kdialog" or "" for none.
    static std::string Available();

private:
    void Run(HWND hNotify, std::string kind, std::string folder);
    std::string RunChild(const std::string& program, const std::string& folder);
    std::string RunPortal(const std::string& folder);

    std::thread m_thread;
    std::mutex m_mutex;
    std::string m_result;
    std::atomic<bool> m_bBusy{false};
    std::atomic<bool> m_bCancel{false};
    std::atomic<pid_t> m_child{0};
};
