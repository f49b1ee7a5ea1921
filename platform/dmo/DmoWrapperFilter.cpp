// Pins and streaming of the media object wrapper filter.
#include "DmoWrapperFilter.h"

#include <algorithm>

#include "uuids.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dmo/MediaBuffer.h"

namespace zp::dmo {
namespace {

// Lower limit for the number of output buffers; a downstream request for more is honoured.
constexpr LONG kOutputBuffers = 4;
// Stands in for the upstream buffer size when that is unknown.
constexpr LONG kDefaultBufferBytes = 64 * 1024;

}  // namespace

// Lets the object's input stream 0 decide on types and hands samples, flushes and segments to the
// filter, which does the streaming work.
class DmoWrapperFilter::InPin final : public dshow::InputPin {
public:
    explicit InPin(DmoWrapperFilter* owner) : InputPin(owner, u"in0"), m_owner(owner) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        if (!pmt || !m_owner->m_pObject) return VFW_E_TYPE_NOT_ACCEPTED;
        // The test-only flag asks the object without changing its current type. Any answer other
        // than S_OK, S_FALSE included, counts as a refusal.
        return m_owner->m_pObject->SetInputType(0, pmt, DMO_SET_TYPEF_TEST_ONLY) == S_OK ? S_OK : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int index, dshow::MediaType* mt) override {
        if (!m_owner->m_pObject || index < 0) return VFW_S_NO_MORE_ITEMS;
        DMO_MEDIA_TYPE t{};
        if (m_owner->m_pObject->GetInputType(0, DWORD(index), &t) != S_OK) return VFW_S_NO_MORE_ITEMS;
        *mt = t;
        // The format block and any interface in t belong to the caller of GetInputType, so they
        // are released once mt has been assigned.
        MoFreeMediaType(&t);
        return S_OK;
    }
    HRESULT CompleteConnect(IPin*) override { return m_owner->m_pObject->SetInputType(0, &m_mt, 0); }
    void BreakConnect() override {
        if (m_owner->m_pObject) m_owner->m_pObject->SetInputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
        InputPin::BreakConnect();
    }
    HRESULT OnReceive(IMediaSample* sample) override { return m_owner->Receive(sample); }
    STDMETHODIMP EndOfStream() override {
        if (!IsConnected()) return VFW_E_NOT_CONNECTED;
        // Data before a flush is being thrown away, so an end of stream arriving during one is
        // swallowed and not sent downstream.
        if (m_flushing) return S_OK;
        return m_owner->EndOfStream();
    }
    STDMETHODIMP BeginFlush() override {
        InputPin::BeginFlush();
        m_owner->BeginFlush();
        return S_OK;
    }
    STDMETHODIMP EndFlush() override {
        // The order is the reverse of BeginFlush: downstream hears that the flush is over before
        // the base call ends it on this pin.
        m_owner->EndFlush();
        return InputPin::EndFlush();
    }
    STDMETHODIMP NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) override {
        HRESULT hr = InputPin::NewSegment(start, stop, rate);
        return SUCCEEDED(hr) ? m_owner->NewSegment(start, stop, rate) : hr;
    }
    // The buffer size the upstream allocator agreed on, 0 when unknown.
    LONG UpstreamBufferSize() {
        ALLOCATOR_PROPERTIES props{};
        if (m_allocator && SUCCEEDED(m_allocator->GetProperties(&props))) return props.cbBuffer;
        return 0;
    }

private:
    // A plain pointer, since the filter owns the pin through a unique_ptr; a counted reference
    // back would keep both alive for good.
    DmoWrapperFilter* m_owner;
};

class DmoWrapperFilter::OutPin final : public dshow::OutputPin {
public:
    explicit OutPin(DmoWrapperFilter* owner) : OutputPin(owner, u"out0"), m_owner(owner) {}

    HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) override {
        // What an object can put out generally depends on its input type, so output types are
        // refused until the input pin is connected. GetMediaType offers none until then either.
        if (!pmt || !m_owner->m_pObject || !m_owner->m_pInput->IsConnected()) return VFW_E_TYPE_NOT_ACCEPTED;
        return m_owner->m_pObject->SetOutputType(0, pmt, DMO_SET_TYPEF_TEST_ONLY) == S_OK ? S_OK
                                                                                          : VFW_E_TYPE_NOT_ACCEPTED;
    }
    HRESULT GetMediaType(int index, dshow::MediaType* mt) override {
        if (!m_owner->m_pObject || !m_owner->m_pInput->IsConnected() || index < 0) return VFW_S_NO_MORE_ITEMS;
        DMO_MEDIA_TYPE t{};
        if (m_owner->m_pObject->GetOutputType(0, DWORD(index), &t) != S_OK) return VFW_S_NO_MORE_ITEMS;
        *mt = t;
        MoFreeMediaType(&t);
        return S_OK;
    }
    HRESULT CompleteConnect(IPin* peer) override {
        // The object gets its output type before the base completes the connection, because
        // DecideBufferSize asks it for an output size that depends on the types set.
        HRESULT hr = m_owner->m_pObject->SetOutputType(0, &m_mt, 0);
        if (FAILED(hr)) return hr;
        return OutputPin::CompleteConnect(peer);
    }
    void BreakConnect() override {
        if (m_owner->m_pObject) m_owner->m_pObject->SetOutputType(0, nullptr, DMO_SET_TYPEF_CLEAR);
        OutputPin::BreakConnect();
    }
    HRESULT DecideBufferSize(IMemAllocator* allocator, ALLOCATOR_PROPERTIES* request) override {
        DWORD size = 0, align = 1;
        m_owner->m_pObject->GetOutputSizeInfo(0, &size, &align);
        ALLOCATOR_PROPERTIES want{};
        want.cBuffers = std::max<LONG>(request->cBuffers, kOutputBuffers);
        LONG upstream = m_owner->m_pInput->UpstreamBufferSize();
        // The largest of three needs wins. With a request of 0, an upstream size of 4096 and an
        // object minimum of 8192 the result is 8192; with upstream unknown it is 65536.
        want.cbBuffer = std::max<LONG>({request->cbBuffer, upstream > 0 ? upstream : kDefaultBufferBytes, LONG(size)});
        want.cbAlign = std::max<LONG>({request->cbAlign, LONG(align), 1});
        want.cbPrefix = request->cbPrefix;
        ALLOCATOR_PROPERTIES actual{};
        HRESULT hr = allocator->SetProperties(&want, &actual);
        if (FAILED(hr)) return hr;
        // The allocator may grant less than was asked. Only the object's own minimum is binding:
        // if it needs 8192 and 65536 was wanted, a grant of 16384 still passes.
        return actual.cbBuffer >= LONG(size) && actual.cBuffers > 0 ? S_OK : E_FAIL;
    }
    HRESULT DeliverSample(IMediaSample* s) { return Deliver(s); }

private:
    DmoWrapperFilter* m_owner;
};

// m_pSeeking is built from m_pInput, so m_pInput has to stay declared before it in the class:
// members are initialised in declaration order.
DmoWrapperFilter::DmoWrapperFilter()
    : BaseFilter(CLSID_DMOWrapperFilter),
      m_pInput(std::make_unique<InPin>(this)),
      m_pOutput(std::make_unique<OutPin>(this)),
      m_pSeeking(std::make_unique<dshow::SeekingPassThru>(m_pInput.get())) {}

DmoWrapperFilter::~DmoWrapperFilter() = default;

HRESULT DmoWrapperFilter::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<DmoWrapperFilter>(outer, riid, ppv);
}

// Works on a local object and stores it only after all checks have passed, so a failed call leaves
// an earlier object in place. A repeated call may replace the object while the filter is stopped
// and both pins are unconnected. The category argument is not used.
STDMETHODIMP DmoWrapperFilter::Init(REFCLSID clsidDMO, REFCLSID) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (m_pInput->IsConnected() || m_pOutput->IsConnected()) return VFW_E_ALREADY_CONNECTED;
    CComPtr<IMediaObject> object;
    HRESULT hr = com::CreateInstance(clsidDMO, nullptr, CLSCTX_INPROC_SERVER, IID_IMediaObject,
                                     reinterpret_cast<void**>(&object));
    if (FAILED(hr)) return hr;
    if (!object) return E_NOINTERFACE;
    DWORD inputs = 0, outputs = 0;
    hr = object->GetStreamCount(&inputs, &outputs);
    if (FAILED(hr)) return hr;
    if (inputs < 1 || outputs < 1) return VFW_E_NO_TYPES;  // nothing to put between two pins
    m_pObject = object;
    m_clsidObject = clsidDMO;
    return S_OK;
}

