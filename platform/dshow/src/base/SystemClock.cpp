// The monotonic system clock.
#include "zp/dshow/SystemClock.h"

#include <chrono>

namespace zp::dshow {

// Supplies reference time from the steady clock, which never runs backwards, dividing nanoseconds
// by 100 to get 100 ns units: 1,500,000 ns become 15,000.
REFERENCE_TIME MonotonicNow() {
    using namespace std::chrono;
    return duration_cast<nanoseconds>(steady_clock::now().time_since_epoch()).count() / 100;
}

HRESULT SystemClock::Create(IReferenceClock** out) {
    return com::CreateObject<SystemClock>(nullptr, IID_IReferenceClock, reinterpret_cast<void**>(out));
}

STDMETHODIMP SystemClock::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (IsEqualGUID(riid, IID_IUnknown) || IsEqualGUID(riid, IID_IReferenceClock))
        return com::GetInterface(static_cast<IReferenceClock*>(this), ppv);
    return E_NOINTERFACE;
}

// The origin is that of steady_clock, so just the difference between two readings has a meaning.
STDMETHODIMP SystemClock::GetTime(REFERENCE_TIME* pTime) {
    if (!pTime) return E_POINTER;
    *pTime = MonotonicNow();
    return S_OK;
}

}  // namespace zp::dshow
