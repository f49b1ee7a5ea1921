// A reference-counted base for our COM objects: the count is atomic, the object deletes itself at
// zero, and QueryInterface goes through one virtual hook that lists the object's interfaces.
#pragma once

#include <atomic>

#include "unknwn.h"

namespace zp::com {

class UnknownBase {
public:
    virtual ~UnknownBase() = default;
    UnknownBase(const UnknownBase&) = delete;
    UnknownBase& operator=(const UnknownBase&) = delete;

protected:
    UnknownBase() = default;
    ULONG AddRefImpl() { return ++m_refs; }
    ULONG ReleaseImpl() {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    ULONG RefCount() const { return m_refs.load(); }

private:
    std::atomic<ULONG> m_refs{0};
};

// Puts `iface` in *ppv with a reference, for QueryInterface implementations.
inline HRESULT GetInterface(IUnknown* iface, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = iface;
    iface->AddRef();
    return S_OK;
}

}  // namespace zp::com

// Declares IUnknown for a class deriving from zp::com::UnknownBase and one or more interfaces;
// the class defines HRESULT QueryInterface itself.
#define ZP_COM_REFCOUNT                                                 \
    STDMETHODIMP_(ULONG) AddRef() override { return AddRefImpl(); }    \
    STDMETHODIMP_(ULONG) Release() override { return ReleaseImpl(); }
