// The filter graph manager.
#include "graph/FilterGraph.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <functional>
#include <map>

#include "graph/GraphForwarders.h"
#include "winbase.h"
#include "winuser.h"
#include "zp/com/ClassRegistry.h"
#include "zp/dshow/Enumerators.h"
#include "zp/dshow/Framework.h"
#include "zp/dshow/SystemClock.h"

namespace zp::dshow {

// How long Run and a seek of a running graph wait at most for the renderers to have their first sample.
constexpr int kPauseCompleteWaitMs = 800;
namespace {

// How deep intelligent connection chains intermediate filters.
constexpr int kMaxChain = 3;

// QueryPinInfo hands out pFilter with a reference already counted, so Attach takes it over; an
// assignment would count it twice and leak the filter. A null result makes PinInGraph answer no.
CComPtr<IBaseFilter> PinFilter(IPin* pin) {
    PIN_INFO info{};
    CComPtr<IBaseFilter> filter;
    if (SUCCEEDED(pin->QueryPinInfo(&info)) && info.pFilter) filter.Attach(info.pFilter);
    return filter;
}

PIN_DIRECTION PinDirection(IPin* pin) {
    PIN_DIRECTION dir = PINDIR_INPUT;
    pin->QueryDirection(&dir);
    return dir;
}

// Collects held references first, so callers can connect and disconnect pins while they loop
// without disturbing an enumerator. The list is also empty when the enumeration fails.
std::vector<CComPtr<IPin>> Pins(IBaseFilter* filter, PIN_DIRECTION dir) {
    std::vector<CComPtr<IPin>> out;
    CComPtr<IEnumPins> pins;
    if (FAILED(filter->EnumPins(&pins)) || !pins) return out;
    IPin* pin = nullptr;
    while (pins->Next(1, &pin, nullptr) == S_OK) {
        CComPtr<IPin> held;
        held.Attach(pin);
        if (PinDirection(pin) == dir) out.push_back(held);
    }
    return out;
}

bool IsConnected(IPin* pin) {
    CComPtr<IPin> peer;
    return SUCCEEDED(pin->ConnectedTo(&peer)) && peer;
}

}  // namespace

FilterGraph::FilterGraph()
    : m_videoWindow(std::make_unique<VideoWindowForward>(this)),
      m_basicVideo(std::make_unique<BasicVideoForward>(this)),
      m_basicAudio(std::make_unique<BasicAudioForward>(this)) {
    // The event is manual-reset and starts unsignalled: it stays set while m_events holds
    // something, and GetEvent resets it when it takes the last one.
    m_eventHandle = CreateEventW(nullptr, TRUE, FALSE, nullptr);
}

FilterGraph::~FilterGraph() {
    StopLocked();
    // Break every connection first so filters holding pins of each other let go.
    for (Entry& e : m_filters) {
        for (auto dir : {PINDIR_OUTPUT, PINDIR_INPUT})
            for (auto& pin : Pins(e.filter, dir)) pin->Disconnect();
        e.filter->SetSyncSource(nullptr);
        // A filter keeps its graph pointer uncounted, by the DirectShow rule that avoids a
        // reference cycle, so it must be told to forget this graph before the graph is gone.
        e.filter->JoinFilterGraph(nullptr, nullptr);
    }
    m_filters.clear();
    if (m_eventHandle) CloseHandle(m_eventHandle);
}

HRESULT FilterGraph::Create(IUnknown* outer, REFIID riid, void** ppv) {
    return com::CreateObject<FilterGraph>(outer, riid, ppv);
}

STDMETHODIMP FilterGraph::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    // IUnknown is answered with the same pointer each time, because COM compares objects by it.
    // Each branch casts to the base that has the wanted method table, since the void pointer
    // carries no type.
    if (riid == IID_IUnknown || riid == IID_IFilterGraph || riid == IID_IGraphBuilder || riid == IID_IFilterGraph2)
        return com::GetInterface(static_cast<IFilterGraph2*>(this), ppv);
    if (riid == IID_IMediaControl) return com::GetInterface(static_cast<IMediaControl*>(this), ppv);
    if (riid == IID_IMediaSeeking) return com::GetInterface(static_cast<IMediaSeeking*>(this), ppv);
    if (riid == IID_IMediaEvent || riid == IID_IMediaEventEx) return com::GetInterface(static_cast<IMediaEventEx*>(this), ppv);
    if (riid == IID_IMediaEventSink) return com::GetInterface(static_cast<IMediaEventSink*>(this), ppv);
    if (riid == IID_IMediaFilter || riid == IID_IPersist) return com::GetInterface(static_cast<IMediaFilter*>(this), ppv);
    if (riid == IID_IVideoWindow) return com::GetInterface(m_videoWindow.get(), ppv);
    if (riid == IID_IBasicVideo) return com::GetInterface(m_basicVideo.get(), ppv);
    if (riid == IID_IBasicAudio) return com::GetInterface(m_basicAudio.get(), ppv);
    return E_NOINTERFACE;
}

// --- Membership -----------------------------------------------------------------------------------

bool FilterGraph::Contains(IBaseFilter* filter) {
    return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.p == filter; });
}

bool FilterGraph::PinInGraph(IPin* pin) {
    CComPtr<IBaseFilter> f = PinFilter(pin);
    return f && Contains(f);
}

// Tries the wanted name first, then appends a space and a four-digit number: with "Filter" taken
// the next is "Filter 0001". The comparison is exact, case included. When 9999 is taken too, the
// result is empty and AddFilter fails.
std::u16string FilterGraph::UniqueName(const std::u16string& wanted) {
    auto taken = [&](const std::u16string& n) {
        return std::any_of(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.name == n; });
    };
    if (!taken(wanted)) return wanted;
    for (int i = 1; i < 10000; ++i) {
        char digits[8];
        std::snprintf(digits, sizeof digits, " %04d", i);
        std::u16string candidate = wanted;
        for (const char* c = digits; *c; ++c) candidate.push_back(char16_t(*c));
        if (!taken(candidate)) return candidate;
    }
    return {};
}

