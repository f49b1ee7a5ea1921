// Push source and capture sink for filter tests.
#include "TestFilters.h"

#include <chrono>
#include <cstring>

namespace zp::test {

// Provides both ends of a test chain and the helpers that drive it. The source offers one fixed
// media type and asks a generator callback for each buffer until that returns zero or less; the
// sink copies what it receives under a lock, so a test thread can wait for samples and read them
// during streaming. The chain helpers expect filters listed upstream first and belong in the order
// run, stop, disconnect.
class PushSource::Stream final : public dshow::SourceStream {
public:
    Stream(PushSource* owner, const AM_MEDIA_TYPE& mt, long bufferSize, SampleGenerator generator, int buffers)
        : SourceStream(owner, u"Out"),
          m_type(mt),
          m_bufferSize(bufferSize),
          m_generator(std::move(generator)),
          m_buffers(buffers) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override { return pmt && m_type.Equals(*pmt) ? S_OK : S_FALSE; }
    HRESULT GetMediaType(int index, dshow::MediaType* mt) override {
        // There is a single type, at index 0. The code returned for others is a success code, so
        // callers have to compare with S_OK to notice the end.
        if (index != 0) return VFW_S_NO_MORE_ITEMS;
        *mt = m_type;
        return S_OK;
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        ALLOCATOR_PROPERTIES want = *request;
        // The downstream request is raised where needed but never lowered: asked for 4 buffers
        // with m_buffers at 2, it stays 4. An alignment of 0 becomes 1, since standard allocators
        // refuse zero.
        want.cBuffers = std::max<LONG>(want.cBuffers, m_buffers);
        want.cbBuffer = std::max<LONG>(want.cbBuffer, LONG(m_bufferSize));
        want.cbAlign = std::max<LONG>(want.cbAlign, 1);
        ALLOCATOR_PROPERTIES actual{};
        return allocator->SetProperties(&want, &actual);
    }
    // Restarts the numbering, so a source that is stopped and run again produces its data from the
    // beginning.
    void OnThreadStart() override { m_index = 0; }
    HRESULT FillBuffer(IMediaSample* sample) override {
        BYTE* data = nullptr;
        sample->GetPointer(&data);
        REFERENCE_TIME start = 0, stop = 0;
        // The generator gets the real size of the sample, which can differ from m_bufferSize
        // because the allocator has the last word.
        const long n = m_generator(m_index++, data, sample->GetSize(), start, stop);
        // S_FALSE tells the base class that the stream is over, and this sample is not filled in.
        if (n <= 0) return S_FALSE;
        sample->SetActualDataLength(n);
        sample->SetTime(&start, &stop);
        sample->SetSyncPoint(TRUE);
        return S_OK;
    }

private:
    dshow::MediaType m_type;
    long m_bufferSize;
    SampleGenerator m_generator;
    int m_buffers;
    int m_index = 0;
};

PushSource::PushSource(const AM_MEDIA_TYPE& mt, long bufferSize, SampleGenerator generator, int buffers)
    : BaseFilter(GUID_NULL), m_stream(std::make_unique<Stream>(this, mt, bufferSize, std::move(generator), buffers)) {}
// The thread calls into the stream and its generator, so it has to end before they are destroyed.
PushSource::~PushSource() { m_stream->StopThread(); }
dshow::BasePin* PushSource::GetPin(int index) { return index == 0 ? m_stream.get() : nullptr; }
IPin* PushSource::Output() { return m_stream.get(); }

CaptureSink::CaptureSink(REFGUID majorType) : RendererBase(GUID_NULL, u"In"), m_major(majorType) {}

HRESULT CaptureSink::CheckMediaType(const AM_MEDIA_TYPE* pmt) {
    // Only the major type is compared, so a sink for video takes any video subtype and size.
    return pmt && pmt->majortype == m_major ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
}

HRESULT CaptureSink::DoRenderSample(IMediaSample* sample) {
    BYTE* data = nullptr;
    sample->GetPointer(&data);
    const LONG n = sample->GetActualDataLength();
    std::lock_guard<std::mutex> guard(m_lock);
    // The bytes are copied because the allocator can reuse the buffer once the sample is released.
    // Only the actual length is taken, not the full buffer size.
    m_samples.emplace_back(data, data + n);
    m_arrived.notify_all();
    return S_OK;
}

bool CaptureSink::WaitForSamples(size_t count, int timeoutMs) {
    std::unique_lock<std::mutex> guard(m_lock);
    // The condition is tested before waiting, so samples that came earlier count and a spurious
    // wake-up does no harm. On timeout the result is false unless enough have arrived by then.
    return m_arrived.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return m_samples.size() >= count; });
}

std::vector<std::vector<BYTE>> CaptureSink::Samples() {
    std::lock_guard<std::mutex> guard(m_lock);
    // Returns a copy made under the lock, which later samples can't change while the caller reads
    // it.
    return m_samples;
}

IPin* CaptureSink::InputPin() { return &Input(); }

void RunChain(const std::vector<IBaseFilter*>& filters, IReferenceClock* clock) {
    for (IBaseFilter* f : filters) f->SetSyncSource(clock);
    REFERENCE_TIME start = 0;
    // All filters get the same start time, so sample times count from now on that clock. Without a
    // clock the start stays 0.
    if (clock) clock->GetTime(&start);
    // Downstream first, as a graph does, so every filter is ready for what reaches it.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Pause();
    // A second pass, so no filter runs before all of them have been told to pause.
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Run(start);
}

void StopChain(const std::vector<IBaseFilter*>& filters) {
    for (auto it = filters.rbegin(); it != filters.rend(); ++it) (*it)->Stop();
    // Drops the references to the clock, which may belong to one of these filters and would
    // otherwise keep it alive.
    for (IBaseFilter* f : filters) f->SetSyncSource(nullptr);
}

void DisconnectAll(const std::vector<IBaseFilter*>& filters) {
    for (IBaseFilter* f : filters) {
        CComPtr<IEnumPins> pins;
        if (FAILED(f->EnumPins(&pins))) continue;
        IPin* pin = nullptr;
        ULONG got = 0;
        while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
            CComPtr<IPin> peer;
            // Each pin keeps its own record of the connection, so both ends are told. The peer
            // goes first, while this pin can still name it.
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) peer->Disconnect();
            pin->Disconnect();
            pin->Release();
        }
    }
}

CComPtr<IPin> PinOf(IBaseFilter* filter, PIN_DIRECTION dir, int n) {
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins))) return nullptr;
    IPin* pin = nullptr;
    ULONG got = 0;
    while (pins->Next(1, &pin, &got) == S_OK && got == 1) {
        CComPtr<IPin> held;
        // Takes over the reference from Next without adding one, so a pin that doesn't match is
        // released at the end of the pass.
        held.Attach(pin);
        PIN_DIRECTION d;
        // The counter drops only for pins of the wanted direction: with n = 1 the first match
        // lowers it to 0 and the second is returned.
        if (SUCCEEDED(pin->QueryDirection(&d)) && d == dir && n-- == 0) return held;
    }
    return nullptr;
}

}  // namespace zp::test
