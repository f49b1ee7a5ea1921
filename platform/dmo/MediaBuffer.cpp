/*
 * Presents a block of memory to media objects as an IMediaBuffer, either storage of its own or
 * memory that belongs to someone else. Create and Wrap return null on failure and otherwise an
 * object with one reference already added, which the caller must release. The used length is kept
 * within the maximum length.
 */
#include "zp/dmo/MediaBuffer.h"

#include <new>

namespace zp::dmo {

MediaBuffer* MediaBuffer::Create(DWORD maxLength) {
    auto* buffer = new (std::nothrow) MediaBuffer();
    if (!buffer) return nullptr;
    // The nothrow new covers only the object itself; the storage can still throw, and callers
    // expect null instead.
    try {
        buffer->m_storage.resize(maxLength);
    } catch (const std::bad_alloc&) {
        delete buffer;
        return nullptr;
    }
    buffer->m_pData = buffer->m_storage.data();
    buffer->m_cbMax = maxLength;
    buffer->AddRef();
    return buffer;
}

MediaBuffer* MediaBuffer::Wrap(BYTE* data, DWORD maxLength, DWORD length, IUnknown* owner) {
    if (!data && maxLength > 0) return nullptr;
    auto* buffer = new (std::nothrow) MediaBuffer();
    if (!buffer) return nullptr;
    buffer->m_pData = data;
    buffer->m_cbMax = maxLength;
    // A length of 5000 with a maximum of 4096 is cut to 4096, whereas SetLength refuses such a
    // value.
    buffer->m_cbLength = length <= maxLength ? length : maxLength;
    buffer->m_pOwner = owner;
    // This reference keeps the wrapped memory's owner alive until the destructor releases it.
    if (owner) owner->AddRef();
    buffer->AddRef();
    return buffer;
}

MediaBuffer::~MediaBuffer() {
    if (m_pOwner) m_pOwner->Release();
}

STDMETHODIMP MediaBuffer::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IMediaBuffer) return com::GetInterface(static_cast<IMediaBuffer*>(this), ppv);
    return E_NOINTERFACE;
}

STDMETHODIMP MediaBuffer::SetLength(DWORD cbLength) {
    if (cbLength > m_cbMax) return E_INVALIDARG;
    m_cbLength = cbLength;
    return S_OK;
}

STDMETHODIMP MediaBuffer::GetMaxLength(DWORD* pcbMaxLength) {
    if (!pcbMaxLength) return E_POINTER;
    *pcbMaxLength = m_cbMax;
    return S_OK;
}

STDMETHODIMP MediaBuffer::GetBufferAndLength(BYTE** ppBuffer, DWORD* pcbLength) {
    // Either pointer may be left out, but not both; DrainOutput asks for the length alone.
    if (!ppBuffer && !pcbLength) return E_POINTER;
    if (ppBuffer) *ppBuffer = m_pData;
    if (pcbLength) *pcbLength = m_cbLength;
    return S_OK;
}

}  // namespace zp::dmo
