// CGraph: one media file into a new filter graph.
#include "Graph.h"

#include <amvideo.h>
#include <mmreg.h>
#include <unistd.h>

#include "zp/RegularFile.h"

// Reset leaves the option and the error code alone, so they get their first values here.
CGraph::CGraph() : m_nOption(0), m_dwError(GRAPH_ERROR_NONE) { Reset(); }

// Copies share the filter graph: the interface pointers are counted references, so the graph lives
// until the last copy lets go of it.
CGraph::CGraph(const CGraph& other) = default;
CGraph& CGraph::operator=(const CGraph& other) = default;
CGraph::~CGraph() = default;

// Clears what a load measures, but not the file names, the option, the error code or the
// interfaces. The frame rate becomes 0/1, so dividing by the denominator works without video.
void CGraph::Reset() {
    m_nSourcePins = 0;
    m_nRenderedPins = 0;
    m_nVideoStreams = 0;
    m_nAudioStreams = 0;
    m_nVideoWidth = 0;
    m_nVideoHeight = 0;
    m_llDuration = 0;
    m_bSubtitle = FALSE;
    m_nAudioRate = 0;
    m_nAudioChannels = 0;
    m_nAudioBits = 0;
    m_nFrameRateNum = 0;
    m_nFrameRateDen = 1;
    m_nFilterCount = 0;
    m_dwLoadStart = 0;
    m_dwLoadTime = 0;
}

HRESULT CGraph::Load() {
    // The caller sets this flag before Load, so it is carried across Reset.
    BOOL bSubtitle = m_bSubtitle;
    Reset();
    m_bSubtitle = bSubtitle;
    m_dwLoadStart = GetTickCount();
    m_dwError = GRAPH_ERROR_NONE;
    // The previous graph is released before anything can fail, so after a failed load both
    // interface members are null.
    m_pBuilder = nullptr;
    m_pSourceFilter = nullptr;

    // A missing or unreadable file is told apart from one whose format nobody reads. Only a
    // regular file is handed on: a FIFO, a device or a socket would block or never end.
    DWORD attributes = m_strFile.IsEmpty() ? INVALID_FILE_ATTRIBUTES : GetFileAttributesW(m_strFile);
    if (attributes == INVALID_FILE_ATTRIBUTES || (attributes & FILE_ATTRIBUTE_DIRECTORY)) {
        m_dwError = GRAPH_ERROR_FILE;
        return VFW_E_NOT_FOUND;
    }
    // The descriptor only proves that the file can be opened and is closed again at once; the
    // source filter gets the file by name.
    int fd = zp::OpenRegularFileForRead(static_cast<LPCWSTR>(m_strFile));
    if (fd < 0) {
        m_dwError = GRAPH_ERROR_FILE;
        return GetLastError() == ERROR_BAD_FILE_TYPE ? HRESULT_FROM_WIN32(ERROR_BAD_FILE_TYPE) : E_ACCESSDENIED;
    }
    close(fd);

    // The new graph stays in local references until a pin has rendered. An early return therefore
    // releases it and leaves the members null.
    CComPtr<IGraphBuilder> pBuilder;
    HRESULT hr = CoCreateInstance(CLSID_FilterGraph, nullptr, CLSCTX_INPROC_SERVER, IID_IGraphBuilder,
                                  reinterpret_cast<void**>(&pBuilder));
    if (FAILED(hr) || !pBuilder) {
        m_dwError = GRAPH_ERROR_GRAPH;
        return FAILED(hr) ? hr : E_FAIL;
    }

    CComPtr<IBaseFilter> pSource;
    hr = pBuilder->AddSourceFilter(m_strFile, u"Source", &pSource);
    if (FAILED(hr) || !pSource) {
        m_dwError = GRAPH_ERROR_FORMAT;
        return FAILED(hr) ? hr : VFW_E_UNSUPPORTED_STREAM;
    }

    // Render every output pin; the file loads when at least one of them renders.
    CComPtr<IEnumPins> pEnum;
    hr = pSource->EnumPins(&pEnum);
    if (FAILED(hr)) {
        m_dwError = GRAPH_ERROR_FORMAT;
        return hr;
    }
    // Holds the code to return if no pin renders; each failing pin overwrites it, so the last
    // failure is the one reported.
    HRESULT hrLastFailure = VFW_E_CANNOT_RENDER;
    CComPtr<IPin> pPin;
    while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
        PIN_DIRECTION dir;
        if (SUCCEEDED(pPin->QueryDirection(&dir)) && dir == PINDIR_OUTPUT) {
            ++m_nSourcePins;
            HRESULT hrPin = pBuilder->Render(pPin);
            if (SUCCEEDED(hrPin))
                ++m_nRenderedPins;
            else
                hrLastFailure = hrPin;
        }
        // The reference must be released before Next writes a new pointer into the same variable,
        // or the old pin would leak.
        pPin = nullptr;
    }
    // A source without output pins counts as an unreadable format; one whose pins all failed to
    // render counts as a render error.
    if (m_nRenderedPins == 0) {
        m_dwError = m_nSourcePins == 0 ? GRAPH_ERROR_FORMAT : GRAPH_ERROR_RENDER;
        return m_nSourcePins == 0 ? VFW_E_UNSUPPORTED_STREAM : hrLastFailure;
    }

    // Both members must be set before ReadStreamInfo, which works on them.
    m_pBuilder = pBuilder;
    m_pSourceFilter = pSource;
    ReadStreamInfo();
    // Unsigned subtraction stays right when the tick count wraps: a start of 0xFFFFFFF0 and an end
    // of 0x10 give 32 ms.
    m_dwLoadTime = GetTickCount() - m_dwLoadStart;
    // Both results are success codes. If 2 of 3 pins rendered, the caller gets
    // VFW_S_PARTIAL_RENDER, which FAILED does not catch.
    return m_nRenderedPins == m_nSourcePins ? S_OK : VFW_S_PARTIAL_RENDER;
}