STDMETHODIMP FilterGraph::AddFilter(IBaseFilter* pFilter, LPCWSTR pName) {
    if (!pFilter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (Contains(pFilter)) return VFW_E_DUPLICATE_NAME;
    std::u16string wanted = pName ? std::u16string(pName) : std::u16string();
    // A name this long is cut to six characters below the limit, which leaves room for the five
    // characters UniqueName may append and the terminating null.
    if (wanted.size() >= MAX_FILTER_NAME) wanted.resize(MAX_FILTER_NAME - 6);
    if (wanted.empty()) wanted = u"Filter";
    std::u16string name = UniqueName(wanted);
    if (name.empty()) return VFW_E_DUPLICATE_NAME;
    // The filter joins before it is listed, so one that refuses never shows up in m_filters and
    // needs no undoing.
    HRESULT hr = pFilter->JoinFilterGraph(static_cast<IFilterGraph2*>(this), name.c_str());
    if (FAILED(hr)) return hr;
    m_filters.push_back({CComPtr<IBaseFilter>(pFilter), name});
    if (m_clock) pFilter->SetSyncSource(m_clock);
    return name == wanted ? S_OK : VFW_S_DUPLICATE_NAME;
}

// Takes one filter out without stopping the others; ConnectVia and RenderPin also use it to undo a
// trial. The caller holds m_lock.
HRESULT FilterGraph::RemoveFilterLocked(IBaseFilter* pFilter) {
    auto it = std::find_if(m_filters.begin(), m_filters.end(), [&](const Entry& e) { return e.filter.p == pFilter; });
    if (it == m_filters.end()) return VFW_E_NOT_FOUND;
    CComPtr<IBaseFilter> filter = it->filter;
    FILTER_STATE fs = State_Stopped;
    filter->GetState(0, &fs);
    if (fs != State_Stopped) filter->Stop();
    for (auto dir : {PINDIR_OUTPUT, PINDIR_INPUT}) {
        for (auto& pin : Pins(filter, dir)) {
            CComPtr<IPin> peer;
            if (SUCCEEDED(pin->ConnectedTo(&peer)) && peer) {
                // Disconnect breaks only the side it is called on, so both pins are told;
                // otherwise the peer would go on pointing at a pin of the removed filter.
                peer->Disconnect();
                pin->Disconnect();
            }
        }
    }
    m_filters.erase(it);
    // The clock may belong to the filter going away.
    CComPtr<IReferenceClock> ownClock;
    if (m_clock && SUCCEEDED(filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&ownClock))) &&
        ownClock.p == m_clock.p) {
        // Keeping this clock would keep the removed filter alive. Clearing m_clockSetByUser lets
        // ChooseClockLocked pick a new one at the next start.
        m_clock = nullptr;
        m_clockSetByUser = false;
        for (Entry& e : m_filters) e.filter->SetSyncSource(nullptr);
    }
    filter->SetSyncSource(nullptr);
    filter->JoinFilterGraph(nullptr, nullptr);
    return S_OK;
}

STDMETHODIMP FilterGraph::RemoveFilter(IBaseFilter* pFilter) {
    if (!pFilter) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return RemoveFilterLocked(pFilter);
}

STDMETHODIMP FilterGraph::EnumFilters(IEnumFilters** ppEnum) {
    if (!ppEnum) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    std::vector<CComPtr<IBaseFilter>> list;
    // The system lists the most recently added filter first.
    for (auto it = m_filters.rbegin(); it != m_filters.rend(); ++it) list.push_back(it->filter);
    return FilterEnumerator::Create(std::move(list), ppEnum);
}

