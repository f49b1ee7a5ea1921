// The graph's IVideoWindow, IBasicVideo and IBasicAudio: each call goes to the filter in the graph
// that offers the interface (the video or audio renderer). Without one, video calls answer
// E_NOINTERFACE and audio calls E_NOTIMPL, as on the system.
#pragma once

#include "base/NoTypeInfo.h"
#include "graph/FilterGraph.h"

namespace zp::dshow {

// Stands in for a renderer's automation interface as part of the graph's own COM object. Callers
// see one identity and one reference count, the graph's, whichever interface pointer they hold. A
// forwarded call looks up its target through the graph, runs the same method on it and drops the
// reference on return. Since no target is kept between calls, a renderer added or removed later is
// picked up by the next call. The derived classes supply the interface and the error for a missing
// target, and macros generate their methods.
template <class I>
class GraphForwarder : public NoTypeInfo<I> {
public:
    GraphForwarder(FilterGraph* graph, HRESULT missing) : m_graph(graph), m_missing(missing) {}
    virtual ~GraphForwarder() = default;

    // COM identity requires that a query made here reaches the same interfaces as one made on the
    // graph.
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return m_graph->QueryInterface(riid, ppv); }
    // Counting on the graph keeps it, and so this object that it owns, alive while a caller holds
    // the forwarded interface.
    STDMETHODIMP_(ULONG) AddRef() override { return m_graph->AddRef(); }
    // Never deletes this object directly: it goes when the graph destroys its unique_ptr members.
    STDMETHODIMP_(ULONG) Release() override { return m_graph->Release(); }

protected:
    // Pass an empty pointer, since its address is used as the output slot. Whatever error the
    // lookup gives is replaced by m_missing, and success with a null result counts as missing too.
    HRESULT Target(CComPtr<I>& out) {
        if (FAILED(m_graph->FindFilterInterface(__uuidof(I), reinterpret_cast<void**>(&out))) || !out) return m_missing;
        return S_OK;
    }

private:
    // Not counted: the graph owns this object, so a counted reference back would form a cycle and
    // the graph would never be freed.
    FilterGraph* m_graph;
    // Must be a failure code, because the generated methods test it with FAILED before using the
    // target.
    HRESULT m_missing;
};

// PARAMS and ARGS carry their own parentheses so that their commas don't split the macro
// arguments. F(GetVideoSize, (LONG* a, LONG* b), (a, b)) becomes GetVideoSize(LONG* a, LONG* b),
// which ends in target->GetVideoSize(a, b). The target's result is returned unchanged, success
// codes such as S_FALSE included.
#define ZP_GRAPH_FWD(I, M, PARAMS, ARGS)        \
    STDMETHODIMP M PARAMS override {           \
        CComPtr<I> target;                     \
        HRESULT hr = Target(target);           \
        if (FAILED(hr)) return hr;             \
        return target->M ARGS;                 \
    }

// FilterGraph only declares this nested class and holds it by unique_ptr, so the source that
// defines the graph's constructor and destructor needs this full definition.
class FilterGraph::VideoWindowForward final : public GraphForwarder<IVideoWindow> {
public:
    explicit VideoWindowForward(FilterGraph* g) : GraphForwarder(g, E_NOINTERFACE) {}
// F fixes the interface for the list below and is undefined after it, so the next class can bind
// the same short name to its own.
#define F(M, P, A) ZP_GRAPH_FWD(IVideoWindow, M, P, A)
    F(put_Caption, (BSTR a), (a))
    F(get_Caption, (BSTR* a), (a))
    F(put_WindowStyle, (LONG a), (a))
    F(get_WindowStyle, (LONG* a), (a))
    F(put_WindowStyleEx, (LONG a), (a))
    F(get_WindowStyleEx, (LONG* a), (a))
    F(put_AutoShow, (LONG a), (a))
    F(get_AutoShow, (LONG* a), (a))
    F(put_WindowState, (LONG a), (a))
    F(get_WindowState, (LONG* a), (a))
    F(put_BackgroundPalette, (LONG a), (a))
    F(get_BackgroundPalette, (LONG* a), (a))
    F(put_Visible, (LONG a), (a))
    F(get_Visible, (LONG* a), (a))
    F(put_Left, (LONG a), (a))
    F(get_Left, (LONG* a), (a))
    F(put_Width, (LONG a), (a))
    F(get_Width, (LONG* a), (a))
    F(put_Top, (LONG a), (a))
    F(get_Top, (LONG* a), (a))
    F(put_Height, (LONG a), (a))
    F(get_Height, (LONG* a), (a))
    F(put_Owner, (OAHWND a), (a))
    F(get_Owner, (OAHWND* a), (a))
    F(put_MessageDrain, (OAHWND a), (a))
    F(get_MessageDrain, (OAHWND* a), (a))
    F(get_BorderColor, (LONG* a), (a))
    F(put_BorderColor, (LONG a), (a))
    F(get_FullScreenMode, (LONG* a), (a))
    F(put_FullScreenMode, (LONG a), (a))
    F(SetWindowForeground, (LONG a), (a))
    F(NotifyOwnerMessage, (OAHWND a, LONG b, LONG_PTR c, LONG_PTR d), (a, b, c, d))
    F(SetWindowPosition, (LONG a, LONG b, LONG c, LONG d), (a, b, c, d))
    F(GetWindowPosition, (LONG* a, LONG* b, LONG* c, LONG* d), (a, b, c, d))
    F(GetMinIdealImageSize, (LONG* a, LONG* b), (a, b))
    F(GetMaxIdealImageSize, (LONG* a, LONG* b), (a, b))
    F(GetRestorePosition, (LONG* a, LONG* b, LONG* c, LONG* d), (a, b, c, d))
    F(HideCursor, (LONG a), (a))
    F(IsCursorHidden, (LONG* a), (a))
#undef F
};

