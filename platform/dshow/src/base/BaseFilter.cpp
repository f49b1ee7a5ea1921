// The filter state machine and graph membership.
#include "zp/dshow/BaseFilter.h"

#include <cstring>
#include <vector>

#include "zp/dshow/BasePin.h"
#include "zp/dshow/Enumerators.h"

namespace zp::dshow {

// Runs the stopped, paused and running states of a DirectShow filter and answers the graph's
// queries about pins, clock and name. Pause activates the connected pins on the way out of the
// stopped state, Run goes through Pause when it starts from there, and Stop deactivates the pins
// again. The state changes share the recursive m_lock, which lets Run call Pause while already
// holding it. Pins are reached by index through GetPinCount and GetPin, and a null pin is skipped.
BaseFilter::BaseFilter(REFCLSID clsid, ULONG miscFlags) : m_clsid(clsid), m_miscFlags(miscFlags) {}
BaseFilter::~BaseFilter() = default;

STDMETHODIMP BaseFilter::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPersist) || IsEqualGUID(riid, IID_IMediaFilter) ||
        IsEqualGUID(riid, IID_IBaseFilter))
        return com::GetInterface(static_cast<IBaseFilter*>(this), ppv);
    // A filter with zero flags does not expose this interface at all, so a caller sees
    // E_NOINTERFACE unless QueryFilterInterface answers for it.
    if (IsEqualGUID(riid, IID_IAMFilterMiscFlags) && m_miscFlags)
        return com::GetInterface(static_cast<IAMFilterMiscFlags*>(this), ppv);
    return QueryFilterInterface(riid, ppv);
}

HRESULT BaseFilter::QueryFilterInterface(REFIID, void**) { return E_NOINTERFACE; }

STDMETHODIMP BaseFilter::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = m_clsid;
    return S_OK;
}

// Visits every pin even after a failure and still ends in State_Stopped; only the first error is
// reported. With pin results S_OK, E_FAIL, E_OUTOFMEMORY the caller gets E_FAIL.
STDMETHODIMP BaseFilter::Stop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    HRESULT result = S_OK;
    for (int i = 0; i < GetPinCount(); ++i) {  // Inactive is harmless on an idle pin
        BasePin* pin = GetPin(i);
        HRESULT hr = pin ? pin->Inactive() : S_OK;
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_state = State_Stopped;
    return result;
}

STDMETHODIMP BaseFilter::Pause() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // Pins are activated only when leaving the stopped state; going from running to paused just
    // changes m_state.
    if (m_state == State_Stopped) {
        for (int i = 0; i < GetPinCount(); ++i) {
            BasePin* pin = GetPin(i);
            if (!pin || !pin->IsConnected()) continue;
            HRESULT hr = pin->Active();
            // Returning here leaves m_state at State_Stopped, so Run also gives up before it
            // stores a start time.
            if (FAILED(hr)) return hr;
        }
    }
    m_state = State_Paused;
    return S_OK;
}

STDMETHODIMP BaseFilter::Run(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state == State_Stopped) {
        HRESULT hr = Pause();
        if (FAILED(hr)) return hr;
    }
    m_tStart = tStart;
    m_state = State_Running;
    return S_OK;
}

STDMETHODIMP BaseFilter::GetState(DWORD, FILTER_STATE* State) {
    if (!State) return E_POINTER;
    *State = m_state;
    return S_OK;
}

STDMETHODIMP BaseFilter::SetSyncSource(IReferenceClock* pClock) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_clock = pClock;
    return S_OK;
}

STDMETHODIMP BaseFilter::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_clock.CopyTo(pClock);
}

CComPtr<IReferenceClock> BaseFilter::Clock() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_clock;
}

// Reference time elapsed since the tStart given to Run, in 100 ns units: a start of 50,000,000 and
// a clock at 70,000,000 give 20,000,000, or 2 seconds. Without a working clock the result is 0.
REFERENCE_TIME BaseFilter::StreamTime() {
    CComPtr<IReferenceClock> clock = Clock();
    REFERENCE_TIME now = 0;
    if (!clock || FAILED(clock->GetTime(&now))) return 0;
    return now - m_tStart;
}

STDMETHODIMP BaseFilter::EnumPins(IEnumPins** ppEnum) {
    if (!ppEnum) return E_POINTER;
    // The pins are copied with references under the lock, and the enumerator is built from that
    // snapshot after the lock is released.
    std::vector<CComPtr<IPin>> pins;
    {
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        for (int i = 0; i < GetPinCount(); ++i)
            if (BasePin* p = GetPin(i)) pins.emplace_back(p);
    }
    return PinEnumerator::Create(std::move(pins), ppEnum);
}

STDMETHODIMP BaseFilter::FindPin(LPCWSTR Id, IPin** ppPin) {
    if (!ppPin) return E_POINTER;
    *ppPin = nullptr;
    if (!Id) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (int i = 0; i < GetPinCount(); ++i) {
        BasePin* p = GetPin(i);
        if (p && p->Name() == Id) {
            *ppPin = p;
            p->AddRef();
            return S_OK;
        }
    }
    return VFW_E_NOT_FOUND;
}

STDMETHODIMP BaseFilter::QueryFilterInfo(FILTER_INFO* pInfo) {
    if (!pInfo) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::memset(pInfo, 0, sizeof(*pInfo));
    // One character is held back so that the zeroed buffer always ends the name; longer names are
    // cut. The caller must release pGraph, which gets its own reference below.
    size_t n = std::min<size_t>(m_name.size(), MAX_FILTER_NAME - 1);
    std::memcpy(pInfo->achName, m_name.data(), n * sizeof(WCHAR));
    pInfo->pGraph = m_graph;
    if (m_graph) m_graph->AddRef();
    return S_OK;
}

STDMETHODIMP BaseFilter::JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    m_graph = pGraph;
    // Cleared first, so that leaving the graph (null pGraph) or joining one without an event sink
    // leaves no old sink behind.
    m_eventSink = nullptr;
    if (pGraph) {
        IMediaEventSink* sink = nullptr;
        if (SUCCEEDED(pGraph->QueryInterface(IID_IMediaEventSink, reinterpret_cast<void**>(&sink))) && sink) {
            m_eventSink = sink;
            sink->Release();  // the graph outlives our membership
        }
    }
    m_name = pName ? std::u16string(pName) : std::u16string();
    return S_OK;
}

STDMETHODIMP BaseFilter::QueryVendorInfo(LPWSTR* pVendorInfo) {
    if (!pVendorInfo) return E_POINTER;
    *pVendorInfo = nullptr;
    return E_NOTIMPL;
}

STDMETHODIMP_(ULONG) BaseFilter::GetMiscFlags() { return m_miscFlags; }

HRESULT BaseFilter::NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2) {
    // One atomic read instead of m_lock, so sending an event does not wait for a state change in
    // progress. Outside a graph the sink is null and E_NOTIMPL comes back.
    IMediaEventSink* sink = m_eventSink.load();
    return sink ? sink->Notify(code, param1, param2) : E_NOTIMPL;
}

}  // namespace zp::dshow
