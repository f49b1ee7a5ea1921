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
            // Give the chain up: the file plays on without equaliser.
            HRESULT hrBack = m_pGraph->Disconnect(pUpstream);
            if (SUCCEEDED(hrBack)) hrBack = m_pGraph->ConnectDirect(pUpstream, pRendererIn, nullptr);
            return hrBack;
        }
        pPrevious = pBandOut;
    }
    return hr;
}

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
        // Elsewhere in the graph: move it to just before the renderer.
        hr = DisconnectBoth(m_pGraph, pUpstream, pRendererIn);
        if (FAILED(hr)) return hr;
        CComPtr<IPin> pTapIn, pFeeding, pTapOut, pDownstream;
        hr = GetPin(pTap, PINDIR_INPUT, 0, &pTapIn);
        if (FAILED(hr)) return hr;
        hr = pTapIn->ConnectedTo(&pFeeding);
        if (FAILED(hr)) return hr;
        hr = DisconnectBoth(m_pGraph, pFeeding, pTapIn);
        if (FAILED(hr)) return hr;
        hr = GetPin(pTap, PINDIR_OUTPUT, 0, &pTapOut);
        if (FAILED(hr)) return hr;
        hr = pTapOut->ConnectedTo(&pDownstream);
        if (FAILED(hr)) return hr;
        hr = DisconnectBoth(m_pGraph, pTapOut, pDownstream);
        if (FAILED(hr)) return hr;
        hr = m_pGraph->Connect(pUpstream, pTapIn);
        if (FAILED(hr)) return hr;
        hr = m_pGraph->Connect(pTapOut, pRendererIn);
        if (FAILED(hr)) return hr;
        hr = m_pGraph->Connect(pFeeding, pDownstream);
        if (FAILED(hr)) return hr;
        return pTap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&m_pSampleTap));
    }

    hr = DisconnectBoth(m_pGraph, pUpstream, pRendererIn);
    if (FAILED(hr)) return hr;
    hr = CoCreateInstance(CLSID_ZorbelAudioEQFilter, nullptr, CLSCTX_ALL, IID_IBaseFilter,
                          reinterpret_cast<void**>(&pTap));
    if (FAILED(hr)) return hr;
    hr = m_pGraph->AddFilter(pTap, u"Zorbel Audio EQ Filter");
    if (FAILED(hr)) return hr;
    hr = pTap->QueryInterface(IID_ISampleTap, reinterpret_cast<void**>(&m_pSampleTap));
    if (FAILED(hr)) return hr;
    CComPtr<IPin> pIn, pOut;
    hr = pTap->FindPin(u"In", &pIn);
    if (FAILED(hr)) return hr;
    hr = pTap->FindPin(u"Out", &pOut);
    if (FAILED(hr)) return hr;
    hr = m_pGraph->Connect(pUpstream, pIn);
    if (FAILED(hr)) return hr;
    return m_pGraph->Connect(pOut, pRendererIn);
}

int CMPPlayWnd::SetEQParam(float* pfFreq, float* pfGain, int) {
    if (!pfFreq || !pfGain) return 0;
    for (int i = 0; i < 10 && m_pParamEq[i]; ++i) {
        DSFXParamEq band;
        band.fCenter = pfFreq[i];
        band.fBandwidth = 12.0f;
        band.fGain = pfGain[i] * 0.5f;
        m_pParamEq[i]->SetAllParameters(&band);
    }
    return 0;
}
