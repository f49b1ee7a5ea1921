// Creation of the Video Renderer.
#include "renderers/VideoRenderer.h"

#include <new>

namespace zp::dshow {

HRESULT VideoRenderer::Create(IUnknown* outer, REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (outer) return CLASS_E_NOAGGREGATION;
    auto* renderer = new (std::nothrow) VideoRenderer();
    if (!renderer) return E_OUTOFMEMORY;
    // Each return below drops the reference that filter holds, so the caller is left with one of
    // its own only when QueryInterface succeeds.
    CComPtr<IBaseFilter> filter(static_cast<IBaseFilter*>(renderer));
    HRESULT hr = renderer->CreateVideoWindow();
    if (FAILED(hr)) return hr;
    return filter->QueryInterface(riid, ppv);
}

}  // namespace zp::dshow
