// Loads one media file into a new filter graph: a source filter for the file, then every output
// pin rendered (video to the video renderer, audio to the audio renderer).
#pragma once

#include <afx.h>
#include <atlbase.h>
#include <dshow.h>

#include "MovieBaseApi.h"

// Values of CGraph::m_dwError after Load.
enum GRAPH_ERROR : DWORD {
    GRAPH_ERROR_NONE = 0,           // the graph was built
    GRAPH_ERROR_FILE = 1,           // the file is missing or cannot be read
    GRAPH_ERROR_FORMAT = 2,         // no source can read the file's format
    GRAPH_ERROR_RENDER = 3,         // the file opened, but none of its streams could be rendered
    GRAPH_ERROR_GRAPH = 4,          // the filter graph itself could not be created
};

class MOVIEBASE_API CGraph {
public:
    CGraph();
    CGraph(const CGraph& other);
    CGraph& operator=(const CGraph& other);
    ~CGraph();

    // Builds the graph for m_strFile; sets m_dwError (also on failure) and, on success, m_pBuilder.
    HRESULT Load();

    CString m_strFile;          // the media file
    CString m_strSubtitle;      // the subtitle file beside it (set by the caller)
    int m_nSourcePins;          // output pins of the source filter
    int m_nRenderedPins;        // of those, the ones that were rendered
    int m_nVideoStreams;        // rendered video streams
    int m_nAudioStreams;        // rendered audio streams
    int m_nVideoWidth;          // native video size, 0 without video
    int m_nVideoHeight;
    LONGLONG m_llDuration;      // 100 ns units, 0 when unknown
    BOOL m_bSubtitle;           // m_strSubtitle names an existing file (set by the caller)
    int m_nAudioRate;           // samples per second of the first audio stream, 0 without audio
    int m_nAudioChannels;
    int m_nAudioBits;
    int m_nFrameRateNum;        // frames per second as a fraction, 0/1 without video
    int m_nFrameRateDen;
    int m_nFilterCount;         // filters in the finished graph
    DWORD m_dwLoadStart;        // tick count when Load began
    DWORD m_dwLoadTime;         // milliseconds Load took
    int m_nOption;              // load options (0: default)
    DWORD m_dwError;            // a GRAPH_ERROR value
    CComPtr<IGraphBuilder> m_pBuilder;
    CComPtr<IBaseFilter> m_pSourceFilter;

private:
    void Reset();
    void ReadStreamInfo();
};
