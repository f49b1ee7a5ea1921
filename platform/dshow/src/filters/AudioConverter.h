// The audio format converter (CLSID_ACMWrapper): converts PCM and float audio between sample
// formats, rates and channel counts with swresample, for renderers and effects that need a format
// the source does not give.
#pragma once

#include "zp/dshow/TransformFilter.h"

struct SwrContext;

namespace zp::dshow {

class AudioConverter final : public TransformFilter {
public:
    AudioConverter();
    ~AudioConverter() override;
    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    HRESULT CheckInputType(const AM_MEDIA_TYPE* pmt) override;
    HRESULT CheckTransform(const AM_MEDIA_TYPE* in, const AM_MEDIA_TYPE* out) override;
    HRESULT GetOutputType(int index, MediaType* mt) override;
    HRESULT Transform(IMediaSample* in, IMediaSample* out) override;
    HRESULT OnStartStreaming() override;
    void OnStopStreaming() override;
    void OnEndFlush() override;

private:
    HRESULT OpenResampler();
    SwrContext* m_swr = nullptr;
};

}  // namespace zp::dshow
