// What the stress and fault tests share: a host window in a frame as an application makes it, the
// application's message loop, a control window that records the reported positions, media files
// of every kind the host shows, and the process's threads, descriptors and resident memory.
#pragma once

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

#include "ZorbelPlayWnd.h"

namespace zp::stress {

CWinApp& App();

// The application's message loop for a while: pre-translation, then dispatch.
void Pump(int milliseconds);
// Pumps until the condition holds or the time is up; true when it held.
bool PumpUntil(const std::function<bool()>& condition, int timeoutMs = 10000);

CString Wide(const std::string& utf8);

// The process as the operating system sees it.
int ThreadCount();
int OpenDescriptors();
long ResidentKiB();  // after handing free memory back to the system

// True in a build with AddressSanitizer or ThreadSanitizer, whose allocators keep freed memory
// aside: resident memory says nothing about leaks there (LeakSanitizer does).
bool SanitizerAllocator();

// A count from the environment (for the CI's shorter runs), else the default.
int CountFromEnv(const char* name, int fallback);

// The files of one test, in a folder of its own removed afterwards.
class MediaFiles {
public:
    MediaFiles();
    ~MediaFiles();
    const std::filesystem::path& Dir() const { return m_dir; }
    std::string Video(double seconds = 2.0) const;  // H.264 with AAC, 160 x 120
    std::string Audio(double seconds = 2.0) const;  // AAC only
    std::string Ringtone(int ms = 1500) const;      // a MIDI file
    std::string Photo() const;                      // a PNG
    std::string AnimatedGif() const;                // four frames, endless loop
    std::string Missing() const;
    // A copy of `path` in this folder (so the test may remove or truncate it).
    std::string CopyOf(const std::string& path, const std::string& name) const;
    std::string Write(const std::string& name, const std::vector<std::uint8_t>& bytes) const;

private:
    std::filesystem::path m_dir;
};

// A window that keeps the last position the player reported to it.
class CPositionWnd : public CWnd {
public:
    std::atomic<LONGLONG> m_llLast{-1};
    std::atomic<int> m_nReports{0};

protected:
    LRESULT WindowProc(UINT message, WPARAM wParam, LPARAM lParam) override;
};

// A frame with the host window covering it and the position window as its control window.
class HostFixture : public testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    // Creates the host (again, after DestroyHost).
    void CreateHost();
    // SetMediaFile, then the control window for the player that type selects, as an application
    // does; the last reported position is forgotten.
    void Open(const std::string& path, int type);
    // Destroys the host window and deletes the object, as an application closing it does.
    void DestroyHost();
    // The host plays the good files of each kind afterwards: nothing that came before broke it.
    void ExpectHostStillPlays(const MediaFiles& files);
    // Waits until the reported position moves past `past`; false when it does not within the time.
    bool WaitForPositionPast(LONGLONG past, int timeoutMs = 10000);
    // True when the reported position stays put for `quietMs`.
    bool PositionSettles(int quietMs, int timeoutMs = 15000);

    CWnd m_frame;
    CZorbelPlayWnd* m_pHost = nullptr;
    CPositionWnd m_control;
};

}  // namespace zp::stress
