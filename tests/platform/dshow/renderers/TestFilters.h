// Filters that tests put around the filter under test: a push source that delivers generated
// samples of one media type, and a sink that keeps a copy of every sample it receives. They run
// without a graph manager: tests connect the pins and change the states themselves.
#pragma once

#include <condition_variable>
#include <functional>
#include <memory>
#include <mutex>
#include <vector>

#include "zp/dshow/RendererBase.h"
#include "zp/dshow/SourceStream.h"

namespace zp::test {

// Fills sample `index` (its buffer holds `size` bytes): returns the bytes written, or 0 for the end.
using SampleGenerator = std::function<long(int index, BYTE* data, long size, REFERENCE_TIME& start, REFERENCE_TIME& stop)>;

class PushSource final : public dshow::BaseFilter {
public:
    // `buffers` is how many samples the pin's allocator holds.
    PushSource(const AM_MEDIA_TYPE& mt, long bufferSize, SampleGenerator generator, int buffers = 2);
    ~PushSource() override;

    int GetPinCount() override { return 1; }
    dshow::BasePin* GetPin(int index) override;
    IPin* Output();

private:
    class Stream;
    std::unique_ptr<Stream> m_stream;
};

class CaptureSink final : public dshow::RendererBase {
public:
    explicit CaptureSink(REFGUID majorType);

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT DoRenderSample(IMediaSample* sample) override;

    // Waits until `count` samples arrived; false on timeout.
    bool WaitForSamples(size_t count, int timeoutMs);
    std::vector<std::vector<BYTE>> Samples();
    IPin* InputPin();

private:
    GUID m_major;
    std::mutex m_lock;
    std::condition_variable m_arrived;
    std::vector<std::vector<BYTE>> m_samples;
};

// Creates a filter with a reference for the caller.
template <class T, class... Args>
CComPtr<T> Make(Args&&... args) {
    CComPtr<T> p;
    p.Attach(new T(std::forward<Args>(args)...));
    p.p->AddRef();
    return p;
}

// Runs filters (upstream first in the list) without a clock, and stops them again.
void RunChain(const std::vector<IBaseFilter*>& filters, IReferenceClock* clock = nullptr);
void StopChain(const std::vector<IBaseFilter*>& filters);
// Disconnects both ends of every connection of the filters, so their references go.
void DisconnectAll(const std::vector<IBaseFilter*>& filters);
// The n-th pin of a direction.
CComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int n = 0);

}  // namespace zp::test
