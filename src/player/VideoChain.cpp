// Video graph assembly: the subtitle filter and the wanted renderer at the end of the video path,
// then the renderer's window handed to the player window.
#include "DirectVobSub.h"
#include "Dump2Notepad.h"
#include "MPPlayWnd.h"
#include "GraphPins.h"
#include "MovieBaseUtil.h"

namespace {

// Always asks for IBaseFilter, so T has to be that interface; the cast to void** would hide any
// other type from the compiler. On success the caller owns the reference written to *pp.
template <class T>
HRESULT CreateFilter(REFCLSID clsid, DWORD dwContext, T** pp) {
    return CoCreateInstance(clsid, nullptr, dwContext, IID_IBaseFilter, reinterpret_cast<void**>(pp));
}

// Puts a renderer of the wanted class in place of one of another class: removes the old one, adds
// the new one under its name and takes its first input pin. `created` tells whether it did.
HRESULT ReplaceRenderer(IGraphBuilder* pGraph, REFCLSID wanted, const char* pszClassName, LPCWSTR pszFilterName,
                        const char* pszTraceName, CComPtr<IBaseFilter>& pVideoRenderer, CComPtr<IPin>& pVRInPin,
                        bool& created) {
    // Stays false both when the renderer in place is already of the wanted class and when a later
    // step fails, so it says "a new renderer is in the graph", not "the call succeeded".
    created = false;
    // Starts as GUID_NULL, so a GetClassID call that fails without writing an ID counts as
    // "another class" and leads to a replacement.
    CLSID vrenderID = GUID_NULL;
    pVideoRenderer->GetClassID(&vrenderID);
    if (IsEqualGUID(vrenderID, wanted)) return S_OK;
    Dump2Notepad("vrenderID !=  %s", pszClassName);
    Dump2Notepad("RemoveFilter(pVideoRenderer)");
    // Removing the filter from the graph also breaks its pin connections, which leaves the
    // upstream output pin free for the new renderer. From here on a failure returns with the old
    // renderer already gone from the graph.
    pGraph->RemoveFilter(pVideoRenderer);
    // Both pointers are emptied before their addresses are passed on below: CComPtr's operator&
    // expects an empty pointer, and one still filled would be overwritten without a Release.
    pVideoRenderer = nullptr;
    pVRInPin = nullptr;
    HRESULT hr = CreateFilter(wanted, CLSCTX_ALL, &pVideoRenderer);
    if (FAILED(hr)) return hr;
    hr = pGraph->AddFilter(pVideoRenderer, pszFilterName);
    if (FAILED(hr)) return hr;
    // The caller connects to this pin, so the old input pin must not survive the exchange. Index 0
    // takes the renderer's first input.
    hr = GetPin(pVideoRenderer, PINDIR_INPUT, 0, &pVRInPin);
    if (FAILED(hr)) return hr;
    Dump2Notepad("AddFilter(%s));", pszTraceName);
    created = true;
    return S_OK;
}

// Hides the subtitles of a third-party subtitle filter in the graph, the first one that answers.
HRESULT HideDirectVobSub(IGraphBuilder* pGraph) {
    CComPtr<IEnumFilters> pEnum;
    HRESULT hr = pGraph->EnumFilters(&pEnum);
    if (FAILED(hr)) return hr;
    CComPtr<IDirectVobSub> pVobSub;
    IBaseFilter* pFilter = nullptr;
    // Next hands over one referenced filter at a time and answers something other than S_OK at the
    // end of the list. The filter can be released right after the query, because a successful
    // QueryInterface holds a reference of its own.
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
        IDirectVobSub* pQueried = nullptr;
        pFilter->QueryInterface(IID_IDirectVobSub, reinterpret_cast<void**>(&pQueried));
        pFilter->Release();
        if (pQueried) {
            // Attach takes over the reference that QueryInterface added, without adding another
            // one; the smart pointer then releases it on return.
            pVobSub.Attach(pQueried);
            pVobSub->put_HideSubtitles(true);
            break;
        }
    }
    // Finding no such filter is also a success, so callers stop only when the enumeration itself
    // could not be started.
    return S_OK;
}

}  // namespace

