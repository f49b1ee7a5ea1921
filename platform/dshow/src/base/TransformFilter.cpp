// Negotiation, allocation and streaming of one-in, one-out filters.
#include "zp/dshow/TransformFilter.h"

#include <algorithm>

#include "amvideo.h"
#include "mmreg.h"

namespace zp::dshow {

// Joins an input and an output pin and runs each sample through Transform on the caller's thread.
// The output's types depend on the input's, so the input has to be connected first. Pause calls
// OnStartStreaming and sets m_streaming; Receive then fetches an output buffer, copies the
// sample's properties, transforms and delivers, until Stop clears the flag. m_lock covers state
// changes and m_receiveLock the sample in progress; where both are taken, m_lock comes first.
// Flushes, segments and end of stream go from the input pin to the owner and on downstream.
class TransformFilter::In final : public InputPin {
public:
    explicit In(TransformFilter* owner, std::u16string name) : InputPin(owner, std::move(name)), m_owner(owner) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override { return m_owner->CheckInputType(pmt); }
    HRESULT CompleteConnect(IPin*) override { return m_owner->OnSetInputType(m_mt); }
    void BreakConnect() override {
        m_owner->OnBreakInput();
        InputPin::BreakConnect();
    }
    HRESULT OnReceive(IMediaSample* sample) override { return m_owner->Receive(sample); }
    STDMETHODIMP EndOfStream() override {
        if (!IsConnected()) return VFW_E_NOT_CONNECTED;
        if (m_flushing) return S_OK;
        return m_owner->OnEndOfStream();
    }
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override;

private:
    TransformFilter* m_owner;
};

class TransformFilter::Out final : public OutputPin {
public:
    Out(TransformFilter* owner, std::u16string name, BasePin* input)
        : OutputPin(owner, std::move(name)), m_owner(owner), m_seeking(input) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        if (!m_owner->m_input->IsConnected()) return VFW_E_NOT_CONNECTED;
        return m_owner->CheckTransform(&m_owner->m_input->CurrentMediaType(), pmt);
    }
    HRESULT GetMediaType(int index, MediaType* mt) override {
        if (!m_owner->m_input->IsConnected()) return VFW_S_NO_MORE_ITEMS;
        return m_owner->GetOutputType(index, mt);
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        return m_owner->DecideBufferSize(allocator, request);
    }
    HRESULT CompleteConnect(IPin* peer) override {
        // The owner learns the type before the base class negotiates the allocator, which calls
        // back into DecideBufferSize.
        HRESULT hr = m_owner->OnSetOutputType(m_mt);
        if (FAILED(hr)) return hr;
        return OutputPin::CompleteConnect(peer);
    }
    void BreakConnect() override {
        m_owner->OnBreakOutput();
        OutputPin::BreakConnect();
    }
    STDMETHODIMP Connect(IPin* receiver, const AM_MEDIA_TYPE* pmt) override {
        if (!m_owner->m_input->IsConnected()) return VFW_E_NOT_CONNECTED;
        return OutputPin::Connect(receiver, pmt);
    }

protected:
    HRESULT QueryPinInterface(REFIID riid, void** ppv) override {
        if (IsEqualGUID(riid, IID_IMediaSeeking)) {
            *ppv = static_cast<IMediaSeeking*>(&m_seeking);
            AddRef();
            return S_OK;
        }
        return OutputPin::QueryPinInterface(riid, ppv);
    }

private:
    TransformFilter* m_owner;
    SeekingPassThru m_seeking;
};

STDMETHODIMP TransformFilter::In::BeginFlush() {
    // m_receiveLock is not taken here: Receive may hold it while blocked in GetBuffer or in the
    // peer, and waiting for it would keep the flush from reaching that peer.
    InputPin::BeginFlush();
    m_owner->OnBeginFlush();
    return m_owner->m_output->IsConnected() ? m_owner->m_output->DeliverBeginFlush() : S_OK;
}

STDMETHODIMP TransformFilter::In::EndFlush() {
    {
        // Waits until a Receive in progress has returned, so OnEndFlush can reset what Transform
        // uses.
        std::lock_guard<std::mutex> receiving(m_owner->m_receiveLock);
        m_owner->OnEndFlush();
    }
    HRESULT hr = m_owner->m_output->IsConnected() ? m_owner->m_output->DeliverEndFlush() : S_OK;
    // Comes last, so the peer has been told to end its flush before this pin ends its own.
    InputPin::EndFlush();
    return hr;
}

