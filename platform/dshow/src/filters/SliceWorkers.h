// A few threads that share one job cut into slices: the caller works on slices too and returns
// once every slice is done. Made for the file source's turned copies of large pictures.
#pragma once

#include <condition_variable>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

namespace zp::dshow {

class SliceWorkers {
public:
    // `helpers` threads besides the caller's.
    explicit SliceWorkers(int helpers);
    ~SliceWorkers();
    SliceWorkers(const SliceWorkers&) = delete;
    SliceWorkers& operator=(const SliceWorkers&) = delete;

    // Runs job(0) .. job(count - 1), spread over the threads.
    void Run(int count, const std::function<void(int)>& job);

private:
    void Loop();
    // Takes the next slice under the lock; -1 when none is left.
    int TakeLocked();

    std::mutex m_lock;
    std::condition_variable m_wake;  // a job came, or the end
    std::condition_variable m_done;  // the last slice finished
    const std::function<void(int)>* m_job = nullptr;
    int m_count = 0, m_next = 0, m_pending = 0;
    bool m_quit = false;
    std::vector<std::thread> m_threads;
};

}  // namespace zp::dshow