// Builds source, optional subtitle filter, overlay mixer and video renderer in that order. With
// bInitial 1 the chain is built at open; SetSubtitleFont passes 0 to put the subtitle filter into
// a chain that already exists. m_bSmi decides whether the subtitle filter takes part and must be
// set before the call. Nothing is rolled back on failure: filters added up to that point stay in
// the graph.
HRESULT CMPPlayWnd::BuildVideoChain(int bInitial) {
    VideoChainStart start;
    HRESULT hr = StartVideoChain(start);
    if (FAILED(hr)) return hr;
    // These names are references into start and bind by position, so they follow the member order
    // of VideoChainStart. Assigning to one, as ReplaceRenderer does through its parameters,
    // changes start itself.
    auto& [pVideoRenderer, pVRInPin, pOutPin, pInPin3, pOutPin3] = start;

    // ConnectDirect refuses pins that are already connected, so the link made at open is cut
    // first. A rebuild with a mixer in place cuts its link at the mixer's input instead, further
    // down.
    if (bInitial == 1) {
        if (FAILED(DisconnectBoth(m_pGraph, pOutPin, pVRInPin))) return E_FAIL;
    }

    bool bCreated = false;
    hr = ReplaceRenderer(m_pGraph, CLSID_VideoRenderer, "CLSID_VideoRenderer", u"Video Renderer", "Video Renderer",
                         pVideoRenderer, pVRInPin, bCreated);
    if (FAILED(hr)) return hr;

    CComPtr<IPin> pInPin4, pOutPin4;
    CComPtr<IOverlay> pOverlay;
    // No mixer yet: create one and wire the whole tail. If it cannot be created, the source pin
    // goes straight to the renderer and the colour controls of the mixer stay unavailable.
    if (!m_pOverlayMixFilter) {
        hr = CoCreateInstance(CLSID_OverlayMixer, nullptr, CLSCTX_INPROC_SERVER, IID_IBaseFilter,
                              reinterpret_cast<void**>(&m_pOverlayMixFilter));
        if (FAILED(hr)) {
            Dump2Notepad("CLSID_OverlayMixer 생성실패 HR : %X", static_cast<unsigned>(hr));
            m_pOverlayMixFilter = nullptr;
            hr = m_pGraph->ConnectDirect(pOutPin, pVRInPin, nullptr);
        } else {
            // A filter has to be in the graph before ConnectDirect can join its pins, so this
            // comes ahead of the connections below.
            HRESULT hrAdd = m_pGraph->AddFilter(m_pOverlayMixFilter, u"Overlay Mixer");
            Dump2Notepad("AddFilter(Overlay Mixer); HR : %X", static_cast<unsigned>(hrAdd));
            hr = GetPin(m_pOverlayMixFilter, PINDIR_INPUT, 0, &pInPin4);
            Dump2Notepad("GetPin(m_pOverlayMixFilter, PINDIR_INPUT, 0, &pInPin4); HR : %X", static_cast<unsigned>(hr));
            hr = GetPin(m_pOverlayMixFilter, PINDIR_OUTPUT, 0, &pOutPin4);
            Dump2Notepad("GetPin(m_pOverlayMixFilter, PINDIR_OUTPUT, 0, &pOutPin4); HR : %X", static_cast<unsigned>(hr));

            // With subtitles there are three links: source to the subtitle filter, subtitle filter
            // to mixer, mixer to renderer. The result of the second link decides whether the mixer
            // is kept.
            if (m_bSmi) {
                m_pGraph->ConnectDirect(pOutPin, pInPin3, nullptr);
                hr = m_pGraph->ConnectDirect(pOutPin3, pInPin4, nullptr);
                if (SUCCEEDED(hr)) {
                    hr = m_pGraph->ConnectDirect(pOutPin4, pVRInPin, nullptr);
                    Dump2Notepad("m_bSmi Connect(pOutPin4,pVRInPin);");
                    Dump2Notepad(" m_pOverlayMixFilter와 비디오렌더러 연결 완료");
                } else {
                    Dump2Notepad("m_bSmi RemoveFilter(m_pOverlayMixFilter); HR : %X", static_cast<unsigned>(hr));
                    // The mixer did not accept the subtitle filter's output. Mixer and renderer
                    // both leave the graph, and Render then completes the path from the subtitle
                    // filter's output with filters of its own choice, so the subtitle filter stays
                    // in the chain.
                    m_pGraph->RemoveFilter(m_pOverlayMixFilter);
                    m_pOverlayMixFilter = nullptr;
                    pOutPin4 = nullptr;
                    pInPin4 = nullptr;
                    m_pGraph->RemoveFilter(pVideoRenderer);
                    Dump2Notepad("m_bSmi m_pGraph->RemoveFilter(pVideoRenderer); HR : %X", static_cast<unsigned>(hr));
                    hr = m_pGraph->Render(pOutPin3);
                    if (FAILED(hr)) return hr;
                    Dump2Notepad("m_bSmi m_pGraph->Render(pOutPin3)) HR : %X", static_cast<unsigned>(hr));
                    Dump2Notepad(" m_pOverlayMixFilter와 비디오렌더러 연결 완료");
                }
            } else {
                Dump2Notepad(" 자막없음. m_pOverlayMixFilter 에 핀연결 시도");
                // The same two attempts without a subtitle filter: the source pin is joined to the
                // mixer directly, and the fallback renders from the source pin.
                hr = m_pGraph->ConnectDirect(pOutPin, pInPin4, nullptr);
                if (SUCCEEDED(hr)) {
                    Dump2Notepad(" 자막없음. m_pOverlayMixFilter와 비디오렌더러 연결시도");
                    hr = m_pGraph->ConnectDirect(pOutPin4, pVRInPin, nullptr);
                    Dump2Notepad(" m_pOverlayMixFilter와 비디오렌더러 연결 완료");
                } else {
                    Dump2Notepad("RemoveFilter(m_pOverlayMixFilter); HR : %X", static_cast<unsigned>(hr));
                    m_pGraph->RemoveFilter(m_pOverlayMixFilter);
                    m_pOverlayMixFilter = nullptr;
                    pOutPin4 = nullptr;
                    pInPin4 = nullptr;
                    m_pGraph->RemoveFilter(pVideoRenderer);
                    hr = m_pGraph->Render(pOutPin);
                    if (FAILED(hr)) return hr;
                    Dump2Notepad("m_pGraph->Render(pOutPin)) HR : %X", static_cast<unsigned>(hr));
                    Dump2Notepad(" m_pOverlayMixFilter와 비디오렌더러 연결 완료");
                }
            }
            // The fallbacks above null the mixer, so this runs only when it is still part of the
            // chain. Both interfaces come from its input pin: m_pMixerPinConfig is kept for
            // SetVideoEffect, while pOverlay lives only until the colour key is set.
            if (m_pOverlayMixFilter) {
                pInPin4->QueryInterface(IID_IMixerPinConfig2, reinterpret_cast<void**>(&m_pMixerPinConfig));
                pInPin4->QueryInterface(IID_IOverlay, reinterpret_cast<void**>(&pOverlay));
            }
        }
    } else if (bInitial == 0) {
        // A mixer from an earlier build: put the subtitle filter (or nothing) in front of it.
        hr = GetPin(m_pOverlayMixFilter, PINDIR_INPUT, 0, &pInPin4);
        if (FAILED(hr)) return hr;
        hr = GetPin(m_pOverlayMixFilter, PINDIR_OUTPUT, 0, &pOutPin4);
        if (FAILED(hr)) return hr;
        // StartVideoChain returned the pin that feeds the renderer, which in a chain with a mixer
        // is the mixer's own output. The pin wanted here is the one feeding the mixer's input, so
        // pOutPin is emptied and fetched again from that connection.
        pOutPin = nullptr;
        hr = pInPin4->ConnectedTo(&pOutPin);
        if (FAILED(hr)) return hr;
        if (FAILED(DisconnectBoth(m_pGraph, pInPin4, pOutPin))) return E_FAIL;
        // Only the mixer's input side is rewired; the link from mixer to renderer stays as it was.
        // Unlike the first build there is no Render fallback, so a refused connection ends the
        // call with the old link already cut.
        if (m_bSmi) {
            hr = m_pGraph->ConnectDirect(pOutPin, pInPin3, nullptr);
            if (FAILED(hr)) return hr;
            hr = m_pGraph->ConnectDirect(pOutPin3, pInPin4, nullptr);
        } else {
            hr = m_pGraph->ConnectDirect(pOutPin, pInPin4, nullptr);
        }
        if (FAILED(hr)) return hr;
    }

    // Colour key of the overlay: magenta-ish 0x00100010, so the overlay never keys out black.
    if (m_pMixerPinConfig && bInitial == 1) {
        COLORKEY key{};
        // The current key is read first so that its remaining members, such as the key type, go
        // back unchanged. pOverlay is set only when this call created the mixer.
        if (SUCCEEDED(m_pMixerPinConfig->GetColorKey(&key, nullptr)) && pOverlay) {
            key.LowColorValue = 0x00100010;
            key.HighColorValue = 0x00100010;
            pOverlay->SetColorKey(&key);
        }
    }

    // Needed only when the chain has its own subtitle filter. A graph without a third-party one
    // passes through here unchanged.
    if (m_bSmi) {
        hr = HideDirectVobSub(m_pGraph);
        if (FAILED(hr)) return hr;
    }
    return AttachVideoWindow();
}

