// Finding where a chain is cut into: the renderer of a media type, its input pin and the output
// pin that feeds it.
#pragma once

#include <atlbase.h>
#include <dshow.h>

// VFW_E_INVALIDMEDIATYPE when the graph has no renderer of that major type; the first failing
// result otherwise.
HRESULT FindRendererInput(IGraphBuilder* pGraph, const GUID& majorType, CComPtr<IBaseFilter>& pRenderer,
                          CComPtr<IPin>& pRendererIn, CComPtr<IPin>& pUpstream);

// Disconnects a connection from both ends, `first` first; the first failing result.
HRESULT DisconnectBoth(IGraphBuilder* pGraph, IPin* pFirst, IPin* pSecond);
