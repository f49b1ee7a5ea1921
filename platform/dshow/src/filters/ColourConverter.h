// The colour space converter (CLSID_Colour): turns any uncompressed video format the framework
// knows into another of the same size with swscale, so a source and a renderer that share no type
// can still be connected.
#pragma once

#include "zp/dshow/TransformFilter.h"

struct SwsContext;

namespace zp::dshow {

class ColourConverter final : public TransformFilter {
public:
    ColourConverter();
    ~ColourConverter() override;
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override;
    HRESULT GetOutputType(int index, MediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    void OnStopStreaming() override;

private:
    SwsContext* m_sws = nullptr;
};

}  // namespace zp::dshow