// The VMR9 counterpart of BuildVideoChain: the renderer does the mixing itself, so the subtitle
// filter or the source pin connects straight to it. bInitial has the same meaning, but here it
// only chooses how a refused connection is handled.
HRESULT CMPPlayWnd::BuildVideoChainVMR9(int bInitial) {
    if (!m_pGraph) return E_UNEXPECTED;
    // This chain has no overlay mixer, so the member is released. A later BuildVideoChain then
    // takes its "no mixer yet" branch.
    m_pOverlayMixFilter = nullptr;
    VideoChainStart start;
    HRESULT hr = StartVideoChain(start);
    if (FAILED(hr)) return hr;
    auto& [pVideoRenderer, pVRInPin, pOutPin, pInPin3, pOutPin3] = start;

    // Done on a rebuild too, since the renderer's input is the place where the subtitle filter
    // goes in. It precedes ReplaceRenderer, which may drop the very pin that is being
    // disconnected.
    if (FAILED(DisconnectBoth(m_pGraph, pOutPin, pVRInPin))) return E_FAIL;

    bool bCreated = false;
    hr = ReplaceRenderer(m_pGraph, CLSID_VideoMixingRenderer9, "CLSID_VideoMixingRenderer9", u"VMR9", "VMR9",
                         pVideoRenderer, pVRInPin, bCreated);
    if (FAILED(hr)) return hr;

    // At open a refused connection falls back to Render, so that the video may still be shown by
    // another renderer; on a rebuild the error goes back to the caller instead.
    if (bInitial == 1) {
        if (m_bSmi) {
            m_pGraph->ConnectDirect(pOutPin, pInPin3, nullptr);
            hr = m_pGraph->ConnectDirect(pOutPin3, pVRInPin, nullptr);
            if (FAILED(hr)) {
                // The renderer that refused is taken out first, so that Render does not find it in
                // the graph and try it again.
                m_pGraph->RemoveFilter(pVideoRenderer);
                Dump2Notepad("m_bSmi m_pGraph->RemoveFilter(pVideoRenderer); HR : %X", static_cast<unsigned>(hr));
                hr = m_pGraph->Render(pOutPin3);
                if (FAILED(hr)) return hr;
                Dump2Notepad("m_bSmi m_pGraph->Render(pOutPin3)) HR : %X", static_cast<unsigned>(hr));
            }
        } else {
            Dump2Notepad(" 자막없음. VMR 에 핀연결 시도");
            hr = m_pGraph->ConnectDirect(pOutPin, pVRInPin, nullptr);
            if (FAILED(hr)) {
                m_pGraph->RemoveFilter(pVideoRenderer);
                hr = m_pGraph->Render(pOutPin);
                if (FAILED(hr)) return hr;
                Dump2Notepad("m_pGraph->Render(pOutPin)) HR : %X", static_cast<unsigned>(hr));
            }
        }
        Dump2Notepad("비디오렌더러 연결 완료");
    } else {
        if (m_bSmi) {
            hr = m_pGraph->ConnectDirect(pOutPin, pInPin3, nullptr);
            if (FAILED(hr)) return hr;
            hr = m_pGraph->ConnectDirect(pOutPin3, pVRInPin, nullptr);
        } else {
            hr = m_pGraph->ConnectDirect(pOutPin, pVRInPin, nullptr);
        }
        if (FAILED(hr)) return hr;
    }

    if (bCreated && !m_pVMRMixerControl) {
        CComPtr<IVMRFilterConfig9> pConfig;
        if (SUCCEEDED(pVideoRenderer->QueryInterface(IID_IVMRFilterConfig9, reinterpret_cast<void**>(&pConfig))) &&
            pConfig) {
            pConfig->SetRenderingMode(VMR9Mode_Windowless);
            pConfig->SetRenderingPrefs(0);
        }
        // SetVideoEffect works through this interface. It is taken only from a renderer created in
        // this call, and only while none is held.
        hr = pVideoRenderer->QueryInterface(IID_IVMRMixerControl9, reinterpret_cast<void**>(&m_pVMRMixerControl));
        if (FAILED(hr)) return hr;
    }

    if (m_bSmi) {
        hr = HideDirectVobSub(m_pGraph);
        if (FAILED(hr)) return hr;
    }
    return AttachVideoWindow();
}

