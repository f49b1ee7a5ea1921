// The pool allocator.
#include "zp/dshow/MemAllocator.h"

#include <new>

namespace zp::dshow {

// Lends out a fixed pool of equally sized sample buffers and takes them back for reuse.
// SetProperties has to come first, then Commit builds the pool, GetBuffer lends samples from
// m_free and ReturnSample puts them back. m_lock guards the free list, the committed flag and the
// count of samples out. Decommit keeps the buffers but makes GetBuffer fail, including calls
// already waiting.
MemAllocator::MemAllocator() = default;

MemAllocator::~MemAllocator() {
    // Samples still held elsewhere would point at freed buffers; the count keeps us alive until
    // every sample is back, so none is outstanding here.
}

HRESULT MemAllocator::Create(IMemAllocator** out) {
    return com::CreateObject<MemAllocator>(nullptr, IID_IMemAllocator, reinterpret_cast<void**>(out));
}

STDMETHODIMP MemAllocator::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IMemAllocator))
        return com::GetInterface(static_cast<IMemAllocator*>(this), ppv);
    return E_NOINTERFACE;
}

STDMETHODIMP MemAllocator::SetProperties(ALLOCATOR_PROPERTIES* req, ALLOCATOR_PROPERTIES* actual) {
    if (!req || !actual) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    if (m_committed) return VFW_E_ALREADY_COMMITTED;
    if (m_outstanding > 0) return VFW_E_BUFFERS_OUTSTANDING;
    // A power of two has a single bit set, so 16 & 15 is 0 and passes, while 12 & 11 is 8 and is
    // refused. The address rounding in Commit relies on this.
    if (req->cbAlign < 0 || (req->cbAlign > 1 && (req->cbAlign & (req->cbAlign - 1)))) return VFW_E_BADALIGN;
    if (req->cBuffers < 0 || req->cbBuffer < 0 || req->cbPrefix < 0) return E_INVALIDARG;
    m_props = *req;
    if (m_props.cbAlign == 0) m_props.cbAlign = 1;
    if (m_props.cBuffers == 0) m_props.cBuffers = 1;
    m_propsSet = true;
    *actual = m_props;
    return S_OK;
}

STDMETHODIMP MemAllocator::GetProperties(ALLOCATOR_PROPERTIES* props) {
    if (!props) return E_POINTER;
    std::lock_guard<std::mutex> guard(m_lock);
    *props = m_props;
    return S_OK;
}

STDMETHODIMP MemAllocator::Commit() {
    std::lock_guard<std::mutex> guard(m_lock);
    if (!m_propsSet || m_props.cbBuffer <= 0) return VFW_E_SIZENOTSET;
    if (m_committed) return S_OK;
    // With samples still out the old pool stays as it is: their pointers remain valid, and
    // SetProperties has refused a change of size meanwhile.
    if (m_outstanding == 0) {
        m_samples.clear();
        m_buffers.clear();
        m_free.clear();
        for (LONG i = 0; i < m_props.cBuffers; ++i) {
            // The extra cbAlign bytes cover the shift made by rounding. With cbAlign 16 and no
            // prefix, a block at 0x1008 gives (0x1008 + 15) & ~15 = 0x1010, 8 bytes in.
            std::size_t total = std::size_t(m_props.cbPrefix) + m_props.cbBuffer + m_props.cbAlign;
            std::unique_ptr<BYTE[]> buffer(new (std::nothrow) BYTE[total]);
            if (!buffer) return E_OUTOFMEMORY;
            auto addr = reinterpret_cast<std::uintptr_t>(buffer.get()) + m_props.cbPrefix;
            addr = (addr + m_props.cbAlign - 1) & ~std::uintptr_t(m_props.cbAlign - 1);
            m_samples.push_back(std::make_unique<MediaSample>(this, reinterpret_cast<BYTE*>(addr), m_props.cbBuffer));
            m_free.push_back(m_samples.back().get());
            m_buffers.push_back(std::move(buffer));
        }
    }
    m_committed = true;
    return S_OK;
}

STDMETHODIMP MemAllocator::Decommit() {
    std::lock_guard<std::mutex> guard(m_lock);
    m_committed = false;
    m_freed.notify_all();  // wakes GetBuffer waiters, which then fail
    return S_OK;
}

STDMETHODIMP MemAllocator::GetBuffer(IMediaSample** ppBuffer, REFERENCE_TIME*, REFERENCE_TIME*, DWORD dwFlags) {
    if (!ppBuffer) return E_POINTER;
    *ppBuffer = nullptr;
    std::unique_lock<std::mutex> guard(m_lock);
    // Both conditions are tested again after a wake, since Decommit also signals and another
    // caller may have taken the returned sample.
    for (;;) {
        if (!m_committed) return VFW_E_NOT_COMMITTED;
        if (!m_free.empty()) break;
        if (dwFlags & AM_GBF_NOWAIT) return VFW_E_TIMEOUT;
        m_freed.wait(guard);
    }
    MediaSample* s = m_free.back();
    m_free.pop_back();
    ++m_outstanding;
    AddRefImpl();  // each sample out keeps the allocator (and so its buffers) alive
    guard.unlock();
    s->Reset();
    s->AddRef();
    *ppBuffer = s;
    return S_OK;
}

STDMETHODIMP MemAllocator::ReleaseBuffer(IMediaSample* pBuffer) { return pBuffer ? S_OK : E_POINTER; }

void MemAllocator::ReturnSample(MediaSample* sample) {
    {
        std::lock_guard<std::mutex> guard(m_lock);
        sample->Reset();
        m_free.push_back(sample);
        --m_outstanding;
        m_freed.notify_one();
    }
    // Runs after the lock is released: this may drop the last reference and destroy the allocator
    // together with m_lock.
    ReleaseImpl();
}

}  // namespace zp::dshow
