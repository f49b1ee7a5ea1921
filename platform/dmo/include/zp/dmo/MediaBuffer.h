// An IMediaBuffer over memory it owns, or over memory of a media sample it keeps alive.
#pragma once

#include <vector>

#include "mediaobj.h"
#include "zp/com/Unknown.h"

namespace zp::dmo {

class MediaBuffer final : public com::UnknownBase, public IMediaBuffer {
public:
    // Creates a buffer with a reference for the caller; null when memory runs out.
    static MediaBuffer* Create(DWORD maxLength);
    // Wraps external memory; `owner` (may be null) is held until the buffer goes.
    static MediaBuffer* Wrap(BYTE* data, DWORD maxLength, DWORD length, IUnknown* owner);

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP SetLength(DWORD cbLength) override;
    STDMETHODIMP GetMaxLength(DWORD* pcbMaxLength) override;
    STDMETHODIMP GetBufferAndLength(BYTE** ppBuffer, DWORD* pcbLength) override;

    ~MediaBuffer() override;

private:
    MediaBuffer() = default;

    std::vector<BYTE> m_storage;
    BYTE* m_pData = nullptr;
    DWORD m_cbMax = 0;
    DWORD m_cbLength = 0;
    IUnknown* m_pOwner = nullptr;
};

}  // namespace zp::dmo