// The start both renderer families share: the video renderer, its input and the pin feeding it;
// with a subtitle file, the subtitle filter created straight into m_pSubTitleFilter, added to the
// graph, and its pins. A failure leaves a created filter in m_pSubTitleFilter.
HRESULT CMPPlayWnd::StartVideoChain(VideoChainStart& start) {
    if (!m_pGraph) return E_UNEXPECTED;
    HRESULT hr = FindRendererInput(m_pGraph, MEDIATYPE_Video, start.pVideoRenderer, start.pVRInPin, start.pOutPin);
    // Without m_bSmi the result is returned here and pInPin3 and pOutPin3 stay empty, so callers
    // may use those two only under m_bSmi.
    if (FAILED(hr) || !m_bSmi) return hr;
    hr = CreateFilter(CLSID_ZorbelSubTitleFilter, CLSCTX_ALL, &m_pSubTitleFilter);
    if (FAILED(hr)) return hr;
    // Added before its pins are used, because the callers join them with ConnectDirect, which
    // works only on filters in the graph.
    hr = m_pGraph->AddFilter(m_pSubTitleFilter, u"Zorbel SubTitle Filter");
    if (FAILED(hr)) return hr;
    // Looked up by pin identifier rather than by index, so the filter must expose pins with
    // exactly the identifiers "In" and "Out".
    hr = m_pSubTitleFilter->FindPin(u"In", &start.pInPin3);
    if (FAILED(hr)) return hr;
    return m_pSubTitleFilter->FindPin(u"Out", &start.pOutPin3);
}

