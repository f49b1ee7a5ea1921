// The base of every filter: IBaseFilter's state machine (stopped, paused, running), the clock,
// the graph it belongs to and its name. A filter lists its pins through two hooks; pins share the
// filter's reference count.
#pragma once

#include <atomic>
#include <mutex>
#include <string>

#include "atlbase.h"
#include "zp/com/ClassRegistry.h"
#include "zp/com/Unknown.h"
#include "zp/dshow/MediaType.h"

namespace zp::dshow {

class BasePin;

class BaseFilter : public com::UnknownBase, public IBaseFilter, public IAMFilterMiscFlags {
public:
    explicit BaseFilter(REFCLSID clsid, ULONG miscFlags = 0);
    ~BaseFilter() override;

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    // IPersist
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    // IMediaFilter: derived filters extend these and call the base.
    STDMETHODIMP Stop() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;
    // IBaseFilter
    STDMETHODIMP EnumPins(IEnumPins** ppEnum) override;
    STDMETHODIMP FindPin(LPCWSTR Id, IPin** ppPin) override;
    STDMETHODIMP QueryFilterInfo(FILTER_INFO* pInfo) override;
    STDMETHODIMP JoinFilterGraph(IFilterGraph* pGraph, LPCWSTR pName) override;
    STDMETHODIMP QueryVendorInfo(LPWSTR* pVendorInfo) override;
    // IAMFilterMiscFlags
    STDMETHODIMP_(ULONG) GetMiscFlags() override;

    // Pins, in the order EnumPins lists them.
    virtual int GetPinCount() = 0;
    virtual BasePin* GetPin(int index) = 0;

    FILTER_STATE State() const { return m_state; }
    REFERENCE_TIME StartTime() const { return m_tStart; }
    // The clock, with a reference (null when the graph runs without one).
    CComPtr<IReferenceClock> Clock();
    // Stream time now: clock time minus the start time given to Run (0 without a clock).
    REFERENCE_TIME StreamTime();
    // Reports an event to the graph (nothing when not in a graph).
    HRESULT NotifyEvent(LONG code, LONG_PTR param1, LONG_PTR param2);
    IFilterGraph* Graph() const { return m_graph; }
    std::recursive_mutex& FilterLock() { return m_lock; }

protected:
    // Extra interfaces of a concrete filter.
    virtual HRESULT QueryFilterInterface(REFIID riid, void** ppv);

    std::recursive_mutex m_lock;
    std::atomic<FILTER_STATE> m_state{State_Stopped};  // read by streaming threads
    std::atomic<REFERENCE_TIME> m_tStart{0};

private:
    CLSID m_clsid;
    ULONG m_miscFlags;
    CComPtr<IReferenceClock> m_clock;
    IFilterGraph* m_graph = nullptr;         // not counted: the graph holds the filter
    // Not counted, same reason. Read without the filter lock: streaming threads report events
    // while a state change that holds the lock waits for them to end.
    std::atomic<IMediaEventSink*> m_eventSink{nullptr};
    std::u16string m_name;
};

}  // namespace zp::dshow
