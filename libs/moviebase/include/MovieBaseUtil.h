// Graph helpers of the player base: find a filter by class, the renderer of a media type, or the
// n-th pin of a direction.
#pragma once

#include <dshow.h>

#include "MovieBaseApi.h"

// The renderer in the graph whose input receives the given major type; S_OK with *ppFilter null
// when there is none.
MOVIEBASE_API HRESULT FindRenderer(IGraphBuilder* pGraph, const GUID* pMajorType, IBaseFilter** ppFilter);
// The n-th pin (from 0) of the given direction; VFW_E_NOT_FOUND when there are fewer.
MOVIEBASE_API HRESULT GetPin(IBaseFilter* pFilter, PIN_DIRECTION dir, int n, IPin** ppPin);
// The first filter of the given class in the graph; S_OK with *ppFilter null when there is none.
MOVIEBASE_API HRESULT FindFilter(IGraphBuilder* pGraph, REFCLSID clsid, IBaseFilter** ppFilter);
