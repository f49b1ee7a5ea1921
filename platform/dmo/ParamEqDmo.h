// The parametric equaliser media object: one peaking band over 16-bit or float PCM, mono or
// stereo. It streams through IMediaObject (a buffer in, a buffer out) or in place
// (IMediaObjectInPlace), and takes its band through IDirectSoundFXParamEq.
#pragma once

#include <mutex>

#include "dmo.h"
#include "dsound.h"
#include "zp/com/Unknown.h"
#include "zp/dmo/ParamEqBiquad.h"

namespace zp::dmo {

class ParamEqDmo final : public com::UnknownBase,
                         public IMediaObject,
                         public IMediaObjectInPlace,
                         public IDirectSoundFXParamEq {
public:
    ParamEqDmo();
    ~ParamEqDmo() override;

    static HRESULT Create(IUnknown* outer, REFIID riid, void** ppv);

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    // IMediaObject
    STDMETHODIMP GetStreamCount(DWORD* pcInputStreams, DWORD* pcOutputStreams) override;
    STDMETHODIMP GetInputStreamInfo(DWORD dwInputStreamIndex, DWORD* pdwFlags) override;
    STDMETHODIMP GetOutputStreamInfo(DWORD dwOutputStreamIndex, DWORD* pdwFlags) override;
    STDMETHODIMP GetInputType(DWORD dwInputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetOutputType(DWORD dwOutputStreamIndex, DWORD dwTypeIndex, DMO_MEDIA_TYPE* pmt) override;
    STDMETHODIMP SetInputType(DWORD dwInputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) override;
    STDMETHODIMP SetOutputType(DWORD dwOutputStreamIndex, const DMO_MEDIA_TYPE* pmt, DWORD dwFlags) override;
    STDMETHODIMP GetInputCurrentType(DWORD dwInputStreamIndex, DMO_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetOutputCurrentType(DWORD dwOutputStreamIndex, DMO_MEDIA_TYPE* pmt) override;
    STDMETHODIMP GetInputSizeInfo(DWORD dwInputStreamIndex, DWORD* pcbSize, DWORD* pcbMaxLookahead,
                                  DWORD* pcbAlignment) override;
    STDMETHODIMP GetOutputSizeInfo(DWORD dwOutputStreamIndex, DWORD* pcbSize, DWORD* pcbAlignment) override;
    STDMETHODIMP GetInputMaxLatency(DWORD dwInputStreamIndex, REFERENCE_TIME* prtMaxLatency) override;
    STDMETHODIMP SetInputMaxLatency(DWORD dwInputStreamIndex, REFERENCE_TIME rtMaxLatency) override;
    STDMETHODIMP Flush() override;
    STDMETHODIMP Discontinuity(DWORD dwInputStreamIndex) override;
    STDMETHODIMP AllocateStreamingResources() override;
    STDMETHODIMP FreeStreamingResources() override;
    STDMETHODIMP GetInputStatus(DWORD dwInputStreamIndex, DWORD* dwFlags) override;
    STDMETHODIMP ProcessInput(DWORD dwInputStreamIndex, IMediaBuffer* pBuffer, DWORD dwFlags,
                              REFERENCE_TIME rtTimestamp, REFERENCE_TIME rtTimelength) override;
    STDMETHODIMP ProcessOutput(DWORD dwFlags, DWORD cOutputBufferCount, DMO_OUTPUT_DATA_BUFFER* pOutputBuffers,
                               DWORD* pdwStatus) override;
    STDMETHODIMP Lock(LONG bLock) override;

    // IMediaObjectInPlace
    STDMETHODIMP Process(ULONG ulSize, BYTE* pData, REFERENCE_TIME refTimeStart, DWORD dwFlags) override;
    STDMETHODIMP Clone(IMediaObjectInPlace** ppMediaObject) override;
    STDMETHODIMP GetLatency(REFERENCE_TIME* pLatencyTime) override;

    // IDirectSoundFXParamEq
    STDMETHODIMP SetAllParameters(LPCDSFXParamEq pcDsFxParamEq) override;
    STDMETHODIMP GetAllParameters(LPDSFXParamEq pDsFxParamEq) override;

    // True when the values lie in the ranges the band accepts.
    static bool IsValid(const DSFXParamEq& params);

private:
    // The stream layout a type describes; false when the object cannot take it.
    struct Layout {
        bool isFloat = false;
        WORD channels = 0;
        DWORD sampleRate = 0;
        WORD blockAlign = 0;
    };
    static bool ParseType(const DMO_MEDIA_TYPE* pmt, Layout& layout);
    static HRESULT MakePartialType(DWORD index, DMO_MEDIA_TYPE* pmt);
    // Filters whole frames in place; the caller holds m_lock.
    void FilterLocked(BYTE* data, DWORD bytes);

    std::recursive_mutex m_lock;
    DSFXParamEq m_params{8000.0f, 12.0f, 0.0f};
    DMO_MEDIA_TYPE m_inType{};
    DMO_MEDIA_TYPE m_outType{};
    bool m_bInSet = false;
    bool m_bOutSet = false;
    Layout m_layout;
    ParamEqBiquad m_band;
    // The input buffer waiting for ProcessOutput, with its timing.
    IMediaBuffer* m_pPending = nullptr;
    DWORD m_dwPendingOffset = 0;  // bytes of it already given out
    DWORD m_dwPendingFlags = 0;
    REFERENCE_TIME m_rtPendingTime = 0;
    REFERENCE_TIME m_rtPendingLength = 0;
};

}  // namespace zp::dmo
