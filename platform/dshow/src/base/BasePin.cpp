// Pin connection and media-type negotiation.
#include "zp/dshow/BasePin.h"

#include <cstring>
#include <vector>

#include "zp/dshow/Enumerators.h"

namespace zp::dshow {

// Implements one end of a DirectShow connection: it negotiates a media type, records the peer and
// type, and undoes both on failure or disconnect. Connect on an output pin picks candidate types
// and passes them to AttemptConnection, which calls ReceiveConnection on the input pin. Derived
// pins take part through CheckMediaType, GetMediaType, CompleteConnect and BreakConnect.
// Connection state is guarded by the owning filter's recursive lock and changes only while that
// filter is stopped.
BasePin::BasePin(BaseFilter* filter, std::u16string name, PIN_DIRECTION direction)
    : m_filter(filter), m_name(std::move(name)), m_direction(direction) {}
BasePin::~BasePin() = default;

STDMETHODIMP BasePin::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IPin)) {
        *ppv = static_cast<IPin*>(this);
        AddRef();
        return S_OK;
    }
    return QueryPinInterface(riid, ppv);
}

HRESULT BasePin::QueryPinInterface(REFIID, void**) { return E_NOINTERFACE; }

// A pin has no count of its own: a reference to it keeps the whole filter alive, and the pin must
// live as long as the filter does.
STDMETHODIMP_(ULONG) BasePin::AddRef() { return m_filter->AddRef(); }
STDMETHODIMP_(ULONG) BasePin::Release() { return m_filter->Release(); }

// VFW_S_NO_MORE_ITEMS is a success code, so loops over GetMediaType must test for S_OK; SUCCEEDED
// would never end them.
HRESULT BasePin::GetMediaType(int, MediaType*) { return VFW_S_NO_MORE_ITEMS; }
HRESULT BasePin::CompleteConnect(IPin*) { return S_OK; }
void BasePin::BreakConnect() {}
HRESULT BasePin::Active() { return S_OK; }
HRESULT BasePin::Inactive() { return S_OK; }

