// An output pin with its own streaming thread: the thread asks FillBuffer for each sample and
// pushes it downstream until FillBuffer reports the end (S_FALSE), an error, or the pin stops.
#pragma once

#include <atomic>
#include <thread>

#include "zp/dshow/OutputPin.h"

namespace zp::dshow {

class SourceStream : public OutputPin {
public:
    SourceStream(BaseFilter* filter, std::u16string name);
    ~SourceStream() override;

    // S_OK: deliver the sample; S_FALSE: end of stream; an error aborts the stream.
    virtual HRESULT FillBuffer(IMediaSample* sample) = 0;
    // Called on the streaming thread before the first FillBuffer.
    virtual void OnThreadStart() {}
    // Wakes FillBuffer when it waits for data and StopThread wants the thread to end.
    virtual void WakeThread() {}

    HRESULT Active() override;
    HRESULT Inactive() override;

    // Starts and stops the thread without a state change (a seek restarts it).
    void StartThread();
    void StopThread();
    bool StopRequested() const { return m_stop.load(); }
    bool ThreadRunning() const { return m_thread.joinable(); }

private:
    void ThreadProc();

    std::thread m_thread;
    std::atomic<bool> m_stop{false};
};

}  // namespace zp::dshow
