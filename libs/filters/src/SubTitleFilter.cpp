// The subtitle filter: SAMI cues drawn onto video frames in place.
#include "SubTitleFilter.h"

#include <cstring>

#include "subtitle/SamiParser.h"
#include "zp/crt.h"

namespace zp::filters {

namespace {

std::string ToUtf8(LPCWSTR psz) { return psz ? zp::Utf16ToUtf8(psz) : std::string(); }

// Copies a string into COM task memory, which the receiver frees with CoTaskMemFree. The extra
// unit is the terminating zero, so "KRCC" takes 5 units, 10 bytes. Returns null when the
// allocation fails.
LPWSTR TaskString(const std::u16string& s) {
    auto* p = static_cast<LPWSTR>(CoTaskMemAlloc((s.size() + 1) * sizeof(WCHAR)));
    if (!p) return nullptr;
    std::memcpy(p, s.c_str(), (s.size() + 1) * sizeof(WCHAR));
    return p;
}

// Maps a media subtype to the layout the renderer draws on. On false the output argument is left
// untouched, so callers must not read it unless they set it before.
bool FrameFormatOf(const AM_MEDIA_TYPE& mt, subtitle::SubtitleFrameFormat& format) {
    if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_IYUV) || IsEqualGUID(mt.subtype, MEDIASUBTYPE_I420)) {
        format = subtitle::SubtitleFrameFormat::I420;
        return true;
    }
    if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_YV12)) {
        format = subtitle::SubtitleFrameFormat::YV12;
        return true;
    }
    if (IsEqualGUID(mt.subtype, MEDIASUBTYPE_RGB32)) {
        format = subtitle::SubtitleFrameFormat::RGB32;
        return true;
    }
    return false;
}

// Returns a view into the media type's own format block, or null when the block is missing, too
// short or of another kind. The pointer is good only as long as that block is.
const VIDEOINFOHEADER* VideoInfo(const AM_MEDIA_TYPE& mt) {
    if (!IsEqualGUID(mt.formattype, FORMAT_VideoInfo) || !mt.pbFormat || mt.cbFormat < sizeof(VIDEOINFOHEADER))
        return nullptr;
    return reinterpret_cast<const VIDEOINFOHEADER*>(mt.pbFormat);
}

}  // namespace

CSubTitleFilter::CSubTitleFilter() : TransformFilter(CLSID_ZorbelSubTitleFilter) {}
CSubTitleFilter::~CSubTitleFilter() = default;

HRESULT CSubTitleFilter::QueryFilterInterface(REFIID riid, void** ppv) {
    if (IsEqualGUID(riid, IID_ISubTitleCtrl)) {
        *ppv = static_cast<ISubTitleCtrl*>(this);
        AddRef();
        return S_OK;
    }
    if (IsEqualGUID(riid, IID_ISubTitleClasses)) {
        *ppv = static_cast<ISubTitleClasses*>(this);
        AddRef();
        return S_OK;
    }
    return TransformFilter::QueryFilterInterface(riid, ppv);
}

HRESULT CSubTitleFilter::CheckInputType(const AM_MEDIA_TYPE* pmt) {
    if (!pmt) return E_POINTER;
    subtitle::SubtitleFrameFormat format;
    if (!IsEqualGUID(pmt->majortype, MEDIATYPE_Video) || !FrameFormatOf(*pmt, format)) return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* vih = VideoInfo(*pmt);
    // A negative height is accepted because it only means that the rows run top-down. A height of
    // zero or a width that is not positive leaves nothing to draw on.
    if (!vih || vih->bmiHeader.biWidth <= 0 || vih->bmiHeader.biHeight == 0) return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CSubTitleFilter::CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) {
    if (!in || !out) return E_POINTER;
    // Frames pass in place, so the output carries the input's type.
    if (!IsEqualGUID(in->majortype, out->majortype) || !IsEqualGUID(in->subtype, out->subtype))
        return VFW_E_TYPE_NOT_ACCEPTED;
    const VIDEOINFOHEADER* a = VideoInfo(*in);
    const VIDEOINFOHEADER* b = VideoInfo(*out);
    // The heights are compared with their signs, so 480 against -480 is refused: the rows are not
    // flipped on the way through.
    if (!a || !b || a->bmiHeader.biWidth != b->bmiHeader.biWidth || a->bmiHeader.biHeight != b->bmiHeader.biHeight)
        return VFW_E_TYPE_NOT_ACCEPTED;
    return S_OK;
}

HRESULT CSubTitleFilter::OnSetInputType(const AM_MEDIA_TYPE& mt) {
    // Receive copies these fields under the same lock, so a frame never sees the width of one type
    // with the height of another.
    std::lock_guard<std::mutex> lock(m_frameLock);
    FrameFormatOf(mt, m_format);
    if (const VIDEOINFOHEADER* vih = VideoInfo(mt)) {
        m_nWidth = vih->bmiHeader.biWidth;
        // The sign only tells the row order, so -480 is stored as 480 and the direction is kept in
        // m_bBottomUp.
        m_nHeight = vih->bmiHeader.biHeight < 0 ? -vih->bmiHeader.biHeight : vih->bmiHeader.biHeight;
        // RGB rows run bottom-up when the height is positive.
        m_bBottomUp = m_format == subtitle::SubtitleFrameFormat::RGB32 && vih->bmiHeader.biHeight > 0;
    }
    return S_OK;
}

