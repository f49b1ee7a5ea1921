// The filter graph manager (CLSID_FilterGraph): holds the filters, connects pins (directly,
// through converters, or to a renderer), moves every filter through stopped, paused and running,
// picks the reference clock, tracks the position, and turns the filters' events into the
// application's event queue. IVideoWindow, IBasicVideo and IBasicAudio reach the renderer that
// offers them.
#pragma once

#include <condition_variable>
#include <deque>
#include <mutex>
#include <string>
#include <vector>

#include "atlbase.h"
#include "dshow.h"
#include "zp/com/Unknown.h"

namespace zp::dshow {

class FilterGraph final : public com::UnknownBase,
                          public IFilterGraph2,
                          public IMediaControl,
                          public IMediaSeeking,
                          public IMediaEventEx,
                          public IMediaEventSink,
                          public IMediaFilter {
public:
    FilterGraph();
    ~FilterGraph() override;
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    // IFilterGraph
    STDMETHODIMP AddFilter(IBaseFilter* pFilter, LPCWSTR pName) override;
    STDMETHODIMP RemoveFilter(IBaseFilter* pFilter) override;
    STDMETHODIMP EnumFilters(IEnumFilters** ppEnum) override;
    STDMETHODIMP FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) override;
    STDMETHODIMP ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP Reconnect(IPin* ppin) override;
    STDMETHODIMP Disconnect(IPin* ppin) override;
    STDMETHODIMP SetDefaultSyncSource() override;
    // IGraphBuilder
    STDMETHODIMP Connect(IPin* ppinOut, IPin* ppinIn) override;
    STDMETHODIMP Render(IPin* ppinOut) override;
    STDMETHODIMP RenderFile(LPCWSTR lpcwstrFile, LPCWSTR lpcwstrPlayList) override;
    STDMETHODIMP AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) override;
    STDMETHODIMP SetLogFile(DWORD_PTR) override { return S_OK; }
    STDMETHODIMP Abort() override { return S_OK; }
    STDMETHODIMP ShouldOperationContinue() override { return S_OK; }
    // IFilterGraph2
    STDMETHODIMP AddSourceFilterForMoniker(IMoniker*, IBindCtx*, LPCWSTR, IBaseFilter**) override { return E_NOTIMPL; }
    STDMETHODIMP ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP RenderEx(IPin* pPinOut, DWORD dwFlags, DWORD* pvContext) override;

    // IDispatch (shared by the automation interfaces): no type information here.
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override;
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, tagDISPPARAMS*, tagVARIANT*, tagEXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }

    // IMediaControl and IMediaFilter (Stop and Pause serve both).
    STDMETHODIMP Run() override;
    STDMETHODIMP Pause() override;
    STDMETHODIMP Stop() override;
    STDMETHODIMP GetState(LONG msTimeout, OAFilterState* pfs) override;
    STDMETHODIMP RenderFile(BSTR strFilename) override;
    STDMETHODIMP AddSourceFilter(BSTR strFilename, IDispatch** ppUnk) override;
    STDMETHODIMP get_FilterCollection(IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP get_RegFilterCollection(IDispatch**) override { return E_NOTIMPL; }
    STDMETHODIMP StopWhenReady() override;
    STDMETHODIMP GetClassID(CLSID* pClassID) override;
    STDMETHODIMP Run(REFERENCE_TIME tStart) override;
    STDMETHODIMP GetState(DWORD dwMilliSecsTimeout, FILTER_STATE* State) override;
    STDMETHODIMP SetSyncSource(IReferenceClock* pClock) override;
    STDMETHODIMP GetSyncSource(IReferenceClock** pClock) override;

    // IMediaSeeking
    STDMETHODIMP GetCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP CheckCapabilities(DWORD* pCapabilities) override;
    STDMETHODIMP IsFormatSupported(const GUID* pFormat) override;
    STDMETHODIMP QueryPreferredFormat(GUID* pFormat) override;
    STDMETHODIMP GetTimeFormat(GUID* pFormat) override;
    STDMETHODIMP IsUsingTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP SetTimeFormat(const GUID* pFormat) override;
    STDMETHODIMP GetDuration(LONGLONG* pDuration) override;
    STDMETHODIMP GetStopPosition(LONGLONG* pStop) override;
    STDMETHODIMP GetCurrentPosition(LONGLONG* pCurrent) override;
    STDMETHODIMP ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                   const GUID* pSourceFormat) override;
    STDMETHODIMP SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) override;
    STDMETHODIMP GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) override;
    STDMETHODIMP GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) override;
    STDMETHODIMP SetRate(double dRate) override;
    STDMETHODIMP GetRate(double* pdRate) override;
    STDMETHODIMP GetPreroll(LONGLONG* pllPreroll) override;

    // IMediaEvent(Ex)
    STDMETHODIMP GetEventHandle(OAEVENT* hEvent) override;
    STDMETHODIMP GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) override;
    STDMETHODIMP WaitForCompletion(LONG msTimeout, LONG* pEvCode) override;
    STDMETHODIMP CancelDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP RestoreDefaultHandling(LONG lEvCode) override;
    STDMETHODIMP FreeEventParams(LONG lEvCode, LONG_PTR lParam1, LONG_PTR lParam2) override;
    STDMETHODIMP SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) override;
    STDMETHODIMP SetNotifyFlags(LONG lNoNotifyFlags) override;
    STDMETHODIMP GetNotifyFlags(LONG* lplNoNotifyFlags) override;
    // IMediaEventSink: filters report here, on any thread.
    STDMETHODIMP Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) override;

    // The first filter (connected ones first) that answers riid, for the forwarding interfaces.
    HRESULT FindFilterInterface(REFIID riid, void** ppv);