STDMETHODIMP FilterGraph::FindFilterByName(LPCWSTR pName, IBaseFilter** ppFilter) {
    if (!ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    if (!pName) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    for (Entry& e : m_filters) {
        if (e.name == pName) return e.filter.CopyTo(ppFilter);
    }
    return VFW_E_NOT_FOUND;
}

// --- Connections ----------------------------------------------------------------------------------

STDMETHODIMP FilterGraph::ConnectDirect(IPin* ppinOut, IPin* ppinIn, const AM_MEDIA_TYPE* pmt) {
    if (!ppinOut || !ppinIn) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) return VFW_E_NOT_IN_GRAPH;
    if (PinDirection(ppinOut) != PINDIR_OUTPUT || PinDirection(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (PinFilter(ppinOut).p == PinFilter(ppinIn).p) return VFW_E_CIRCULAR_GRAPH;
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    return ppinOut->Connect(ppinIn, pmt);
}

STDMETHODIMP FilterGraph::Reconnect(IPin* ppin) { return ReconnectEx(ppin, nullptr); }

// Accepts either end of a connection: the peer gives the other one, and the output pin does the
// connecting. Both pins must be free before Connect. If the new type is refused, the error is
// returned and the pins stay disconnected.
STDMETHODIMP FilterGraph::ReconnectEx(IPin* ppin, const AM_MEDIA_TYPE* pmt) {
    if (!ppin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    CComPtr<IPin> peer;
    if (FAILED(ppin->ConnectedTo(&peer)) || !peer) return VFW_E_NOT_CONNECTED;
    IPin* out = PinDirection(ppin) == PINDIR_OUTPUT ? ppin : peer.p;
    IPin* in = out == ppin ? peer.p : ppin;
    // Disconnect releases the references the pins hold on each other, so both are held here until
    // the new Connect is done.
    CComPtr<IPin> holdOut(out), holdIn(in);
    out->Disconnect();
    in->Disconnect();
    return out->Connect(in, pmt);
}

STDMETHODIMP FilterGraph::Disconnect(IPin* ppin) {
    if (!ppin) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return ppin->Disconnect();
}

// A filter counts as a renderer when its flags say so, or else when it has inputs and no outputs.
// The flag comes first because a renderer may have output pins too. A filter without pins or flag
// is no renderer.
bool FilterGraph::IsRenderer(IBaseFilter* filter) {
    CComPtr<IAMFilterMiscFlags> flags;
    if (SUCCEEDED(filter->QueryInterface(IID_IAMFilterMiscFlags, reinterpret_cast<void**>(&flags))) && flags &&
        (flags->GetMiscFlags() & AM_FILTER_MISC_FLAGS_IS_RENDERER))
        return true;
    return Pins(filter, PINDIR_OUTPUT).empty() && !Pins(filter, PINDIR_INPUT).empty();
}

namespace {

struct Candidate {
    CComPtr<IBaseFilter> filter;
    std::u16string name;
};

// Instances of every class a graph may use for intelligent connection, highest merit first.
std::vector<com::ClassEntry> ConnectionClasses() {
    std::vector<com::ClassEntry> classes = com::EnumClasses(kFilterCategory);
    classes.erase(std::remove_if(classes.begin(), classes.end(),
                                 [](const com::ClassEntry& e) { return e.merit <= DWORD(MERIT_DO_NOT_USE); }),
                  classes.end());
    return classes;
}

CComPtr<IBaseFilter> Instantiate(const com::ClassEntry& entry) {
    CComPtr<IBaseFilter> filter;
    com::CreateInstance(entry.clsid, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter, reinterpret_cast<void**>(&filter));
    return filter;
}

}  // namespace

// Connects out to in through one or more intermediate filters from the registry.
HRESULT FilterGraph::ConnectVia(IPin* out, IPin* in, int depth) {
    // Depths 0, 1 and 2 may each add a filter, so a chain has at most three of them between out
    // and in. The limit also ends the recursion when converters keep accepting one another's
    // output.
    if (depth >= kMaxChain) return VFW_E_CANNOT_CONNECT;
    CComPtr<IBaseFilter> outFilter = PinFilter(out), inFilter = PinFilter(in);
    // The search is depth first with undo: a class is added, connected and, if nothing behind it
    // reaches in, removed again. A chain that starts with a higher-merit filter therefore wins
    // over a shorter one that starts with a lower-merit filter.
    for (const com::ClassEntry& entry : ConnectionClasses()) {
        CComPtr<IBaseFilter> mid = Instantiate(entry);
        if (!mid || IsRenderer(mid)) continue;
        CLSID a{}, b{}, c{};
        mid->GetClassID(&a);
        if (outFilter) outFilter->GetClassID(&b);
        if (inFilter) inFilter->GetClassID(&c);
        if (a == b || a == c) continue;  // a converter never feeds or follows one of its own kind here
        if (FAILED(AddFilter(mid, entry.name.c_str()))) continue;
        bool done = false;
        for (auto& midIn : Pins(mid, PINDIR_INPUT)) {
            // The input side goes first, since a converter usually knows what it can offer only
            // once its input type is set.
            if (FAILED(out->Connect(midIn, nullptr))) continue;
            for (auto& midOut : Pins(mid, PINDIR_OUTPUT)) {
                if (IsConnected(midOut)) continue;
                // The direct connection is tried before a longer chain. A failed inner ConnectVia
                // has already removed its own filters, so just this level is left to undo.
                if (SUCCEEDED(midOut->Connect(in, nullptr)) || SUCCEEDED(ConnectVia(midOut, in, depth + 1))) {
                    done = true;
                    break;
                }
            }
            if (done) break;
            out->Disconnect();
            midIn->Disconnect();
        }
        if (done) return S_OK;
        RemoveFilterLocked(mid);
    }
    return VFW_E_CANNOT_CONNECT;
}

STDMETHODIMP FilterGraph::Connect(IPin* ppinOut, IPin* ppinIn) {
    if (!ppinOut || !ppinIn) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!PinInGraph(ppinOut) || !PinInGraph(ppinIn)) return VFW_E_NOT_IN_GRAPH;
    if (PinDirection(ppinOut) != PINDIR_OUTPUT || PinDirection(ppinIn) != PINDIR_INPUT) return VFW_E_INVALID_DIRECTION;
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (IsConnected(ppinOut) || IsConnected(ppinIn)) return VFW_E_ALREADY_CONNECTED;
    HRESULT direct = ppinOut->Connect(ppinIn, nullptr);
    if (SUCCEEDED(direct)) return direct;
    HRESULT hr = ConnectVia(ppinOut, ppinIn, 0);
    // When both ways fail, the direct attempt's error is kept, except that
    // VFW_E_NO_ACCEPTABLE_TYPES becomes VFW_E_CANNOT_CONNECT, because by then converters have been
    // tried as well.
    return SUCCEEDED(hr) ? hr : (direct == VFW_E_NO_ACCEPTABLE_TYPES ? VFW_E_CANNOT_CONNECT : direct);
}

// Builds everything behind one output pin; the outputs of a converter are rendered by a recursive
// call. Depths 0 to 3 are let in, so a renderer can follow three converters. A fourth converter
// may be tried at depth 3, but its outputs are refused at depth 4 and it is removed.
HRESULT FilterGraph::RenderPin(IPin* out, int depth) {
    if (depth > kMaxChain) return VFW_E_CANNOT_RENDER;
    std::vector<com::ClassEntry> classes = ConnectionClasses();
    // Renderers that take the type directly first, then intermediate filters in front of one.
    for (int pass = 0; pass < 2; ++pass) {
        for (const com::ClassEntry& entry : classes) {
            CComPtr<IBaseFilter> next = Instantiate(entry);
            if (!next) continue;
            bool renderer = IsRenderer(next);
            if ((pass == 0) != renderer) continue;
            if (pass == 1) {
                CComPtr<IBaseFilter> from = PinFilter(out);
                CLSID a{}, b{};
                next->GetClassID(&a);
                if (from) from->GetClassID(&b);
                if (a == b) continue;
            }
            if (FAILED(AddFilter(next, entry.name.c_str()))) continue;
            bool done = false;
            for (auto& in : Pins(next, PINDIR_INPUT)) {
                if (FAILED(out->Connect(in, nullptr))) continue;
                if (renderer) {
                    done = true;
                    break;
                }
                // One rendered output is enough to keep a filter with several; its other outputs
                // stay unconnected.
                bool any = false;
                for (auto& nextOut : Pins(next, PINDIR_OUTPUT))
                    if (SUCCEEDED(RenderPin(nextOut, depth + 1))) any = true;
                if (any) {
                    done = true;
                    break;
                }
                out->Disconnect();
                in->Disconnect();
            }
            if (done) return S_OK;
            RemoveFilterLocked(next);
        }
    }
    return VFW_E_CANNOT_RENDER;
}

STDMETHODIMP FilterGraph::Render(IPin* ppinOut) {
    if (!ppinOut) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (!PinInGraph(ppinOut)) return VFW_E_NOT_IN_GRAPH;
    if (PinDirection(ppinOut) != PINDIR_OUTPUT) return VFW_E_INVALID_DIRECTION;
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    if (IsConnected(ppinOut)) return VFW_E_ALREADY_CONNECTED;
    return RenderPin(ppinOut, 0);
}

STDMETHODIMP FilterGraph::RenderEx(IPin* pPinOut, DWORD, DWORD*) { return Render(pPinOut); }

// Creates, loads and then adds the source, in that order, so a file that fails to load never
// enters the graph. The source class is fixed and does not depend on the file's name. On success
// the caller gets a counted reference beside the one in m_filters.
STDMETHODIMP FilterGraph::AddSourceFilter(LPCWSTR lpcwstrFileName, LPCWSTR lpcwstrFilterName, IBaseFilter** ppFilter) {
    if (!lpcwstrFileName || !ppFilter) return E_POINTER;
    *ppFilter = nullptr;
    CComPtr<IBaseFilter> source;
    HRESULT hr = com::CreateInstance(CLSID_ZpFileSource, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                                     reinterpret_cast<void**>(&source));
    if (FAILED(hr)) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    CComPtr<IFileSourceFilter> file;
    hr = source->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&file));
    if (FAILED(hr)) return VFW_E_CANNOT_LOAD_SOURCE_FILTER;
    hr = file->Load(lpcwstrFileName, nullptr);
    if (FAILED(hr)) return hr;
    hr = AddFilter(source, lpcwstrFilterName ? lpcwstrFilterName : lpcwstrFileName);
    if (FAILED(hr)) return hr;
    *ppFilter = source.Detach();
    return S_OK;
}

