// The audio equaliser chain: ten ParamEq bands and the audio EQ filter in front of the renderer.
#include <dmodshow.h>
#include <dmoreg.h>

#include "GraphPins.h"
#include "MPPlayWnd.h"
#include "MovieBaseUtil.h"

int CMPPlayWnd::FindParamEqDMO() {
    CComPtr<IEnumDMO> pEnum;
    HRESULT hr = DMOEnum(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 0, nullptr, 0, nullptr, &pEnum);
    if (FAILED(hr)) return hr;
    if (!pEnum) return -1;
    for (int i = 0; i < 100; ++i) {
        CLSID clsid;
        WCHAR* pszName = nullptr;
        hr = pEnum->Next(1, &clsid, &pszName, nullptr);
        if (FAILED(hr)) return hr;
        if (hr == S_FALSE) return -1;
        WCHAR szName[100];
        lstrcpynW(szName, pszName ? pszName : u"", 100);
        szName[99] = 0;
        CoTaskMemFree(pszName);
        if (lstrcmpiW(szName, u"paramEq") == 0) {
            m_clsidParamEq = clsid;
            return 0;
        }
    }
    return -1;
}

HRESULT CMPPlayWnd::BuildEQChain() {
    FindParamEqDMO();
    for (auto& band : m_pParamEq) band = nullptr;
    if (!m_pGraph) return E_UNEXPECTED;

    CComPtr<IBaseFilter> pRenderer;
    CComPtr<IPin> pRendererIn, pUpstream;
    HRESULT hr = FindRendererInput(m_pGraph, MEDIATYPE_Audio, pRenderer, pRendererIn, pUpstream);
    if (FAILED(hr)) return hr;
    hr = DisconnectBoth(m_pGraph, pUpstream, pRendererIn);
    if (FAILED(hr)) return hr;

    CComPtr<IPin> pPrevious = pUpstream;
    for (int i = 0; i < 10; ++i) {
        CComPtr<IBaseFilter> pWrapper;
        hr = CoCreateInstance(CLSID_DMOWrapperFilter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                              reinterpret_cast<void**>(&pWrapper));
        CComPtr<IDMOWrapperFilter> pInit;
        if (SUCCEEDED(hr)) hr = pWrapper->QueryInterface(IID_IDMOWrapperFilter, reinterpret_cast<void**>(&pInit));
        if (SUCCEEDED(hr)) hr = pInit->Init(m_clsidParamEq, DMOCATEGORY_AUDIO_EFFECT);
        if (SUCCEEDED(hr)) hr = m_pGraph->AddFilter(pWrapper, u"Param EQ");
        CComPtr<IPin> pBandIn, pBandOut;
        if (SUCCEEDED(hr)) hr = GetPin(pWrapper, PINDIR_INPUT, 0, &pBandIn);
        if (SUCCEEDED(hr)) hr = GetPin(pWrapper, PINDIR_OUTPUT, 0, &pBandOut);
        if (SUCCEEDED(hr))
            hr = pWrapper->QueryInterface(IID_IDirectSoundFXParamEq, reinterpret_cast<void**>(&m_pParamEq[i]));
        if (SUCCEEDED(hr)) hr = m_pGraph->ConnectDirect(pPrevious, pBandIn, nullptr);
        if (SUCCEEDED(hr) && i == 9) hr = m_pGraph->ConnectDirect(pBandOut, pRendererIn, nullptr);
        if (FAILED(hr)) {
            // Give the chain up: the file plays on without equaliser. Both ends of the upstream
            // pin's connection go (band 1's input would otherwise stay half connected).
            CComPtr<IPin> pOther;
            if (SUCCEEDED(pUpstream->ConnectedTo(&pOther)) && pOther) m_pGraph->Disconnect(pOther);
            HRESULT hrBack = m_pGraph->Disconnect(pUpstream);
            if (SUCCEEDED(hrBack)) hrBack = m_pGraph->ConnectDirect(pUpstream, pRendererIn, nullptr);
            return hrBack;
        }
        pPrevious = pBandOut;
    }
    return hr;
}

namespace {

// Takes a pin out of whatever connection it is in, from both ends.
void DisconnectPin(IGraphBuilder* pGraph, IPin* pPin) {
    if (!pPin) return;
    CComPtr<IPin> pOther;
    if (SUCCEEDED(pPin->ConnectedTo(&pOther)) && pOther) pGraph->Disconnect(pOther);
    pGraph->Disconnect(pPin);
}

// Puts a connection that a failed move or insertion took apart back together.
void Reconnect(IGraphBuilder* pGraph, IPin* pOut, IPin* pIn) {
    if (!pOut || !pIn) return;
    CComPtr<IPin> pNow;
    if (SUCCEEDED(pOut->ConnectedTo(&pNow)) && pNow.p == pIn) return;
    DisconnectPin(pGraph, pOut);
    DisconnectPin(pGraph, pIn);
    pGraph->Connect(pOut, pIn);
}

}  // namespace

