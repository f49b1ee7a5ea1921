/*
 * Run publishes one job under m_lock, wakes the helpers in Loop, and takes slices beside them
 * through TakeLocked until none is left. Each thread runs its slice unlocked and lowers m_pending
 * afterwards; Run returns when that reaches zero. There is room for one job's state, so calls to
 * Run must not overlap.
 */
#include "filters/SliceWorkers.h"

namespace zp::dshow {

SliceWorkers::SliceWorkers(int helpers) {
    for (int i = 0; i < helpers; ++i) m_threads.emplace_back([this] { Loop(); });
}

SliceWorkers::~SliceWorkers() {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_quit = true;
    }
    m_wake.notify_all();
    for (auto& t : m_threads) t.join();
}

int SliceWorkers::TakeLocked() { return m_job && m_next < m_count ? m_next++ : -1; }

void SliceWorkers::Run(int count, const std::function<void(int)>& job) {
    if (count <= 0) return;
    std::unique_lock<std::mutex> lock(m_lock);
    m_job = &job;
    m_count = count;
    m_next = 0;
    m_pending = count;
    m_wake.notify_all();
    for (int i; (i = TakeLocked()) >= 0;) {
        lock.unlock();
        job(i);
        lock.lock();
        --m_pending;
    }
    m_done.wait(lock, [this] { return m_pending == 0; });
    // Every slice is finished: no helper touches the job any more.
    m_job = nullptr;
    m_count = 0;
}

void SliceWorkers::Loop() {
    std::unique_lock<std::mutex> lock(m_lock);
    for (;;) {
        m_wake.wait(lock, [this] { return m_quit || (m_job && m_next < m_count); });
        if (m_quit) return;
        const int i = TakeLocked();
        const std::function<void(int)>* job = m_job;
        lock.unlock();
        (*job)(i);
        lock.lock();
        // m_pending falls after the slice has run, not when it is taken, so zero means finished
        // work.
        if (--m_pending == 0) m_done.notify_all();
    }
}

}  // namespace zp::dshow