STDMETHODIMP TransformFilter::In::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    HRESULT hr = InputPin::NewSegment(start, stop, rate);
    if (FAILED(hr)) return hr;
    m_owner->OnNewSegment(start, stop, rate);
    return m_owner->m_output->IsConnected() ? m_owner->m_output->DeliverNewSegment(start, stop, rate) : S_OK;
}

TransformFilter::TransformFilter(REFCLSID clsid, std::u16string inputName, std::u16string outputName)
    : BaseFilter(clsid),
      m_input(std::make_unique<In>(this, std::move(inputName))),
      m_output(std::make_unique<Out>(this, std::move(outputName), m_input.get())) {}

TransformFilter::~TransformFilter() = default;

BasePin* TransformFilter::GetPin(int index) {
    if (index == 0) return m_input.get();
    if (index == 1) return m_output.get();
    return nullptr;
}

BasePin& TransformFilter::InputPinRef() { return *m_input; }
BasePin& TransformFilter::OutputPinRef() { return *m_output; }
const MediaType& TransformFilter::InputType() const { return m_input->CurrentMediaType(); }
const MediaType& TransformFilter::OutputType() const { return m_output->CurrentMediaType(); }
bool TransformFilter::IsInputConnected() const { return m_input->IsConnected(); }
bool TransformFilter::IsOutputConnected() const { return m_output->IsConnected(); }

HRESULT TransformFilter::QueryFilterInterface(REFIID riid, void** ppv) { return BaseFilter::QueryFilterInterface(riid, ppv); }

STDMETHODIMP TransformFilter::Stop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    HRESULT hr = BaseFilter::Stop();
    if (m_streaming) {
        // Downstream is stopped already, so a sample being transformed finishes soon.
        std::lock_guard<std::mutex> receiving(m_receiveLock);
        // With m_receiveLock held no Transform is running, so OnStopStreaming can free its
        // resources; a later Receive gets VFW_E_WRONG_STATE.
        m_streaming = false;
        OnStopStreaming();
    }
    return hr;
}

STDMETHODIMP TransformFilter::Pause() {
    if (m_state == State_Stopped) OnBeforeStreaming();
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state == State_Stopped && m_input->IsConnected() && m_output->IsConnected() && !m_streaming) {
        // If this fails, the base class is not paused and the filter stays stopped. m_streaming is
        // set only after success, so Receive refuses samples until the preparation is done.
        HRESULT hr = OnStartStreaming();
        if (FAILED(hr)) return hr;
        std::lock_guard<std::mutex> receiving(m_receiveLock);
        m_streaming = true;
    }
    return BaseFilter::Pause();
}

HRESULT TransformFilter::GetOutputType(int index, MediaType* mt) {
    if (index != 0) return VFW_S_NO_MORE_ITEMS;
    *mt = m_input->CurrentMediaType();
    return S_OK;
}

LONG TransformFilter::SampleSizeOf(const AM_MEDIA_TYPE& mt) {
    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.cbFormat >= sizeof(VIDEOINFOHEADER) && mt.pbFormat) {
        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
        if (vih->bmiHeader.biSizeImage) return LONG(vih->bmiHeader.biSizeImage);
        // A negative height marks a top-down picture; the size needs its absolute value.
        LONG h = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        // Rows are padded to 4 bytes: 101 pixels of 24 bits take 303 bytes, padded to 304, so 50
        // rows need 15,200.
        return LONG(DIBWIDTHBYTES(vih->bmiHeader) * DWORD(h));
    }
    // A size of 0 or 1 says nothing useful about a whole buffer; such types end in 0, which
    // DecideBufferSize treats as unknown.
    if (mt.bFixedSizeSamples && mt.lSampleSize > 1) return LONG(mt.lSampleSize);
    return 0;
}