HRESULT CMPPlayWnd::InsertEQFilter() {
    if (!m_pGraph) return E_UNEXPECTED;
    CComPtr<IBaseFilter> pTap;
    HRESULT hr = FindFilter(m_pGraph, CLSID_ZorbelAudioEQFilter, &pTap);
    if (FAILED(hr)) return hr;

    CComPtr<IBaseFilter> pRenderer;
    CComPtr<IPin> pRendererIn, pUpstream;
    hr = FindRendererInput(m_pGraph, MEDIATYPE_Audio, pRenderer, pRendererIn, pUpstream);
    if (FAILED(hr)) return hr;

    if (pTap) {
        // Already just before the renderer: nothing to move.
        PIN_INFO info{};
        if (SUCCEEDED(pUpstream->QueryPinInfo(&info)) && info.pFilter) {
            bool bAlreadyThere = info.pFilter == pTap.p;
            info.pFilter->Release();
            if (bAlreadyThere) return pTap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&m_pSampleTap));
        }
        // Elsewhere in the graph: move it to just before the renderer. A failure on the way puts
        // the path it was taken out of and the renderer's input back, so the audio plays on
        // without the tap.
        CComPtr<IPin> pTapIn, pFeeding, pTapOut, pDownstream;
        auto restore = [&](HRESULT hrFailed) {
            DisconnectPin(m_pGraph, pTapIn);
            DisconnectPin(m_pGraph, pTapOut);
            Reconnect(m_pGraph, pFeeding, pDownstream);
            Reconnect(m_pGraph, pUpstream, pRendererIn);
            return hrFailed;
        };
        hr = DisconnectBoth(m_pGraph, pUpstream, pRendererIn);
        if (FAILED(hr)) return restore(hr);
        hr = GetPin(pTap, PINDIR_INPUT, 0, &pTapIn);
        if (FAILED(hr)) return restore(hr);
        hr = pTapIn->ConnectedTo(&pFeeding);
        if (FAILED(hr)) return restore(hr);
        hr = DisconnectBoth(m_pGraph, pFeeding, pTapIn);
        if (FAILED(hr)) return restore(hr);
        hr = GetPin(pTap, PINDIR_OUTPUT, 0, &pTapOut);
        if (FAILED(hr)) return restore(hr);
        hr = pTapOut->ConnectedTo(&pDownstream);
        if (FAILED(hr)) return restore(hr);
        hr = DisconnectBoth(m_pGraph, pTapOut, pDownstream);
        if (FAILED(hr)) return restore(hr);
        hr = m_pGraph->Connect(pUpstream, pTapIn);
        if (FAILED(hr)) return restore(hr);
        hr = m_pGraph->Connect(pTapOut, pRendererIn);
        if (FAILED(hr)) return restore(hr);
        hr = m_pGraph->Connect(pFeeding, pDownstream);
        if (FAILED(hr)) return restore(hr);
        return pTap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&m_pSampleTap));
    }

    // Not in the graph: insert it. A failure after the renderer's input was taken reconnects it
    // to the upstream pin, so the audio plays on without the tap.
    CComPtr<IPin> pIn, pOut;
    auto restore = [&](HRESULT hrFailed) {
        m_pSampleTap = nullptr;
        DisconnectPin(m_pGraph, pIn);
        DisconnectPin(m_pGraph, pOut);
        if (pTap) m_pGraph->RemoveFilter(pTap);
        Reconnect(m_pGraph, pUpstream, pRendererIn);
        return hrFailed;
    };
    hr = DisconnectBoth(m_pGraph, pUpstream, pRendererIn);
    if (FAILED(hr)) return restore(hr);
    hr = CoCreateInstance(CLSID_ZorbelAudioEQFilter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                          reinterpret_cast<void**>(&pTap));
    if (FAILED(hr)) return restore(hr);
    hr = m_pGraph->AddFilter(pTap, u"Zorbel Audio EQ Filter");
    if (FAILED(hr)) {
        pTap = nullptr;
        return restore(hr);
    }
    hr = pTap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&m_pSampleTap));
    if (FAILED(hr)) return restore(hr);
    hr = pTap->FindPin(u"In", &pIn);
    if (FAILED(hr)) return restore(hr);
    hr = pTap->FindPin(u"Out", &pOut);
    if (FAILED(hr)) return restore(hr);
    hr = m_pGraph->Connect(pUpstream, pIn);
    if (FAILED(hr)) return restore(hr);
    hr = m_pGraph->Connect(pOut, pRendererIn);
    if (FAILED(hr)) return restore(hr);
    return hr;
}

// Reads at most nCount entries of each array (and at most one per band); null arrays set nothing.
int CMPPlayWnd::SetEQParam(float* pfFreq, float* pfGain, int nCount) {
    if (!pfFreq || !pfGain) return 0;
    const int nBands = nCount < 10 ? nCount : 10;
    for (int i = 0; i < nBands && m_pParamEq[i]; ++i) {
        DSFXParamEq band;
        band.fCenter = pfFreq[i];
        band.fBandwidth = 12.0f;
        band.fGain = pfGain[i] * 0.5f;
        m_pParamEq[i]->SetAllParameters(&band);
    }
    return 0;
}