// Hands the renderer's window to the player window: owner, message drain, style and place.
HRESULT CMPPlayWnd::AttachVideoWindow() {
    // The interface of an earlier build is released before the member receives a new one. The same
    // holds for m_pBasicVideo below.
    m_pVideoWindow = nullptr;
    HRESULT hr = m_pGraph->QueryInterface(IID_IVideoWindow, reinterpret_cast<void**>(&m_pVideoWindow));
    if (FAILED(hr)) return hr;
    hr = m_pVideoWindow->put_Owner(reinterpret_cast<OAHWND>(m_hWnd));
    // The graph manager always offers IVideoWindow, but its methods answer E_NOINTERFACE when no
    // filter in the graph supports it. The member is cleared then, so that nobody takes the graph
    // for one with a video window.
    if (hr == E_NOINTERFACE) {
        m_pVideoWindow = nullptr;
        Dump2Notepad(" @@ AddSubTitleFilter 완료 @@");
        return E_NOINTERFACE;
    }
    m_pBasicVideo = nullptr;
    hr = m_pGraph->QueryInterface(IID_IBasicVideo, reinterpret_cast<void**>(&m_pBasicVideo));
    if (FAILED(hr)) return hr;
    CWnd* pParent = GetParent();
    // Mouse and keyboard messages of the video window go to the parent of this window. Without a
    // parent the drain is set to null, which means no forwarding.
    hr = m_pVideoWindow->put_MessageDrain(reinterpret_cast<OAHWND>(pParent ? pParent->GetSafeHwnd() : nullptr));
    if (FAILED(hr)) return hr;
    // As a child window the video is clipped to its owner and moves with it; it would otherwise
    // keep the frame of a top-level window.
    hr = m_pVideoWindow->put_WindowStyle(WS_CHILD | WS_CLIPSIBLINGS | WS_CLIPCHILDREN);
    if (FAILED(hr)) return hr;
    // The qualified name runs the CPlayWnd version directly, without virtual dispatch. It comes
    // last, once owner and style are settled, since a child's position is relative to its owner.
    hr = CPlayWnd::SetVideoPosition();
    if (FAILED(hr)) return hr;
    Dump2Notepad(" @@ AddSubTitleFilter 완료 @@");
    return hr;
}
