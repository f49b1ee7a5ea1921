// A media sample of an allocator's pool: a buffer with times, flags and an optional media type.
// When its count falls to zero it goes back to its allocator instead of being freed.
#pragma once

#include <atomic>

#include "zp/dshow/MediaType.h"

namespace zp::dshow {

class MemAllocator;

class MediaSample final : public IMediaSample2 {
public:
    MediaSample(MemAllocator* allocator, BYTE* buffer, LONG size);
    ~MediaSample();
    MediaSample(const MediaSample&) = delete;
    MediaSample& operator=(const MediaSample&) = delete;

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP_(ULONG) AddRef() override;
    STDMETHODIMP_(ULONG) Release() override;

    STDMETHODIMP GetPointer(BYTE** ppBuffer) override;
    STDMETHODIMP_(LONG) GetSize() override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP SetTime(REFERENCE_TIME* pTimeStart, REFERENCE_TIME* pTimeEnd) override;
    STDMETHODIMP IsSyncPoint() override;
    STDMETHODIMP SetSyncPoint(BOOL b) override;
    STDMETHODIMP IsPreroll() override;
    STDMETHODIMP SetPreroll(BOOL b) override;
    STDMETHODIMP_(LONG) GetActualDataLength() override;
    STDMETHODIMP SetActualDataLength(LONG length) override;
    STDMETHODIMP GetMediaType(AM_MEDIA_TYPE** ppMediaType) override;
    STDMETHODIMP SetMediaType(AM_MEDIA_TYPE* pMediaType) override;
    STDMETHODIMP IsDiscontinuity() override;
    STDMETHODIMP SetDiscontinuity(BOOL b) override;
    STDMETHODIMP GetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP SetMediaTime(LONGLONG* pTimeStart, LONGLONG* pTimeEnd) override;
    STDMETHODIMP GetProperties(DWORD cbProperties, BYTE* pbProperties) override;
    STDMETHODIMP SetProperties(DWORD cbProperties, const BYTE* pbProperties) override;

    // Clears times, flags and type before the sample is handed out again.
    void Reset();

private:
    MemAllocator* m_allocator;
    BYTE* m_buffer;
    LONG m_size;
    std::atomic<ULONG> m_refs{0};
    LONG m_actual = 0;
    DWORD m_flags = 0;
    REFERENCE_TIME m_start = 0, m_stop = 0;
    LONGLONG m_mediaStart = 0, m_mediaStop = 0;
    bool m_mediaTimeValid = false;
    MediaType m_type;
};

}  // namespace zp::dshow