HRESULT DmoWrapperFilter::QueryFilterInterface(REFIID riid, void** ppv) {
    if (riid == IID_IDMOWrapperFilter) return com::GetInterface(static_cast<IDMOWrapperFilter*>(this), ppv);
    if (riid == IID_IMediaSeeking) {
        *ppv = static_cast<IMediaSeeking*>(m_pSeeking.get());
        // The reference is counted on the filter, which owns the seeking object.
        AddRef();
        return S_OK;
    }
    // The wrapped object's own interfaces (its parameters, for one) are answered by the object.
    CComPtr<IMediaObject> object;
    {
        // The pointer is copied with its own reference under the lock, so the query below runs
        // without the lock and the object survives even if Init replaces it meanwhile.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        object = m_pObject;
    }
    if (object) return object->QueryInterface(riid, ppv);
    return BaseFilter::QueryFilterInterface(riid, ppv);
}

// Both pins exist from construction on but stay hidden until Init has stored an object for them to
// serve.
int DmoWrapperFilter::GetPinCount() { return m_pObject ? 2 : 0; }

dshow::BasePin* DmoWrapperFilter::GetPin(int index) {
    if (!m_pObject) return nullptr;
    if (index == 0) return m_pInput.get();
    if (index == 1) return m_pOutput.get();
    return nullptr;
}

STDMETHODIMP DmoWrapperFilter::Pause() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Resources are allocated only when leaving the stopped state; going from running to paused
    // keeps those already held. On failure the base is not called, so the filter does not change
    // state.
    if (m_state == State_Stopped && m_pObject && m_pInput->IsConnected() && m_pOutput->IsConnected()) {
        HRESULT hr = m_pObject->AllocateStreamingResources();
        if (FAILED(hr)) return hr;
        m_bStreaming = true;
    }
    return BaseFilter::Pause();
}

STDMETHODIMP DmoWrapperFilter::Stop() {
    HRESULT hr;
    {
        // m_lock is given up before m_streamLock is taken. Holding both could deadlock with a
        // streaming thread that is inside Receive and needs m_lock.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        hr = BaseFilter::Stop();
    }
    // Wait for a sample in progress before the object lets go of its resources.
    std::lock_guard<std::mutex> stream(m_streamLock);
    if (m_bStreaming && m_pObject) m_pObject->FreeStreamingResources();
    m_bStreaming = false;
    return hr;
}

// Feeds one input sample to the object and delivers what comes out, all on the calling thread.
// m_streamLock is held throughout, downstream delivery included, and is not recursive, so
// DrainOutput relies on its callers to hold it.
HRESULT DmoWrapperFilter::Receive(IMediaSample* sample) {
    std::lock_guard<std::mutex> stream(m_streamLock);
    if (!m_pObject || !m_pOutput->IsConnected()) return VFW_E_NOT_CONNECTED;
    BYTE* data = nullptr;
    HRESULT hr = sample->GetPointer(&data);
    if (FAILED(hr)) return hr;
    const LONG length = sample->GetActualDataLength();
    if (length <= 0) return S_OK;
    if (sample->IsDiscontinuity() == S_OK) m_pObject->Discontinuity(0);

    DWORD flags = 0;
    REFERENCE_TIME start = 0, stop = 0;
    hr = sample->GetTime(&start, &stop);
    if (SUCCEEDED(hr)) {
        flags |= DMO_INPUT_DATA_BUFFERF_TIME;
        // GetTime can succeed with a start time alone, and then only S_OK means the stop time is
        // real. For 1000000 to 1400000 the length passed on is 400000, or 40 ms in units of 100
        // ns.
        if (hr == S_OK) flags |= DMO_INPUT_DATA_BUFFERF_TIMELENGTH;
    }
    if (sample->IsSyncPoint() == S_OK) flags |= DMO_INPUT_DATA_BUFFERF_SYNCPOINT;

    CComPtr<IMediaBuffer> input;
    // The sample's memory is wrapped, not copied. The wrapper holds a reference on the sample, so
    // the object may keep the buffer after this call returns. Attach takes over the reference that
    // Wrap already added.
    input.Attach(MediaBuffer::Wrap(data, DWORD(sample->GetSize()), DWORD(length), sample));
    if (!input) return E_OUTOFMEMORY;
    hr = m_pObject->ProcessInput(0, input, flags, start, stop - start);
    if (hr == DMO_E_NOTACCEPTING) {
        // The object still holds output from before: take it, then try once more.
        hr = DrainOutput();
        if (FAILED(hr)) return hr;
        hr = m_pObject->ProcessInput(0, input, flags, start, stop - start);
    }
    if (FAILED(hr)) return hr;
    if (hr == S_FALSE) return S_OK;  // the object has nothing to give for this buffer
    return DrainOutput();
}