// Reads sizes, rates and the duration from the connected source pins.
void CGraph::ReadStreamInfo() {
    CComPtr<IEnumPins> pEnum;
    if (SUCCEEDED(m_pSourceFilter->EnumPins(&pEnum)) && pEnum) {
        CComPtr<IPin> pPin;
        while (pEnum->Next(1, &pPin, nullptr) == S_OK) {
            AM_MEDIA_TYPE mt{};
            // The call fails for a pin that is not connected, so streams that were not rendered
            // are not counted.
            if (SUCCEEDED(pPin->ConnectionMediaType(&mt))) {
                if (IsEqualGUID(mt.majortype, MEDIATYPE_Video)) {
                    ++m_nVideoStreams;
                    // The format block is cast only after its type and size are checked. The zero
                    // width test keeps the values of the first video stream that has them.
                    if (IsEqualGUID(mt.formattype, FORMAT_VideoInfo) && mt.pbFormat &&
                        mt.cbFormat >= sizeof(VIDEOINFOHEADER) && m_nVideoWidth == 0) {
                        const auto* vih = reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
                        m_nVideoWidth = vih->bmiHeader.biWidth;
                        // A negative height marks a top-down bitmap, so -480 is stored as 480.
                        m_nVideoHeight = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight
                                                                     : vih->bmiHeader.biHeight;
                        // The frame time is in 100 ns units: 400000 gives 10000000/400000, which
                        // is 25 frames per second. At zero or less the rate stays 0/1.
                        if (vih->AvgTimePerFrame > 0) {
                            m_nFrameRateNum = 10000000;
                            m_nFrameRateDen = static_cast<int>(vih->AvgTimePerFrame);
                        }
                    }
                } else if (IsEqualGUID(mt.majortype, MEDIATYPE_Audio)) {
                    ++m_nAudioStreams;
                    // As with video, the first stream with a complete WAVEFORMATEX supplies the
                    // values; later ones only raise the stream count.
                    if (IsEqualGUID(mt.formattype, FORMAT_WaveFormatEx) && mt.pbFormat &&
                        mt.cbFormat >= sizeof(WAVEFORMATEX) && m_nAudioRate == 0) {
                        const auto* wfx = reinterpret_cast<const WAVEFORMATEX*>(mt.pbFormat);
                        m_nAudioRate = static_cast<int>(wfx->nSamplesPerSec);
                        m_nAudioChannels = wfx->nChannels;
                        m_nAudioBits = wfx->wBitsPerSample;
                    }
                }
                // This frees the format block that vih and wfx point into, so it comes after their
                // last use, once for each type that was returned.
                FreeMediaType(mt);
            }
            pPin = nullptr;
        }
    }
    CComQIPtr<IMediaSeeking> pSeeking(m_pBuilder);
    LONGLONG llDuration = 0;
    // Without seeking support, or when the query fails, the duration stays at the 0 that Reset
    // gave it.
    if (pSeeking && SUCCEEDED(pSeeking->GetDuration(&llDuration))) m_llDuration = llDuration;
    CComPtr<IEnumFilters> pFilters;
    if (SUCCEEDED(m_pBuilder->EnumFilters(&pFilters)) && pFilters) {
        CComPtr<IBaseFilter> pFilter;
        while (pFilters->Next(1, &pFilter, nullptr) == S_OK) {
            // The count covers the source and whatever filters rendering added to the graph.
            ++m_nFilterCount;
            pFilter = nullptr;
        }
    }
}