// The source is asked for its file before this filter's lock is taken (the source's lock comes first).
void CSubTitleFilter::OnBeforeStreaming() {
    // A document loaded through the control interface wins. When none has loaded so far, the
    // search is made again at each start.
    if (!m_bLoaded) LoadBesideSourceFile();
}

void CSubTitleFilter::OnNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME, double) {
    std::lock_guard<std::mutex> lock(m_frameLock);
    // Sample times count from the start of the segment, so Receive adds this value to find the cue
    // for the media time.
    m_tSegmentStart = tStart;
}

// A filter put in without a control call shows the ".SMI" file beside the graph's source file.
void CSubTitleFilter::LoadBesideSourceFile() {
    IFilterGraph* pGraph = Graph();
    if (!pGraph) return;
    CComPtr<IEnumFilters> pEnum;
    if (FAILED(pGraph->EnumFilters(&pEnum)) || !pEnum) return;
    CComPtr<IBaseFilter> pFilter;
    while (pEnum->Next(1, &pFilter, nullptr) == S_OK) {
        CComPtr<IFileSourceFilter> pSource;
        if (SUCCEEDED(pFilter->QueryInterface(IID_IFileSourceFilter, reinterpret_cast<void**>(&pSource))) && pSource) {
            LPOLESTR pszFile = nullptr;
            if (SUCCEEDED(pSource->GetCurFile(&pszFile, nullptr)) && pszFile) {
                std::u16string path(pszFile);
                // The source allocated the name for its caller, so it is freed here once the text
                // has been copied into path.
                CoTaskMemFree(pszFile);
                size_t slash = path.find_last_of(u"/\\");
                size_t dot = path.find_last_of(u'.');
                // Only a dot after the last slash starts an extension. "/v/film.avi" becomes
                // "/v/film.SMI", while "/a.b/film" keeps its folder name whole and becomes
                // "/a.b/film.SMI".
                if (dot != std::u16string::npos && (slash == std::u16string::npos || dot > slash)) path.resize(dot);
                path += u".SMI";
                LoadDocument(path.c_str());
            }
            // The first filter that is a file source settles the search, whether or not a subtitle
            // file was found beside it.
            return;
        }
        // Releases the filter before Next writes a new pointer into the same variable.
        pFilter = nullptr;
    }
}

// Shared by the control calls and the search beside the source file. The renderer and m_bLoaded
// change only after the parse has succeeded, so a failed load leaves the earlier document showing.
HRESULT CSubTitleFilter::LoadDocument(LPCWSTR pszSource) {
    if (!pszSource || !*pszSource) return E_INVALIDARG;
    auto document = subtitle::CSamiParser::LoadFile(zp::NativePath(pszSource));
    if (!document) return VFW_E_NOT_FOUND;
    m_renderer.SetDocument(std::make_shared<const subtitle::CSamiDocument>(std::move(*document)));
    m_bLoaded = true;
    return S_OK;
}

STDMETHODIMP CSubTitleFilter::LoadSubtitle(LPCWSTR pszSource, SUBTITLE_ENTRY_LIST* pList) {
    // The list is cleared before the load, so after a failure the caller reads a count of 0 and
    // null strings.
    if (pList) std::memset(pList, 0, sizeof *pList);
    HRESULT hr = LoadDocument(pszSource);
    if (FAILED(hr)) return hr;
    if (pList) {
        auto document = m_renderer.Document();
        int n = 0;
        for (const auto& cls : document->m_classes) {
            // The loop fills at most ten entries, so a document with 12 classes reports a count of
            // 10. GetClassCount gives the full number.
            if (n == 10) break;
            pList->pszClass[n] = TaskString(cls.m_strClass);
            pList->pszName[n] = TaskString(cls.m_strName);
            pList->pszLanguage[n] = TaskString(cls.m_strLanguage);
            ++n;
        }
        pList->count = n;
    }
    return S_OK;
}

// The document loaded shows its choice of class (the renderer makes it when the document changes).
STDMETHODIMP CSubTitleFilter::SetSubtitleFile(LPCWSTR pszSource) { return LoadDocument(pszSource); }

// The entry asked for, or, when it has no cues, the class that the document's choice gives, so that
// a file whose first class is empty still shows its text.
STDMETHODIMP CSubTitleFilter::SelectEntry(int nIndex) {
    return m_renderer.SelectClassWithCues(nIndex) ? S_OK : E_INVALIDARG;
}