// Each round fetches an empty downstream sample, lets the object write straight into its memory
// and delivers it if it received data. The caller must hold m_streamLock.
HRESULT DmoWrapperFilter::DrainOutput() {
    for (;;) {
        CComPtr<IMediaSample> out;
        HRESULT hr = m_pOutput->GetDeliveryBuffer(&out);
        if (FAILED(hr)) return hr;
        BYTE* data = nullptr;
        out->GetPointer(&data);
        CComPtr<IMediaBuffer> buffer;
        // The length starts at 0 so that the object's SetLength shows what was produced. No owner
        // is passed: out is declared before buffer and therefore outlives this reference to it.
        buffer.Attach(MediaBuffer::Wrap(data, DWORD(out->GetSize()), 0, nullptr));
        if (!buffer) return E_OUTOFMEMORY;
        DMO_OUTPUT_DATA_BUFFER db{};
        db.pBuffer = buffer;
        DWORD status = 0;
        hr = m_pObject->ProcessOutput(0, 1, &db, &status);
        if (FAILED(hr)) return hr;
        DWORD produced = 0;
        buffer->GetBufferAndLength(nullptr, &produced);
        // S_FALSE or zero bytes means there is nothing to deliver in this round; the sample then
        // goes back unused when out is released.
        if (hr == S_OK && produced > 0) {
            out->SetActualDataLength(LONG(produced));
            if (db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIME) {
                REFERENCE_TIME s = db.rtTimestamp;
                // A timestamp of 1000000 with a length of 400000 gives a stop time of 1400000.
                // Without a length the sample gets a start time only.
                REFERENCE_TIME e = s + ((db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH) ? db.rtTimelength : 0);
                out->SetTime(&s, (db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_TIMELENGTH) ? &e : nullptr);
            }
            out->SetSyncPoint((db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_SYNCPOINT) ? TRUE : FALSE);
            hr = m_pOutput->DeliverSample(out);
            if (hr != S_OK) return hr;  // downstream stopped or flushing: stop pushing
        }
        // The incomplete flag says that more output is waiting for the same input, so another
        // round is needed; without it the object wants new input first.
        if (!(db.dwStatus & DMO_OUTPUT_DATA_BUFFERF_INCOMPLETE)) return S_OK;
    }
}

HRESULT DmoWrapperFilter::EndOfStream() {
    {
        std::lock_guard<std::mutex> stream(m_streamLock);
        if (m_pObject && m_pOutput->IsConnected()) {
            // Discontinuity tells the object that no input follows directly, so it can give up
            // data it was holding back. The result of draining is ignored, because downstream must
            // get the end of stream even if the last output fails.
            m_pObject->Discontinuity(0);
            DrainOutput();
        }
    }
    return m_pOutput->DeliverEndOfStream();
}

void DmoWrapperFilter::BeginFlush() {
    // Downstream is flushed before the lock is taken. A thread in Receive may hold m_streamLock
    // while it waits for a free buffer or a blocked delivery, and the flush is what releases it;
    // in the other order this call could wait forever.
    m_pOutput->DeliverBeginFlush();
    std::lock_guard<std::mutex> stream(m_streamLock);
    if (m_pObject) m_pObject->Flush();
}

void DmoWrapperFilter::EndFlush() { m_pOutput->DeliverEndFlush(); }

HRESULT DmoWrapperFilter::NewSegment(REFERENCE_TIME start, REFERENCE_TIME stop, double rate) {
    return m_pOutput->DeliverNewSegment(start, stop, rate);
}

}  // namespace zp::dmo