private:
    struct Entry {
        CComPtr<IBaseFilter> filter;
        std::u16string name;
    };
    struct Event {
        LONG code;
        LONG_PTR p1, p2;
    };
    class VideoWindowForward;
    class BasicVideoForward;
    class BasicAudioForward;

    bool Contains(IBaseFilter* filter);
    bool PinInGraph(IPin* pin);
    std::u16string UniqueName(const std::u16string& wanted);
    // Filters ordered downstream first (renderers before their sources).
    std::vector<CComPtr<IBaseFilter>> DownstreamFirst();
    std::vector<CComPtr<IMediaSeeking>> RendererSeeking();
    bool IsRenderer(IBaseFilter* filter);
    HRESULT ConnectVia(IPin* out, IPin* in, int depth);
    HRESULT RenderPin(IPin* out, int depth);
    HRESULT RemoveFilterLocked(IBaseFilter* filter);
    void ChooseClockLocked();
    REFERENCE_TIME ClockNow();
    LONGLONG CurrentPositionLocked();
    LONGLONG DurationLocked();
    HRESULT SeekLocked(LONGLONG current, bool setCurrent, LONGLONG* stop, DWORD stopFlags);
    HRESULT PauseLocked();
    // Runs from tStart, or (startsNow) from the moment every renderer has completed its pause.
    HRESULT RunLocked(REFERENCE_TIME tStart, bool startsNow);
    // Waits, a bounded time, until every renderer has its first sample since it paused.
    void WaitForRenderersPausedLocked();
    HRESULT StopLocked();
    void QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2);

    std::recursive_mutex m_lock;
    std::vector<Entry> m_filters;
    FILTER_STATE m_state = State_Stopped;
    CComPtr<IReferenceClock> m_clock;
    bool m_clockSetByUser = false;
    REFERENCE_TIME m_tStart = 0;          // clock time of stream time 0 while running
    REFERENCE_TIME m_pausedStream = 0;    // stream time reached when paused
    LONGLONG m_segmentStart = 0;          // media position of stream time 0
    LONGLONG m_stop = -1;                 // -1: the duration
    double m_rate = 1.0;

    // Events: their own lock, since filters report from streaming threads.
    std::mutex m_eventLock;
    std::condition_variable m_eventCv;
    std::deque<Event> m_events;
    HANDLE m_eventHandle = nullptr;
    HWND m_notifyWnd = nullptr;
    UINT m_notifyMsg = 0;
    LONG_PTR m_notifyData = 0;
    LONG m_notifyFlags = 0;
    int m_renderers = 0;                  // renderers expected to report EC_COMPLETE
    int m_completed = 0;
    bool m_completeQueued = false;
    LONG m_abortCode = 0;                 // EC_COMPLETE, EC_ERRORABORT or EC_USERABORT once reached
    bool m_defaultComplete = true;

    std::unique_ptr<VideoWindowForward> m_videoWindow;
    std::unique_ptr<BasicVideoForward> m_basicVideo;
    std::unique_ptr<BasicAudioForward> m_basicAudio;
};

}  // namespace zp::dshow
