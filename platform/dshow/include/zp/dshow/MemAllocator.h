// A pool allocator of media samples: buffers are made at Commit and reused; GetBuffer waits for a
// free sample, so nothing is allocated while streaming.
#pragma once

#include <condition_variable>
#include <memory>
#include <mutex>
#include <vector>

#include "zp/com/ClassRegistry.h"
#include "zp/com/Unknown.h"
#include "zp/dshow/MediaSample.h"

namespace zp::dshow {

class MemAllocator final : public com::UnknownBase, public IMemAllocator {
public:
    MemAllocator();
    ~MemAllocator() override;
    static HRESULT Create(IMemAllocator** out);

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP SetProperties(ALLOCATOR_PROPERTIES* pRequest, ALLOCATOR_PROPERTIES* pActual) override;
    STDMETHODIMP GetProperties(ALLOCATOR_PROPERTIES* pProps) override;
    STDMETHODIMP Commit() override;
    STDMETHODIMP Decommit() override;
    STDMETHODIMP GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME* pStart, REFERENCE_TIME* pEnd, DWORD dwFlags) override;
    STDMETHODIMP ReleaseBuffer(IMediaSample* pBuffer) override;

    // A sample whose last reference went away comes back to the pool here.
    void ReturnSample(MediaSample* sample);

private:
    std::mutex m_lock;
    std::condition_variable m_freed;
    ALLOCATOR_PROPERTIES m_props{0, 0, 1, 0};
    bool m_committed = false;
    bool m_propsSet = false;
    std::vector<std::unique_ptr<BYTE[]>> m_buffers;
    std::vector<std::unique_ptr<MediaSample>> m_samples;
    std::vector<MediaSample*> m_free;
    int m_outstanding = 0;
};

}  // namespace zp::dshow
