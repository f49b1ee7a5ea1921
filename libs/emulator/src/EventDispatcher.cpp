/*
 * Delivers events one at a time, in the order posted, on a thread of its own. Post copies them
 * into the queue and Run calls each with the mutex released, so a callback may post or stop;
 * events posted before Start or after Stop are dropped.
 */
#include "EventDispatcher.h"

namespace zp::emu {

void EventDispatcher::Start() {
    std::lock_guard lock(m_mutex);
    if (m_running) return;
    m_running = true;
    m_thread = std::thread(&EventDispatcher::Run, this);
}

void EventDispatcher::Stop() {
    std::thread thread;
    {
        std::lock_guard lock(m_mutex);
        m_running = false;
        m_queue.clear();
        // Taken out under the lock but joined without it, since Run needs the mutex to see
        // m_running fall.
        thread = std::move(m_thread);
    }
    m_wake.notify_all();
    if (!thread.joinable()) return;
    if (thread.get_id() == std::this_thread::get_id())
        thread.detach();  // a callback ended the device: its loop returns after the callback
    else
        thread.join();
}

void EventDispatcher::Post(std::vector<PendingEvent>& events, MapiPhraseEventHandler phraseHandler) {
    if (events.empty()) return;
    {
        std::lock_guard lock(m_mutex);
        if (m_running)
            for (auto& e : events) m_queue.push_back({e, phraseHandler});
    }
    events.clear();
    m_wake.notify_one();
}

void EventDispatcher::Run() {
    std::unique_lock lock(m_mutex);
    while (true) {
        m_wake.wait(lock, [this] { return !m_running || !m_queue.empty(); });
        if (!m_running) return;
        // Copied, because Stop may clear the queue during the callback.
        Item item = m_queue.front();
        m_queue.pop_front();
        lock.unlock();
        if (item.event.phrase) {
            if (item.phraseHandler) {
                MapiPhraseEvent record{0, item.event.code, 0};
                item.phraseHandler(&record);
            }
        } else if (item.event.callback) {
            item.event.callback(item.event.handle, item.event.code, item.event.user);
        }
        lock.lock();
    }
}

}  // namespace zp::emu