class FilterGraph::BasicVideoForward final : public GraphForwarder<IBasicVideo> {
public:
    explicit BasicVideoForward(FilterGraph* g) : GraphForwarder(g, E_NOINTERFACE) {}
#define F(M, P, A) ZP_GRAPH_FWD(IBasicVideo, M, P, A)
    F(get_AvgTimePerFrame, (REFTIME* a), (a))
    F(get_BitRate, (LONG* a), (a))
    F(get_BitErrorRate, (LONG* a), (a))
    F(get_VideoWidth, (LONG* a), (a))
    F(get_VideoHeight, (LONG* a), (a))
    F(put_SourceLeft, (LONG a), (a))
    F(get_SourceLeft, (LONG* a), (a))
    F(put_SourceWidth, (LONG a), (a))
    F(get_SourceWidth, (LONG* a), (a))
    F(put_SourceTop, (LONG a), (a))
    F(get_SourceTop, (LONG* a), (a))
    F(put_SourceHeight, (LONG a), (a))
    F(get_SourceHeight, (LONG* a), (a))
    F(put_DestinationLeft, (LONG a), (a))
    F(get_DestinationLeft, (LONG* a), (a))
    F(put_DestinationWidth, (LONG a), (a))
    F(get_DestinationWidth, (LONG* a), (a))
    F(put_DestinationTop, (LONG a), (a))
    F(get_DestinationTop, (LONG* a), (a))
    F(put_DestinationHeight, (LONG a), (a))
    F(get_DestinationHeight, (LONG* a), (a))
    F(SetSourcePosition, (LONG a, LONG b, LONG c, LONG d), (a, b, c, d))
    F(GetSourcePosition, (LONG* a, LONG* b, LONG* c, LONG* d), (a, b, c, d))
    F(SetDefaultSourcePosition, (), ())
    F(SetDestinationPosition, (LONG a, LONG b, LONG c, LONG d), (a, b, c, d))
    F(GetDestinationPosition, (LONG* a, LONG* b, LONG* c, LONG* d), (a, b, c, d))
    F(SetDefaultDestinationPosition, (), ())
    F(GetVideoSize, (LONG* a, LONG* b), (a, b))
    F(GetVideoPaletteEntries, (LONG a, LONG b, LONG* c, LONG* d), (a, b, c, d))
    F(GetCurrentImage, (LONG* a, LONG* b), (a, b))
    F(IsUsingDefaultSource, (), ())
    F(IsUsingDefaultDestination, (), ())
#undef F
};

class FilterGraph::BasicAudioForward final : public GraphForwarder<IBasicAudio> {
public:
    // With no audio renderer, get_Volume returns E_NOTIMPL before the forwarded call, leaving the
    // caller's output variable unwritten.
    explicit BasicAudioForward(FilterGraph* g) : GraphForwarder(g, E_NOTIMPL) {}
#define F(M, P, A) ZP_GRAPH_FWD(IBasicAudio, M, P, A)
    F(put_Volume, (LONG a), (a))
    F(get_Volume, (LONG* a), (a))
    F(put_Balance, (LONG a), (a))
    F(get_Balance, (LONG* a), (a))
#undef F
};

#undef ZP_GRAPH_FWD

}  // namespace zp::dshow