HRESULT BasePin::AttemptConnection(IPin* receiver, const AM_MEDIA_TYPE* pmt) {
    if (CheckMediaType(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    // Peer and type are stored before the receiver is called, so a receiver that asks this pin
    // back during ReceiveConnection already sees the proposed connection.
    m_connected = receiver;
    m_mt = *pmt;
    HRESULT hr = receiver->ReceiveConnection(this, pmt);
    if (SUCCEEDED(hr)) {
        hr = CompleteConnect(receiver);
        if (SUCCEEDED(hr)) return S_OK;
        // The receiver has already accepted at this point; without this call it would stay
        // connected to a pin that has given up.
        receiver->Disconnect();
    }
    BreakConnect();
    m_connected = nullptr;
    m_mt.Clear();
    return FAILED(hr) ? hr : VFW_E_TYPE_NOT_ACCEPTED;
}

// Gathers complete candidates from this pin or from the receiver, then tries them in order until
// one connects. If partial names only a video major type, candidates of other major types are
// skipped and the rest are attempted.
HRESULT BasePin::TryTypes(IPin* receiver, const AM_MEDIA_TYPE* partial, bool ownTypes, bool& attempted) {
    std::vector<MediaType> types;
    if (ownTypes) {
        for (int i = 0;; ++i) {
            MediaType mt;
            if (GetMediaType(i, &mt) != S_OK) break;
            types.push_back(mt);
        }
    } else {
        CComPtr<IEnumMediaTypes> e;
        if (FAILED(receiver->EnumMediaTypes(&e)) || !e) return VFW_E_NO_ACCEPTABLE_TYPES;
        AM_MEDIA_TYPE* mt = nullptr;
        ULONG got = 0;
        while (e->Next(1, &mt, &got) == S_OK && got == 1) {
            // The vector takes a deep copy, so the structure allocated by the enumerator can be
            // freed straight away.
            types.emplace_back(*mt);
            DeleteMediaType(mt);
        }
    }
    for (const MediaType& mt : types) {
        if (MediaType::IsPartial(mt)) continue;
        if (partial && !MediaType::MatchesPartial(mt, *partial)) continue;
        attempted = true;
        if (SUCCEEDED(AttemptConnection(receiver, &mt))) return S_OK;
    }
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

STDMETHODIMP BasePin::Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) {
    if (!pReceivePin) return E_POINTER;
    if (m_direction != PINDIR_OUTPUT) return E_UNEXPECTED;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (m_connected) return VFW_E_ALREADY_CONNECTED;
    if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    PIN_DIRECTION dir;
    if (FAILED(pReceivePin->QueryDirection(&dir)) || dir != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    // A fully specified type is the caller's final word: it is tried once, with no fallback to
    // other types. Otherwise this pin's own types go first, then the receiver's.
    if (pmt && !MediaType::IsPartial(*pmt)) return AttemptConnection(pReceivePin, pmt);
    bool attempted = false;
    if (SUCCEEDED(TryTypes(pReceivePin, pmt, true, attempted))) return S_OK;
    if (SUCCEEDED(TryTypes(pReceivePin, pmt, false, attempted))) return S_OK;
    return VFW_E_NO_ACCEPTABLE_TYPES;
}

// The input side of AttemptConnection. The pin is marked connected before CompleteConnect so the
// hook can see its peer and type, and a failing hook has those settings rolled back.
STDMETHODIMP BasePin::ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) {
    if (!pConnector || !pmt) return E_POINTER;
    if (m_direction != PINDIR_INPUT) return E_UNEXPECTED;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (m_connected) return VFW_E_ALREADY_CONNECTED;
    if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (CheckMediaType(pmt) != S_OK) return VFW_E_TYPE_NOT_ACCEPTED;
    m_connected = pConnector;
    m_mt = *pmt;
    HRESULT hr = CompleteConnect(pConnector);
    if (FAILED(hr)) {
        BreakConnect();
        m_connected = nullptr;
        m_mt.Clear();
    }
    return hr;
}

// Clears this end only; the peer needs its own Disconnect call. An unconnected pin returns
// S_FALSE, which still counts as success.
STDMETHODIMP BasePin::Disconnect() {
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (m_filter->State() != State_Stopped) return VFW_E_NOT_STOPPED;
    if (!m_connected) return S_FALSE;
    // Runs while m_connected and m_mt are still set, so an override can use them for its cleanup.
    BreakConnect();
    m_connected = nullptr;
    m_mt.Clear();
    // A new connection starts a new stream: no segment of the old one carries over.
    m_segStart = 0;
    m_segStop = 0;
    m_rate = 1.0;
    return S_OK;
}

STDMETHODIMP BasePin::ConnectedTo(IPin** pPin) {
    if (!pPin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    *pPin = m_connected;
    if (!m_connected) return VFW_E_NOT_CONNECTED;
    m_connected->AddRef();
    return S_OK;
}

STDMETHODIMP BasePin::ConnectionMediaType(AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_filter->FilterLock());
    if (!m_connected) {
        std::memset(pmt, 0, sizeof(*pmt));
        return VFW_E_NOT_CONNECTED;
    }
    // The caller receives its own format block and must release it with FreeMediaType.
    return CopyMediaType(pmt, &m_mt);
}

STDMETHODIMP BasePin::QueryPinInfo(PIN_INFO* pInfo) {
    if (!pInfo) return E_POINTER;
    std::memset(pInfo, 0, sizeof(*pInfo));
    pInfo->pFilter = m_filter;
    m_filter->AddRef();
    pInfo->dir = m_direction;
    // The name is cut to fit, with the last zeroed character kept as terminator. The caller also
    // owns the filter reference added above.
    size_t n = std::min<size_t>(m_name.size(), MAX_PIN_NAME - 1);
    std::memcpy(pInfo->achName, m_name.data(), n * sizeof(WCHAR));
    return S_OK;
}

STDMETHODIMP BasePin::QueryDirection(PIN_DIRECTION* pPinDir) {
    if (!pPinDir) return E_POINTER;
    *pPinDir = m_direction;
    return S_OK;
}

// Returns the full name, unlike the fixed buffer of QueryPinInfo, because BaseFilter::FindPin
// compares whole names. "Input" needs (5 + 1) * 2 = 12 bytes, which the caller frees with
// CoTaskMemFree.
STDMETHODIMP BasePin::QueryId(LPWSTR* Id) {
    if (!Id) return E_POINTER;
    *Id = static_cast<LPWSTR>(CoTaskMemAlloc((m_name.size() + 1) * sizeof(WCHAR)));
    if (!*Id) return E_OUTOFMEMORY;
    std::memcpy(*Id, m_name.c_str(), (m_name.size() + 1) * sizeof(WCHAR));
    return S_OK;
}

STDMETHODIMP BasePin::QueryAccept(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    // Failure codes from CheckMediaType also become S_FALSE, so a rejected type is reported as an
    // answer and not as an error.
    return CheckMediaType(pmt) == S_OK ? S_OK : S_FALSE;
}

STDMETHODIMP BasePin::EnumMediaTypes(IEnumMediaTypes** ppEnum) {
    if (!ppEnum) return E_POINTER;
    std::vector<MediaType> types;
    for (int i = 0;; ++i) {
        MediaType mt;
        if (GetMediaType(i, &mt) != S_OK) break;
        types.push_back(mt);
    }
    return MediaTypeEnumerator::Create(std::move(types), ppEnum);
}

// By DirectShow convention E_NOTIMPL means that every input pin of the filter feeds every output
// pin.
STDMETHODIMP BasePin::QueryInternalConnections(IPin**, ULONG*) { return E_NOTIMPL; }
STDMETHODIMP BasePin::EndOfStream() { return S_OK; }
STDMETHODIMP BasePin::BeginFlush() {
    m_flushing = true;
    return S_OK;
}
STDMETHODIMP BasePin::EndFlush() {
    m_flushing = false;
    return S_OK;
}
STDMETHODIMP BasePin::NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) {
    if (dRate <= 0) return E_INVALIDARG;
    m_segStart = tStart;
    m_segStop = tStop;
    m_rate = dRate;
    return S_OK;
}

}  // namespace zp::dshow