STDMETHODIMP FilterGraph::RenderFile(LPCWSTR lpcwstrFile, LPCWSTR) {
    if (!lpcwstrFile) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    CComPtr<IBaseFilter> source;
    HRESULT hr = AddSourceFilter(lpcwstrFile, lpcwstrFile, &source);
    if (FAILED(hr)) return hr;
    auto outs = Pins(source, PINDIR_OUTPUT);
    // Each output is rendered on its own. With two outputs and one failure the graph keeps the
    // working one and gives VFW_S_PARTIAL_RENDER, still a success; with none rendered the source
    // is removed again.
    int rendered = 0;
    HRESULT last = VFW_E_CANNOT_RENDER;
    for (auto& pin : outs) {
        HRESULT r = RenderPin(pin, 0);
        if (SUCCEEDED(r))
            ++rendered;
        else
            last = r;
    }
    if (rendered == 0) {
        RemoveFilterLocked(source);
        return outs.empty() ? VFW_E_UNSUPPORTED_STREAM : last;
    }
    return rendered == int(outs.size()) ? S_OK : VFW_S_PARTIAL_RENDER;
}

STDMETHODIMP FilterGraph::RenderFile(BSTR strFilename) { return RenderFile(strFilename, nullptr); }

STDMETHODIMP FilterGraph::AddSourceFilter(BSTR, IDispatch** ppUnk) {
    if (!ppUnk) return E_POINTER;
    *ppUnk = nullptr;
    return E_NOTIMPL;  // filter-info automation objects are not offered
}

STDMETHODIMP FilterGraph::GetTypeInfoCount(UINT* pctinfo) {
    if (!pctinfo) return E_POINTER;
    *pctinfo = 0;
    return S_OK;
}

// --- State ----------------------------------------------------------------------------------------

std::vector<CComPtr<IBaseFilter>> FilterGraph::DownstreamFirst() {
    // Depth of a filter: 0 for one with no connected input, else one more than its deepest feeder.
    std::map<IBaseFilter*, int> depth;
    // Walks up the connections and remembers finished filters in depth. In a chain of source,
    // decoder and renderer the depths are 0, 1 and 2; a filter fed by depths 0 and 2 gets 3. The
    // guard of 64 ends the recursion should the connections form a loop.
    std::function<int(IBaseFilter*, int)> depthOf = [&](IBaseFilter* f, int guard) -> int {
        auto it = depth.find(f);
        if (it != depth.end()) return it->second;
        int d = 0;
        if (guard < 64) {
            for (auto& in : Pins(f, PINDIR_INPUT)) {
                CComPtr<IPin> peer;
                if (FAILED(in->ConnectedTo(&peer)) || !peer) continue;
                CComPtr<IBaseFilter> up = PinFilter(peer);
                if (up) d = std::max(d, depthOf(up, guard + 1) + 1);
            }
        }
        depth[f] = d;
        return d;
    };
    std::vector<CComPtr<IBaseFilter>> list;
    for (Entry& e : m_filters) {
        depthOf(e.filter, 0);
        list.push_back(e.filter);
    }
    // The deepest come first, so a receiver is ready before its source begins to deliver, and on a
    // stop it lets go of samples its source may be blocked on. Equal depths keep the order in
    // which the filters were added.
    std::stable_sort(list.begin(), list.end(), [&](const CComPtr<IBaseFilter>& a, const CComPtr<IBaseFilter>& b) {
        return depth[a.p] > depth[b.p];
    });
    return list;
}

// Called while the graph is stopped. SetDefaultSyncSource ends in SetSyncSource, which marks the
// clock as the application's choice; the mark is taken back here so that the next start chooses
// again, for example when an audio renderer has been added since.
void FilterGraph::ChooseClockLocked() {
    if (m_clockSetByUser) return;
    SetDefaultSyncSource();
    m_clockSetByUser = false;
}

STDMETHODIMP FilterGraph::SetDefaultSyncSource() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    CComPtr<IReferenceClock> clock;
    // A renderer that is a clock (the audio renderer) paces the graph; else the system clock.
    for (Entry& e : m_filters) {
        CComPtr<IReferenceClock> c;
        if (SUCCEEDED(e.filter->QueryInterface(IID_IReferenceClock, reinterpret_cast<void**>(&c))) && c) {
            bool connected = false;
            for (auto& in : Pins(e.filter, PINDIR_INPUT)) connected = connected || IsConnected(in);
            if (connected) {
                clock = c;
                break;
            }
        }
    }
    if (!clock) {
        HRESULT hr = SystemClock::Create(&clock);
        if (FAILED(hr)) return hr;
    }
    HRESULT hr = SetSyncSource(clock);
    return hr;
}

// Null is accepted and means no clock for the filters; as an explicit choice it too keeps
// ChooseClockLocked from picking one. ClockNow then reads the monotonic clock.
STDMETHODIMP FilterGraph::SetSyncSource(IReferenceClock* pClock) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state != State_Stopped) return VFW_E_NOT_STOPPED;
    m_clock = pClock;
    m_clockSetByUser = true;
    for (Entry& e : m_filters) e.filter->SetSyncSource(pClock);
    return S_OK;
}

STDMETHODIMP FilterGraph::GetSyncSource(IReferenceClock** pClock) {
    if (!pClock) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return m_clock.CopyTo(pClock);
}

// Falls back to the monotonic clock when there is no clock or it fails, so the graph's position
// still advances.
REFERENCE_TIME FilterGraph::ClockNow() {
    REFERENCE_TIME now = 0;
    if (m_clock && SUCCEEDED(m_clock->GetTime(&now))) return now;
    return MonotonicNow();
}