STDMETHODIMP CSubTitleFilter::SetStyle(const SUBTITLE_STYLE_RECORD* pStyle) {
    if (!pStyle) return E_POINTER;
    // Starts from the default style and not from the one in use, so a field left at zero goes back
    // to its default.
    subtitle::SubtitleStyle style;
    char szFace[101];
    // The record's face may fill all 100 bytes without a terminator, so one is added in the 101st
    // byte before the text is converted.
    std::memcpy(szFace, pStyle->szFace, 100);
    szFace[100] = 0;
    if (szFace[0]) {
        // The face arrives in the ANSI code page.
        WCHAR wszFace[101] = {};
        MultiByteToWideChar(CP_ACP, 0, szFace, -1, wszFace, 101);
        style.m_strFace = ToUtf8(wszFace);
    }
    if (pStyle->nParam1 > 0) style.m_nFontHeightPx = pStyle->nParam1;
    if (pStyle->nParam2 > 0) style.m_nWeight = pStyle->nParam2 > 900 ? 900 : pStyle->nParam2;
    // Three zero bytes mean that no colour was given, and the default colour stays.
    if (pStyle->abyParam[0] || pStyle->abyParam[1] || pStyle->abyParam[2]) {
        style.m_byRed = pStyle->abyParam[0];
        style.m_byGreen = pStyle->abyParam[1];
        style.m_byBlue = pStyle->abyParam[2];
    }
    if (pStyle->nParam3 > 0) style.m_nOutlinePx = pStyle->nParam3;
    if (pStyle->nParam4 > 0) style.m_nBottomMarginPx = pStyle->nParam4;
    m_renderer.SetStyle(style);
    return S_OK;
}

STDMETHODIMP CSubTitleFilter::ShowSubtitle(BOOL bShow) {
    m_renderer.Show(bShow != FALSE);
    return S_OK;
}

STDMETHODIMP CSubTitleFilter::GetClassCount(int* pnCount) {
    if (!pnCount) return E_POINTER;
    auto document = m_renderer.Document();
    *pnCount = document ? static_cast<int>(document->m_classes.size()) : 0;
    return S_OK;
}

STDMETHODIMP CSubTitleFilter::GetClassEntry(int nIndex, LPWSTR* ppszName, LPWSTR* ppszLanguage) {
    if (!ppszName || !ppszLanguage) return E_POINTER;
    *ppszName = *ppszLanguage = nullptr;
    auto document = m_renderer.Document();
    if (!document || nIndex < 0 || static_cast<size_t>(nIndex) >= document->m_classes.size()) return E_INVALIDARG;
    const subtitle::SamiClass& cls = document->m_classes[static_cast<size_t>(nIndex)];
    *ppszName = TaskString(cls.m_strName);
    *ppszLanguage = TaskString(cls.m_strLanguage);
    // The caller gets both strings or neither. CoTaskMemFree accepts null, so the one that failed
    // needs no test of its own.
    if (!*ppszName || !*ppszLanguage) {
        CoTaskMemFree(*ppszName);
        CoTaskMemFree(*ppszLanguage);
        *ppszName = *ppszLanguage = nullptr;
        return E_OUTOFMEMORY;
    }
    return S_OK;
}

STDMETHODIMP CSubTitleFilter::GetShownClass(int* pnIndex) {
    if (!pnIndex) return E_POINTER;
    *pnIndex = m_renderer.SelectedClass();
    return S_OK;
}

STDMETHODIMP CSubTitleFilter::ShowClass(int nIndex) {
    return m_renderer.SelectClass(nIndex) ? S_OK : E_INVALIDARG;
}

// Draws the text into the sample's own buffer and passes the same sample on. A frame that can't be
// drawn on, or has no time stamp, is still delivered, so subtitles never cost a picture.
HRESULT CSubTitleFilter::Receive(IMediaSample* in) {
    if (!in) return E_POINTER;
    BYTE* pData = nullptr;
    if (SUCCEEDED(in->GetPointer(&pData)) && pData && m_renderer.IsShown()) {
        REFERENCE_TIME tStart = 0, tStop = 0;
        subtitle::SubtitleFrameFormat format;
        int width, height;
        bool bottomUp;
        REFERENCE_TIME segmentStart;
        {
            // The frame's layout is copied out and the lock dropped before drawing, so a slow
            // render does not hold up a type change or a new segment.
            std::lock_guard<std::mutex> lock(m_frameLock);
            format = m_format;
            width = m_nWidth;
            height = m_nHeight;
            bottomUp = m_bBottomUp;
            segmentStart = m_tSegmentStart;
        }
        if (SUCCEEDED(in->GetTime(&tStart, &tStop))) {
            auto frame = subtitle::SubtitleFrame::FromPackedBuffer(format, pData, static_cast<size_t>(in->GetActualDataLength()),
                                                                  width, height, bottomUp);
            // Times come in units of 100 ns and cues in milliseconds. A stamp of 5,000,000 in a
            // segment starting at 600,000,000 gives 605,000,000 / 10,000 = 60,500 ms.
            if (frame) m_renderer.Render(*frame, (tStart + segmentStart) / 10000);
        }
    }
    return DeliverOutput(in);
}

}  // namespace zp::filters
