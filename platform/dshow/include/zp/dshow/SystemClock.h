// The system reference clock: a monotonic time in 100 ns units.
#pragma once

#include "zp/com/ClassRegistry.h"
#include "zp/com/Unknown.h"
#include "dshow.h"

namespace zp::dshow {

REFERENCE_TIME MonotonicNow();

class SystemClock final : public com::UnknownBase, public IReferenceClock {
public:
    static HRESULT Create(IReferenceClock** out);
    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;
    STDMETHODIMP GetTime(REFERENCE_TIME* pTime) override;
    // Event-based advises need the kernel's events; renderers wait on the clock themselves.
    STDMETHODIMP AdviseTime(REFERENCE_TIME, REFERENCE_TIME, HEVENT, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP AdvisePeriodic(REFERENCE_TIME, REFERENCE_TIME, HSEMAPHORE, DWORD_PTR*) override { return E_NOTIMPL; }
    STDMETHODIMP Unadvise(DWORD_PTR) override { return S_FALSE; }
};

}  // namespace zp::dshow