// From stopped this starts a new session, with clock, renderer count and completion state set
// afresh; from running it only freezes the stream time. Every filter is asked even after one
// fails, and the first failure is returned.
HRESULT FilterGraph::PauseLocked() {
    if (m_state == State_Paused) return S_OK;
    if (m_state == State_Stopped) {
        ChooseClockLocked();
        int renderers = 0;
        for (Entry& e : m_filters) {
            if (!IsRenderer(e.filter)) continue;
            for (auto& in : Pins(e.filter, PINDIR_INPUT))
                if (IsConnected(in)) {
                    ++renderers;
                    break;
                }
        }
        // Notify changes the completion state from the filters' threads, hence the second lock.
        // Where both are held, m_lock is taken first and m_eventLock inside it. This one ends with
        // the branch, before the filters are paused, so a filter that sends an event from Pause
        // does not lock itself out.
        std::lock_guard<std::mutex> ev(m_eventLock);
        m_renderers = renderers;
        m_completed = 0;
        m_completeQueued = false;
        m_abortCode = 0;
        m_pausedStream = 0;
    } else {
        // Stream time reached so far: with m_tStart at 50,000,000 and the clock at 80,000,000 it
        // is 30,000,000, or 3 s in units of 100 ns. The floor covers a start time that still lies
        // ahead.
        m_pausedStream = std::max<REFERENCE_TIME>(0, ClockNow() - m_tStart);
    }
    HRESULT result = S_OK;
    for (auto& f : DownstreamFirst()) {
        HRESULT hr = f->Pause();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // Set even after a failure, because StopLocked does nothing in the stopped state and would
    // leave the filters that did pause as they are.
    m_state = State_Paused;
    if (FAILED(result)) StopLocked();
    return result;
}

void FilterGraph::WaitForRenderersPausedLocked() {
    // Renderers complete their pause with their first sample: the clock starts once the first
    // picture is in, so the ones after it are on time however long the decoders took to start.
    // Bounded, so a stream that delivers nothing cannot hold the caller.
    const auto end = std::chrono::steady_clock::now() + std::chrono::milliseconds(kPauseCompleteWaitMs);
    for (auto& e : m_filters) {
        if (!IsRenderer(e.filter)) continue;
        // The renderers share one deadline: if the first takes 500 of the 800 ms, the next may
        // wait 300. Once time is up GetState merely asks. The results are ignored, so the graph
        // runs whether or not a sample came.
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(end - std::chrono::steady_clock::now());
        FILTER_STATE fs = State_Stopped;
        e.filter->GetState(DWORD(std::max<int64_t>(0, left.count())), &fs);
    }
}

// With startsNow the start time is worked out here and tStart is ignored; otherwise the caller's
// tStart goes to the filters as it is.
HRESULT FilterGraph::RunLocked(REFERENCE_TIME tStart, bool startsNow) {
    if (m_state == State_Running) return S_OK;
    if (m_state == State_Stopped) {
        HRESULT hr = PauseLocked();
        if (FAILED(hr)) return hr;
    }
    if (startsNow) {
        WaitForRenderersPausedLocked();
        // Dating the start back by the stream time already played continues the stream where it
        // paused: a clock at 100 s and 3 s played give a start at 97 s. Read before the wait, the
        // clock would count the wait as playing time.
        tStart = ClockNow() - m_pausedStream;
    }
    m_tStart = tStart;
    HRESULT result = S_OK;
    for (auto& f : DownstreamFirst()) {
        HRESULT hr = f->Run(m_tStart);
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    m_state = State_Running;
    if (FAILED(result)) StopLocked();
    return result;
}

HRESULT FilterGraph::StopLocked() {
    if (m_state == State_Stopped) return S_OK;
    // Read before the state changes, since in the stopped state CurrentPositionLocked knows only
    // m_segmentStart and the time played since would be lost.
    LONGLONG position = CurrentPositionLocked();
    HRESULT result = S_OK;
    for (auto& f : DownstreamFirst()) {
        HRESULT hr = f->Stop();
        if (FAILED(hr) && SUCCEEDED(result)) result = hr;
    }
    // Must come before SeekLocked, which would pause and restart the filters if the graph still
    // counted as running.
    m_state = State_Stopped;
    // A later run carries on from where the graph stopped.
    bool completed;
    {
        std::lock_guard<std::mutex> ev(m_eventLock);
        completed = m_renderers > 0 && m_completed >= m_renderers;
    }
    // The sources may have read ahead of what was shown, so they are put back to the shown
    // position. After a completed play this is skipped and the segment start stays as it was.
    if (!completed) SeekLocked(position, true, nullptr, AM_SEEKING_NoPositioning);
    return result;
}

STDMETHODIMP FilterGraph::Run() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (m_state == State_Running) return S_OK;
    if (m_state == State_Stopped) {
        HRESULT hr = PauseLocked();
        if (FAILED(hr)) return hr;
    }
    return RunLocked(0, true);
}

STDMETHODIMP FilterGraph::Run(REFERENCE_TIME tStart) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return RunLocked(tStart, false);
}

STDMETHODIMP FilterGraph::Pause() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return PauseLocked();
}

STDMETHODIMP FilterGraph::Stop() {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    return StopLocked();
}

STDMETHODIMP FilterGraph::StopWhenReady() { return Stop(); }

STDMETHODIMP FilterGraph::GetState(LONG, OAFilterState* pfs) {
    if (!pfs) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *pfs = m_state;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetState(DWORD, FILTER_STATE* State) {
    if (!State) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *State = m_state;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetClassID(CLSID* pClassID) {
    if (!pClassID) return E_POINTER;
    *pClassID = CLSID_FilterGraph;
    return S_OK;
}

// --- Seeking --------------------------------------------------------------------------------------

namespace {

// GetCapabilities decides: a filter may expose the seeking interface and still have nothing
// upstream that answers it.
bool Seekable(IMediaSeeking* s) {
    DWORD caps = 0;
    return s && SUCCEEDED(s->GetCapabilities(&caps));
}

// The seeking interface that speaks for a renderer: its own when it can pass seeking upstream,
// else that of the nearest output pin upstream that seeks (a filter in between may not pass it).
CComPtr<IMediaSeeking> SeekingFor(IBaseFilter* renderer) {
    CComPtr<IMediaSeeking> own;
    if (SUCCEEDED(renderer->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&own))) && Seekable(own))
        return own;
    CComPtr<IBaseFilter> filter(renderer);
    // Climbs from input to connected output, one filter per step, along the first connected input
    // only. The limit of 16 steps ends the climb if the connections form a loop.
    for (int depth = 0; filter && depth < 16; ++depth) {
        CComPtr<IBaseFilter> next;
        for (auto& in : Pins(filter, PINDIR_INPUT)) {
            CComPtr<IPin> up;
            if (FAILED(in->ConnectedTo(&up)) || !up) continue;
            CComPtr<IMediaSeeking> s;
            if (SUCCEEDED(up->QueryInterface(IID_IMediaSeeking, reinterpret_cast<void**>(&s))) && Seekable(s)) return s;
            next = PinFilter(up);
            break;
        }
        filter = next;
    }
    return {};
}

}  // namespace

// Gives one entry for each seeking interface, not for each renderer: two renderers whose paths
// lead to the same pin give one pointer, so SeekLocked does not seek it twice.
std::vector<CComPtr<IMediaSeeking>> FilterGraph::RendererSeeking() {
    std::vector<CComPtr<IMediaSeeking>> out;
    for (Entry& e : m_filters) {
        if (!IsRenderer(e.filter)) continue;
        CComPtr<IMediaSeeking> s = SeekingFor(e.filter);
        if (s && std::none_of(out.begin(), out.end(), [&](const CComPtr<IMediaSeeking>& o) { return o.p == s.p; }))
            out.push_back(s);
    }
    return out;
}