HRESULT TransformFilter::DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) {
    if (!allocator || !request) return E_POINTER;
    LONG size = SampleSizeOf(m_output->CurrentMediaType());
    if (IsEqualGUID(m_output->CurrentMediaType().majortype, MEDIATYPE_Audio) || size <= 0) {
        // Audio (and unknown) buffers follow the input's, scaled by the byte rate change.
        ALLOCATOR_PROPERTIES in{};
        CComPtr<IMemAllocator> inAlloc;
        if (SUCCEEDED(m_input->GetAllocator(&inAlloc)) && inAlloc) inAlloc->GetProperties(&in);
        LONG inSize = in.cbBuffer > 0 ? in.cbBuffer : 65536;
        const auto* wi = m_input->CurrentMediaType().Format<WAVEFORMATEX>();
        const auto* wo = m_output->CurrentMediaType().Format<WAVEFORMATEX>();
        if (wi && wo && wi->nAvgBytesPerSec > 0) {
            double ratio = double(wo->nAvgBytesPerSec) / double(wi->nAvgBytesPerSec);
            // From 88,200 to 176,400 bytes per second the ratio is 2, so 65,536 input bytes ask
            // for 135,168. The added 4096 bytes leave room for output beyond the exact ratio, such
            // as frames a resampler held back earlier.
            inSize = LONG(double(inSize) * ratio) + 4096;
        }
        size = std::max(size, inSize);
    }
    ALLOCATOR_PROPERTIES want = *request;
    // The peer's request is a lower bound: count and size are only raised, to at least 4 buffers
    // of size bytes.
    want.cBuffers = std::max<LONG>(want.cBuffers, 4);
    want.cbBuffer = std::max<LONG>(want.cbBuffer, size);
    if (want.cbAlign <= 0) want.cbAlign = 16;
    ALLOCATOR_PROPERTIES actual{};
    HRESULT hr = allocator->SetProperties(&want, &actual);
    if (FAILED(hr)) return hr;
    // An allocator may grant less than was asked for, and a buffer below size might not hold a
    // whole output sample.
    return actual.cbBuffer >= size ? S_OK : E_FAIL;
}

void TransformFilter::CopySampleProperties(IMediaSample* from, IMediaSample* to) {
    REFERENCE_TIME start = 0, stop = 0;
    HRESULT hr = from->GetTime(&start, &stop);
    // VFW_S_NO_STOP_TIME is a success code too, so the test is for S_OK itself. When the input has
    // no times, none are set.
    if (hr == S_OK)
        to->SetTime(&start, &stop);
    else if (hr == VFW_S_NO_STOP_TIME)
        to->SetTime(&start, nullptr);
    // These queries answer no with S_FALSE, which SUCCEEDED would take for yes.
    to->SetSyncPoint(from->IsSyncPoint() == S_OK);
    to->SetPreroll(from->IsPreroll() == S_OK);
    to->SetDiscontinuity(from->IsDiscontinuity() == S_OK);
    LONGLONG ms = 0, me = 0;
    if (from->GetMediaTime(&ms, &me) == S_OK) to->SetMediaTime(&ms, &me);
}

HRESULT TransformFilter::Transform(IMediaSample*, IMediaSample*) { return E_NOTIMPL; }

HRESULT TransformFilter::GetDeliveryBuffer(IMediaSample** sample) { return m_output->GetDeliveryBuffer(sample); }

HRESULT TransformFilter::DeliverOutput(IMediaSample* sample) {
    if (!m_output->IsConnected()) return VFW_E_NOT_CONNECTED;
    return m_output->Deliver(sample);
}

// Without a peer there is nobody to tell, so this counts as success, unlike in DeliverOutput.
HRESULT TransformFilter::DeliverEndOfStream() {
    return m_output->IsConnected() ? m_output->DeliverEndOfStream() : S_OK;
}

HRESULT TransformFilter::OnEndOfStream() { return DeliverEndOfStream(); }

HRESULT TransformFilter::Receive(IMediaSample* in) {
    // Held through Deliver as well, so samples leave one at a time, and Stop and EndFlush wait for
    // the whole pass.
    std::lock_guard<std::mutex> receiving(m_receiveLock);
    if (!m_streaming) return VFW_E_WRONG_STATE;
    if (!m_output->IsConnected()) return VFW_E_NOT_CONNECTED;
    CComPtr<IMediaSample> out;
    HRESULT hr = m_output->GetDeliveryBuffer(&out);
    if (FAILED(hr)) return hr;
    CopySampleProperties(in, out);
    hr = Transform(in, out);
    // S_FALSE from Transform means no output for this input: the buffer is released undelivered,
    // and upstream sees S_OK and carries on.
    if (hr != S_OK) return SUCCEEDED(hr) ? S_OK : hr;
    return m_output->Deliver(out);
}

}  // namespace zp::dshow
