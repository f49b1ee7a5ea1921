/*
 * Finds the pin pair in front of a renderer and takes such pairs apart, so callers can splice
 * filters in between.
 */
#include "GraphPins.h"

#include "MovieBaseUtil.h"

HRESULT FindRendererInput(IGraphBuilder* pGraph, const GUID& majorType, CComPtr<IBaseFilter>& pRenderer,
                          CComPtr<IPin>& pRendererIn, CComPtr<IPin>& pUpstream) {
    if (!pGraph) return E_UNEXPECTED;
    pRenderer = nullptr;
    pRendererIn = nullptr;
    pUpstream = nullptr;
    HRESULT hr = FindRenderer(pGraph, &majorType, &pRenderer);
    if (FAILED(hr)) return hr;
    if (!pRenderer) return VFW_E_INVALIDMEDIATYPE;
    hr = GetPin(pRenderer, PINDIR_INPUT, 0, &pRendererIn);
    if (FAILED(hr)) return hr;
    // An unconnected input fails here, with pRenderer and pRendererIn already set.
    return pRendererIn->ConnectedTo(&pUpstream);
}

HRESULT DisconnectBoth(IGraphBuilder* pGraph, IPin* pFirst, IPin* pSecond) {
    if (!pGraph) return E_UNEXPECTED;
    HRESULT hr = pGraph->Disconnect(pFirst);
    if (FAILED(hr)) return hr;
    // Disconnect frees only the pin it is given; if this call fails, pFirst stays disconnected.
    return pGraph->Disconnect(pSecond);
}