// The longest stream decides, so audio of 60 s beside video of 58 s gives 60 s. -1 means that no
// stream told a length.
LONGLONG FilterGraph::DurationLocked() {
    LONGLONG best = -1;
    for (auto& s : RendererSeeking()) {
        LONGLONG d = 0;
        if (SUCCEEDED(s->GetDuration(&d))) best = std::max(best, d);
    }
    return best;
}

// The position is worked out from the clock, not asked of the sources. A segment that began at 10
// s and has run 4 s at rate 1.5 is at 16 s. In the stopped state stream stays 0, so the segment
// start counts.
LONGLONG FilterGraph::CurrentPositionLocked() {
    REFERENCE_TIME stream = 0;
    if (m_state == State_Running)
        stream = std::max<REFERENCE_TIME>(0, ClockNow() - m_tStart);
    else if (m_state == State_Paused)
        stream = m_pausedStream;
    // In double, saturated: a long run at a high rate stays a position, not an overflow.
    const double at = double(m_segmentStart) + double(stream) * m_rate;
    // LONGLONG ends near 9.22e18, and converting a larger double is undefined, so the limit is
    // tested before the cast.
    LONGLONG pos = at >= 9.2e18 ? LONGLONG(9.2e18) : LONGLONG(at);
    // A stop set by the application goes before the duration; -1 in m_stop stands for an open end.
    LONGLONG end = m_stop >= 0 ? m_stop : DurationLocked();
    {
        std::lock_guard<std::mutex> ev(m_eventLock);
        if (m_renderers > 0 && m_completed >= m_renderers && end >= 0) return end;
    }
    if (end >= 0) pos = std::min(pos, end);
    return pos;
}

STDMETHODIMP FilterGraph::GetCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto seekers = RendererSeeking();
    if (seekers.empty()) {
        *pCapabilities = 0;
        return E_NOTIMPL;
    }
    // Starts with all bits set and keeps those the streams have in common, because a seek goes to
    // all of them. The current position is added afterwards, as the graph computes it by itself.
    DWORD caps = ~DWORD(0);
    for (auto& s : seekers) {
        DWORD c = 0;
        if (SUCCEEDED(s->GetCapabilities(&c))) caps &= c;
    }
    *pCapabilities = caps | AM_SEEKING_CanGetCurrentPos;
    return S_OK;
}

STDMETHODIMP FilterGraph::CheckCapabilities(DWORD* pCapabilities) {
    if (!pCapabilities) return E_POINTER;
    DWORD have = 0;
    HRESULT hr = GetCapabilities(&have);
    if (FAILED(hr)) return hr;
    DWORD want = *pCapabilities;
    *pCapabilities = want & have;
    if (*pCapabilities == want) return S_OK;
    return *pCapabilities ? S_FALSE : E_FAIL;
}

