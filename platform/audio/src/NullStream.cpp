/*
 * Plays to no hardware: a worker thread asks the callback for audio at the pace of the clock and
 * passes each chunk to the capture. Stop clears the running flag, wakes the thread and joins it.
 * The mutex guards the flag and the thread handle, and is released while the callback runs.
 */
#include "NullStream.h"

#include <algorithm>
#include <chrono>
#include <vector>

namespace zp::audio {

NullStream::NullStream(const Format& format, PullCallback pull) : m_format(format), m_pull(std::move(pull)) {}

NullStream::~NullStream() { Stop(); }

void NullStream::Start() {
    std::lock_guard lock(m_mutex);
    if (m_running)
        return;
    m_running = true;
    m_thread = std::thread(&NullStream::Run, this);
}

void NullStream::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        // Taken out under the lock but joined after it, since Run needs the lock to see the flag.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (thread.joinable() && thread.get_id() != std::this_thread::get_id())
        thread.join();
    else if (thread.joinable())
        thread.detach();  // stopped from its own callback: the loop ends after this pull
}

void NullStream::Run() {
    using Clock = std::chrono::steady_clock;
    const int chunk = std::max(1, m_format.sampleRate / 100);  // 10 ms
    std::vector<std::int16_t> buffer(static_cast<std::size_t>(chunk) * m_format.channels);
    const auto start = Clock::now();
    std::int64_t pulled = 0;
    std::unique_lock lock(m_mutex);
    while (m_running) {
        // Pull as many frames as real time has consumed since the start, in 10 ms chunks.
        auto elapsed = std::chrono::duration<double>(Clock::now() - start).count();
        // Counted from the start, not the last wake, so lateness does not add up: at 35 ms and
        // 48000 Hz, 1680 frames are due, three chunks of 480 go out and 240 wait.
        auto due = static_cast<std::int64_t>(elapsed * m_format.sampleRate);
        while (m_running && due - pulled >= chunk) {
            lock.unlock();
            std::fill(buffer.begin(), buffer.end(), 0);
            if (m_pull) m_pull(buffer.data(), chunk);
            capture::Mix(m_cursor, m_format, buffer.data(), chunk);
            pulled += chunk;
            lock.lock();
        }
        auto next = start + std::chrono::duration_cast<Clock::duration>(
                                std::chrono::duration<double>(static_cast<double>(pulled + chunk) / m_format.sampleRate));
        m_wake.wait_until(lock, next, [this] { return !m_running; });
    }
}

}  // namespace zp::audio
