// The device's own event thread: delivers content events to the callbacks outside every lock.
#pragma once

#include "ContentPlayer.h"

#include <condition_variable>
#include <deque>
#include <mutex>
#include <thread>

namespace zp::emu {

class EventDispatcher {
public:
    ~EventDispatcher() { Stop(); }
    void Start();
    // Drops undelivered events and returns when no callback runs (unless called from one).
    void Stop();
    void Post(std::vector<PendingEvent>& events, MapiPhraseEventHandler phraseHandler);

private:
    struct Item {
        PendingEvent event;
        MapiPhraseEventHandler phraseHandler;
    };
    void Run();

    std::mutex m_mutex;
    std::condition_variable m_wake;
    std::deque<Item> m_queue;
    bool m_running = false;
    std::thread m_thread;
};

}  // namespace zp::emu
