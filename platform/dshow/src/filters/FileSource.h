// The file source: opens a media file with libavformat and offers its first video stream and its
// first audio stream decoded, on one output pin each. Every pin reads the file through its own
// demuxer and decodes on its own streaming thread, so video and audio never wait for each other;
// each pin seeks itself (key frame before the target, then decode forward to it).
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "zp/dshow/BaseFilter.h"

namespace zp::dshow {

class FileSourcePin;

class FileSource final : public BaseFilter, public IFileSourceFilter {
public:
    FileSource();
    ~FileSource() override;
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override { return BaseFilter::QueryInterface(riid, ppv); }
    STDMETHODIMP_(ULONG) AddRef() override { return BaseFilter::AddRef(); }
    STDMETHODIMP_(ULONG) Release() override { return BaseFilter::Release(); }

    // IFileSourceFilter
    STDMETHODIMP Load(LPCOLESTR pszFileName, const AM_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetCurFile(LPOLESTR* ppszFileName, AM_MEDIA_TYPE* pmt) override;

    int GetPinCount() override;
    BasePin* GetPin(int index) override;

protected:
    HRESULT QueryFilterInterface(REFIID riid, void** ppv) override;

private:
    std::u16string m_path;
    std::vector<std::unique_ptr<FileSourcePin>> m_pins;
};

}  // namespace zp::dshow
