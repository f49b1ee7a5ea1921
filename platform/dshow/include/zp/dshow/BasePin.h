// The base of every pin: connection state and media-type negotiation. Output pins propose types
// (their own first, then the receiver's); input pins accept or refuse them through CheckMediaType.
#pragma once

#include <atomic>
#include <string>

#include "atlbase.h"
#include "zp/dshow/BaseFilter.h"
#include "zp/dshow/MediaType.h"

namespace zp::dshow {

// Keeps one end of a link between two filters: the peer, the agreed media type and the current
// segment. Connect and ReceiveConnection are the two sides of making a link, and derived pins
// steer the outcome through the virtual hooks, of which only CheckMediaType must be supplied.
// Lifetime is tied to the owning filter, whose reference count the pins share.
class BasePin : public IPin {
public:
    BasePin(BaseFilter* filter, std::u16string name, PIN_DIRECTION direction);
    virtual ~BasePin();
    // Copying is ruled out because a pin is known to its peer and to the graph by its address.
    BasePin(const BasePin&) = delete;
    BasePin& operator=(const BasePin&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP Connect(IPin* pReceivePin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP ReceiveConnection(IPin* pConnector, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Disconnect() override;
    STDMETHODIMP ConnectedTo(IPin** pPin) override;
    STDMETHODIMP ConnectionMediaType(AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP QueryPinInfo(PIN_INFO* pInfo) override;
    STDMETHODIMP QueryDirection(PIN_DIRECTION* pPinDir) override;
    STDMETHODIMP QueryId(LPWSTR* Id) override;
    STDMETHODIMP QueryAccept(const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP EnumMediaTypes(IEnumMediaTypes** ppEnum) override;
    STDMETHODIMP QueryInternalConnections(IPin** apPin, ULONG* nPin) override;
    STDMETHODIMP EndOfStream() override;
    STDMETHODIMP BeginFlush() override;
    STDMETHODIMP EndFlush() override;
    STDMETHODIMP NewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // Negotiation hooks.
    virtual HRESULT CheckMediaType(const AM_MEDIA_TYPE* pmt) = 0;
    // The i-th preferred type: S_OK, or VFW_S_NO_MORE_ITEMS past the end.
    virtual HRESULT GetMediaType(int index, MediaType* mt);
    virtual HRESULT CompleteConnect(IPin* peer);
    // Returns nothing, so a derived pin cannot use it to refuse a disconnection.
    virtual void BreakConnect();
    // Streaming start and end (pause from stop, and stop).
    virtual HRESULT Active();
    virtual HRESULT Inactive();

    bool IsConnected() const { return m_connected != nullptr; }
    // Hands out the bare pointer without adding a reference, so a caller that keeps it beyond the
    // connection must take its own.
    IPin* ConnectedPin() const { return m_connected; }
    const MediaType& CurrentMediaType() const { return m_mt; }
    const std::u16string& Name() const { return m_name; }
    PIN_DIRECTION Direction() const { return m_direction; }
    BaseFilter* Filter() const { return m_filter; }
    bool IsFlushing() const { return m_flushing; }
    double SegmentRate() const { return m_rate; }
    REFERENCE_TIME SegmentStart() const { return m_segStart; }

protected:
    virtual HRESULT QueryPinInterface(REFIID riid, void** ppv);
    HRESULT AttemptConnection(IPin* receiver, const AM_MEDIA_TYPE* pmt);
    HRESULT TryTypes(IPin* receiver, const AM_MEDIA_TYPE* partial, bool ownTypes, bool& attempted);

    // A plain pointer without a reference; as the count is shared, counting it would make the
    // filter keep itself alive.
    BaseFilter* m_filter;
    std::u16string m_name;
    PIN_DIRECTION m_direction;
    // Holds a reference, so the peer stays valid while connected; null means unconnected.
    CComPtr<IPin> m_connected;
    MediaType m_mt;
    // Atomic, so it can be read on one thread while another changes it.
    std::atomic<bool> m_flushing{false};
    REFERENCE_TIME m_segStart = 0;
    REFERENCE_TIME m_segStop = 0;
    // 1.0 is normal playback speed.
    double m_rate = 1.0;
};

}  // namespace zp::dshow
