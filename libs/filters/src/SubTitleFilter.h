// "Zorbel SubTitle Filter": a video filter that draws the SAMI cue showing at each frame's time
// onto the frame as it passes (pins "In" and "Out"), controlled through ISubTitleCtrl.
#pragma once

#include <memory>
#include <mutex>
#include <string>

#include "ZorbelFilters.h"
#include "subtitle/SubtitleRenderer.h"
#include "zp/dshow/TransformFilter.h"

namespace zp::filters {

class CSubTitleFilter final : public dshow::TransformFilter, public ISubTitleCtrl, public ISubTitleClasses {
public:
    CSubTitleFilter();
    ~CSubTitleFilter() override;

    // One reference count for the filter and its control interface.
    STDMETHODIMP_(ULONG) AddRef() override { return TransformFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return TransformFilter::Release(); }
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return TransformFilter::QueryInterface(riid, ppv); }

    // ISubTitleCtrl
    STDMETHODIMP LoadSubtitle(LPCWSTR pszSource, SUBTITLE_ENTRY_LIST* pList) override;
    STDMETHODIMP SetSubtitleFile(LPCWSTR pszSource) override;
    STDMETHODIMP SelectEntry(int nIndex) override;
    STDMETHODIMP SetStyle(const SUBTITLE_STYLE_RECORD* pStyle) override;
    STDMETHODIMP ShowSubtitle(BOOL bShow) override;

    // ISubTitleClasses
    STDMETHODIMP GetClassCount(int* pnCount) override;
    STDMETHODIMP GetClassEntry(int nIndex, LPWSTR* ppszName, LPWSTR* ppszLanguage) override;
    STDMETHODIMP GetShownClass(int* pnIndex) override;
    STDMETHODIMP ShowClass(int nIndex) override;

    // TransformFilter hooks
    HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override;
    HRESULT Receive(IMediaSample* in) override;
    HRESULT OnSetInputType(const AM_MEDIA_TYPE& mt) override;
    void OnBeforeStreaming() override;
    void OnNewSegment(REFERENCE_TIME tStart, REFERENCE_TIME tStop, double dRate) override;

    // For tests: the renderer that draws the text.
    subtitle::CSubtitleRenderer& Renderer() { return m_renderer; }

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    HRESULT LoadDocument(LPCWSTR pszSource);
    void LoadBesideSourceFile();

    subtitle::CSubtitleRenderer m_renderer;
    std::mutex m_frameLock;
    subtitle::SubtitleFrameFormat m_format = subtitle::SubtitleFrameFormat::I420;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bBottomUp = false;
    bool m_bLoaded = false;              // a document came from the control interface or beside the file
    REFERENCE_TIME m_tSegmentStart = 0;  // media time of stream time 0
};

}  // namespace zp::filters