STDMETHODIMP FilterGraph::IsFormatSupported(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP FilterGraph::QueryPreferredFormat(GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    *pFormat = TIME_FORMAT_MEDIA_TIME;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetTimeFormat(GUID* pFormat) { return QueryPreferredFormat(pFormat); }

STDMETHODIMP FilterGraph::IsUsingTimeFormat(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    return *pFormat == TIME_FORMAT_MEDIA_TIME ? S_OK : S_FALSE;
}

STDMETHODIMP FilterGraph::SetTimeFormat(const GUID* pFormat) {
    if (!pFormat) return E_POINTER;
    if (*pFormat == TIME_FORMAT_MEDIA_TIME || *pFormat == TIME_FORMAT_NONE) return S_OK;
    return E_INVALIDARG;
}

STDMETHODIMP FilterGraph::GetDuration(LONGLONG* pDuration) {
    if (!pDuration) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    LONGLONG d = DurationLocked();
    if (d < 0) {
        *pDuration = 0;
        return E_NOTIMPL;
    }
    *pDuration = d;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetStopPosition(LONGLONG* pStop) {
    if (!pStop) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    LONGLONG s = m_stop >= 0 ? m_stop : DurationLocked();
    if (s < 0) return E_NOTIMPL;
    *pStop = s;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetCurrentPosition(LONGLONG* pCurrent) {
    if (!pCurrent) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *pCurrent = CurrentPositionLocked();
    return S_OK;
}

STDMETHODIMP FilterGraph::ConvertTimeFormat(LONGLONG* pTarget, const GUID* pTargetFormat, LONGLONG Source,
                                            const GUID* pSourceFormat) {
    if (!pTarget) return E_POINTER;
    // Null stands for the current format, which is media time here, so every accepted pair has the
    // same unit and the value is just copied.
    auto mediaTime = [](const GUID* f) { return !f || *f == TIME_FORMAT_MEDIA_TIME || *f == TIME_FORMAT_NONE; };
    if (!mediaTime(pTargetFormat) || !mediaTime(pSourceFormat)) return E_INVALIDARG;
    *pTarget = Source;
    return S_OK;
}

// Moves every source, with positions its callers have already made absolute. For a new position
// while running, the filters are paused around the move and run again in a new segment; m_state
// itself stays as it was. The caller holds m_lock.
HRESULT FilterGraph::SeekLocked(LONGLONG current, bool setCurrent, LONGLONG* stop, DWORD stopFlags) {
    auto seekers = RendererSeeking();
    if (seekers.empty()) return E_NOTIMPL;
    FILTER_STATE was = m_state;
    if (setCurrent && was == State_Running) {
        // Renderers hold while the sources flush and restart at the new place.
        for (auto& f : DownstreamFirst()) f->Pause();
    }
    HRESULT result = E_NOTIMPL;
    for (auto& s : seekers) {
        LONGLONG cur = current;
        LONGLONG st = stop ? *stop : 0;
        HRESULT hr = s->SetPositions(setCurrent ? &cur : nullptr,
                                     setCurrent ? DWORD(AM_SEEKING_AbsolutePositioning) : DWORD(AM_SEEKING_NoPositioning),
                                     stop ? &st : nullptr, stop ? stopFlags : DWORD(AM_SEEKING_NoPositioning));
        // One source that takes the seek is enough: the first success is kept, and only if all
        // fail is the last failure returned.
        if (SUCCEEDED(hr) || FAILED(result)) result = SUCCEEDED(result) ? result : hr;
    }
    if (stop && (stopFlags & AM_SEEKING_PositioningBitsMask) == AM_SEEKING_AbsolutePositioning) {
        // A stop that every source takes for the end of its stream (a length given by the demuxer
        // is an estimate the stream may play past) leaves the end open here too.
        bool atEnd = true;
        for (auto& s : seekers) {
            LONGLONG sourceStop = 0, sourceDuration = 0;
            atEnd = atEnd && SUCCEEDED(s->GetStopPosition(&sourceStop)) && SUCCEEDED(s->GetDuration(&sourceDuration)) &&
                    sourceStop >= sourceDuration;
        }
        // For example, a stop of 60 s with every source reporting a stop and a duration of 60 s
        // stores -1, and the position is then held to the duration instead.
        m_stop = atEnd ? -1 : *stop;
    }
    if (setCurrent) {
        m_segmentStart = current;
        m_pausedStream = 0;
        {
            std::lock_guard<std::mutex> ev(m_eventLock);
            // The streams will reach their ends anew, so earlier completions must not count;
            // otherwise a single new one could finish the graph.
            m_completed = 0;
            m_completeQueued = false;
            m_abortCode = 0;
        }
        if (was == State_Running) {
            WaitForRenderersPausedLocked();
            // Read after the wait, so the time spent filling the renderers is not skipped over in
            // the new segment.
            m_tStart = ClockNow();
            for (auto& f : DownstreamFirst()) f->Run(m_tStart);
        }
    }
    return result;
}

// Turns the request into absolute, clamped positions before SeekLocked, so all sources get the
// same numbers. The mode bits say which pointers are used, and a needed one that is null gives
// E_POINTER before anything has moved.
STDMETHODIMP FilterGraph::SetPositions(LONGLONG* pCurrent, DWORD dwCurrentFlags, LONGLONG* pStop, DWORD dwStopFlags) {
    DWORD curMode = dwCurrentFlags & AM_SEEKING_PositioningBitsMask;
    DWORD stopMode = dwStopFlags & AM_SEEKING_PositioningBitsMask;
    if ((curMode && !pCurrent) || (stopMode && !pStop)) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    LONGLONG duration = DurationLocked();
    LONGLONG now = CurrentPositionLocked();
    LONGLONG newCur = now;
    bool setCurrent = false;
    if (curMode == AM_SEEKING_AbsolutePositioning) {
        newCur = *pCurrent;
        setCurrent = true;
    } else if (curMode == AM_SEEKING_RelativePositioning || curMode == AM_SEEKING_IncrementalPositioning) {
        newCur = now + *pCurrent;
        setCurrent = true;
    }
    if (setCurrent) {
        if (newCur < 0) newCur = 0;
        // With an unknown duration of -1 the upper limit is left out; it would otherwise push
        // every position to -1.
        if (duration >= 0 && newCur > duration) newCur = duration;
    }
    LONGLONG newStop = 0;
    LONGLONG* stopArg = nullptr;
    if (stopMode) {
        LONGLONG base = m_stop >= 0 ? m_stop : duration;
        newStop = stopMode == AM_SEEKING_AbsolutePositioning ? *pStop : base + *pStop;
        if (duration >= 0 && newStop > duration) newStop = duration;
        if (newStop < 0) newStop = 0;
        stopArg = &newStop;
    }
    if (!setCurrent && !stopArg) return S_OK;
    HRESULT hr = SeekLocked(newCur, setCurrent, stopArg, stopArg ? DWORD(AM_SEEKING_AbsolutePositioning) : 0);
    if (SUCCEEDED(hr)) {
        if (setCurrent && (dwCurrentFlags & AM_SEEKING_ReturnTime)) *pCurrent = newCur;
        if (stopArg && (dwStopFlags & AM_SEEKING_ReturnTime)) *pStop = newStop;
    }
    return hr;
}

STDMETHODIMP FilterGraph::GetPositions(LONGLONG* pCurrent, LONGLONG* pStop) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    if (pCurrent) *pCurrent = CurrentPositionLocked();
    if (pStop) {
        LONGLONG s = m_stop >= 0 ? m_stop : DurationLocked();
        *pStop = std::max<LONGLONG>(s, 0);
    }
    return S_OK;
}

STDMETHODIMP FilterGraph::GetAvailable(LONGLONG* pEarliest, LONGLONG* pLatest) {
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    LONGLONG d = DurationLocked();
    if (d < 0) return E_NOTIMPL;
    if (pEarliest) *pEarliest = 0;
    if (pLatest) *pLatest = d;
    return S_OK;
}

// Sets the rate on every stream or, if one refuses, puts the old rate back on all. NaN fails the
// comparison with 0 and is refused too.
STDMETHODIMP FilterGraph::SetRate(double dRate) {
    // Reverse and still playback are not offered, nor an infinite rate.
    if (!(dRate > 0.0) || !std::isfinite(dRate)) return E_INVALIDARG;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    auto seekers = RendererSeeking();
    if (seekers.empty()) return E_NOTIMPL;
    if (dRate == m_rate) return S_OK;
    // Has to be read while m_rate is still the old one: 10 s played at rate 1 would be taken for
    // 20 s if the rate were already 2.
    LONGLONG position = CurrentPositionLocked();
    double old = m_rate;
    HRESULT result = S_OK;
    for (auto& s : seekers) {
        HRESULT hr = s->SetRate(dRate);
        if (FAILED(hr)) {
            result = hr;
            break;
        }
    }
    if (FAILED(result)) {
        for (auto& s : seekers) s->SetRate(old);
        return result;
    }
    m_rate = dRate;
    // Streaming carries on from the same place in a new segment at the new rate.
    if (m_state != State_Stopped) SeekLocked(position, true, nullptr, 0);
    else m_segmentStart = position;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetRate(double* pdRate) {
    if (!pdRate) return E_POINTER;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    *pdRate = m_rate;
    return S_OK;
}

STDMETHODIMP FilterGraph::GetPreroll(LONGLONG* pllPreroll) {
    if (!pllPreroll) return E_POINTER;
    *pllPreroll = 0;
    return S_OK;
}

// --- Events ---------------------------------------------------------------------------------------

HRESULT FilterGraph::FindFilterInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    std::lock_guard<std::recursive_mutex> guard(m_lock);
    // The first filter with the interface is kept in reserve, and one with a connected input is
    // preferred: of two video renderers, the connected one shows the picture.
    IUnknown* fallback = nullptr;
    CComPtr<IUnknown> fallbackHeld;
    for (Entry& e : m_filters) {
        // QueryInterface stores the riid pointer itself in this IUnknown holder, which serves only
        // to count it. Detach can therefore hand it out as riid without another query.
        CComPtr<IUnknown> itf;
        if (FAILED(e.filter->QueryInterface(riid, reinterpret_cast<void**>(&itf))) || !itf) continue;
        bool connected = false;
        for (auto& in : Pins(e.filter, PINDIR_INPUT)) connected = connected || IsConnected(in);
        if (connected) {
            *ppv = itf.Detach();
            return S_OK;
        }
        if (!fallback) {
            fallbackHeld = itf;
            fallback = itf;
        }
    }
    if (!fallback) return E_NOINTERFACE;
    *ppv = fallbackHeld.Detach();
    return S_OK;
}

void FilterGraph::QueueEvent(LONG code, LONG_PTR p1, LONG_PTR p2) {
    // Called with m_eventLock held.
    if (m_notifyFlags & AM_MEDIAEVENT_NONOTIFY) return;
    m_events.push_back({code, p1, p2});
    if (m_eventHandle) SetEvent(m_eventHandle);
    // Posted, not sent, so a filter's thread does not wait for the window's thread while it holds
    // m_eventLock.
    if (m_notifyWnd) PostMessageW(m_notifyWnd, m_notifyMsg, 0, m_notifyData);
    m_eventCv.notify_all();
}

STDMETHODIMP FilterGraph::Notify(LONG EventCode, LONG_PTR EventParam1, LONG_PTR EventParam2) {
    // Only m_eventLock is taken. Filters may call this from their streaming threads, and Stop
    // holds m_lock while a filter may wait for such a thread to end, so taking m_lock here could
    // block both for good.
    std::lock_guard<std::mutex> guard(m_eventLock);
    // With default handling cancelled, each EC_COMPLETE goes through QueueEvent as it came and is
    // not counted.
    if (EventCode == EC_COMPLETE && m_defaultComplete) {
        // One EC_COMPLETE for the application once every renderer has finished.
        ++m_completed;
        // With two renderers the first completion only raises the count to 1; the second queues
        // the event, and m_completeQueued keeps a further one from queuing it again.
        if (m_renderers > 0 && m_completed >= m_renderers && !m_completeQueued) {
            m_completeQueued = true;
            m_abortCode = EC_COMPLETE;
            QueueEvent(EC_COMPLETE, S_OK, 0);
        }
        // QueueEvent wakes nobody when notifications are off, and WaitForCompletion waits for
        // m_abortCode rather than the queue, so it is woken here as well.
        m_eventCv.notify_all();
        return S_OK;
    }
    if (EventCode == EC_ERRORABORT || EventCode == EC_USERABORT) {
        m_abortCode = EventCode;
        m_eventCv.notify_all();
    }
    QueueEvent(EventCode, EventParam1, EventParam2);
    return S_OK;
}

STDMETHODIMP FilterGraph::GetEventHandle(OAEVENT* hEvent) {
    if (!hEvent) return E_POINTER;
    *hEvent = reinterpret_cast<OAEVENT>(m_eventHandle);
    return m_eventHandle ? S_OK : E_FAIL;
}

STDMETHODIMP FilterGraph::GetEvent(LONG* lEventCode, LONG_PTR* lParam1, LONG_PTR* lParam2, LONG msTimeout) {
    if (!lEventCode || !lParam1 || !lParam2) return E_POINTER;
    std::unique_lock<std::mutex> guard(m_eventLock);
    auto ready = [&] { return !m_events.empty(); };
    if (msTimeout < 0)
        m_eventCv.wait(guard, ready);
    else if (!m_eventCv.wait_for(guard, std::chrono::milliseconds(msTimeout), ready)) {
        *lEventCode = 0;
        *lParam1 = *lParam2 = 0;
        return E_ABORT;
    }
    Event e = m_events.front();
    m_events.pop_front();
    // Done under the lock that QueueEvent needs too, so an event that arrives now cannot have its
    // signal wiped out.
    if (m_events.empty() && m_eventHandle) ResetEvent(m_eventHandle);
    *lEventCode = e.code;
    *lParam1 = e.p1;
    *lParam2 = e.p2;
    return S_OK;
}

STDMETHODIMP FilterGraph::WaitForCompletion(LONG msTimeout, LONG* pEvCode) {
    if (!pEvCode) return E_POINTER;
    *pEvCode = 0;
    {
        // The state check has its own block so that m_lock is released before the wait; held on,
        // it would shut out other threads' calls that need it, such as Pause or a seek.
        std::lock_guard<std::recursive_mutex> guard(m_lock);
        if (m_state != State_Running) return VFW_E_WRONG_STATE;
    }
    std::unique_lock<std::mutex> guard(m_eventLock);
    // m_abortCode is separate from the queue, so taking events with GetEvent does not hide a
    // completion here. It stays set until the next start from stopped or a seek to a new position.
    auto done = [&] { return m_abortCode != 0; };
    if (msTimeout < 0)
        m_eventCv.wait(guard, done);
    else if (!m_eventCv.wait_for(guard, std::chrono::milliseconds(msTimeout), done))
        return E_ABORT;
    *pEvCode = m_abortCode;
    return S_OK;
}

STDMETHODIMP FilterGraph::CancelDefaultHandling(LONG lEvCode) {
    if (lEvCode != EC_COMPLETE) return S_FALSE;
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_defaultComplete = false;
    return S_OK;
}

STDMETHODIMP FilterGraph::RestoreDefaultHandling(LONG lEvCode) {
    if (lEvCode != EC_COMPLETE) return S_FALSE;
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_defaultComplete = true;
    return S_OK;
}

STDMETHODIMP FilterGraph::FreeEventParams(LONG, LONG_PTR, LONG_PTR) {
    return S_OK;  // none of the events this graph queues carries an allocated parameter
}

STDMETHODIMP FilterGraph::SetNotifyWindow(OAHWND hwnd, LONG lMsg, LONG_PTR lInstanceData) {
    HWND wnd = reinterpret_cast<HWND>(hwnd);
    if (wnd && !IsWindow(wnd)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_notifyWnd = wnd;
    m_notifyMsg = UINT(lMsg);
    m_notifyData = lInstanceData;
    // Events queued before the window was set posted no message to it. One is enough if the window
    // empties the queue with GetEvent on each message.
    if (wnd && !m_events.empty()) PostMessageW(wnd, m_notifyMsg, 0, m_notifyData);
    return S_OK;
}

STDMETHODIMP FilterGraph::SetNotifyFlags(LONG lNoNotifyFlags) {
    if (lNoNotifyFlags & ~LONG(AM_MEDIAEVENT_NONOTIFY)) return E_INVALIDARG;
    std::lock_guard<std::mutex> guard(m_eventLock);
    m_notifyFlags = lNoNotifyFlags;
    // Turning notifications off also drops what is queued, and the handle is reset to match the
    // empty queue.
    if (lNoNotifyFlags & AM_MEDIAEVENT_NONOTIFY) {
        m_events.clear();
        if (m_eventHandle) ResetEvent(m_eventHandle);
    }
    return S_OK;
}

STDMETHODIMP FilterGraph::GetNotifyFlags(LONG* lplNoNotifyFlags) {
    if (!lplNoNotifyFlags) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_eventLock);
    *lplNoNotifyFlags = m_notifyFlags;
    return S_OK;
}

}  // namespace zp::dshow
