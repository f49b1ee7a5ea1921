// A COM object for the tests: counts its references and its life, answers IUnknown and IPersist.
#pragma once

#include <atomic>

#include "objbase.h"

// Counts how many test objects exist, so a test sees a leak or a double release.
inline std::atomic<int>& LiveObjects() {
    static std::atomic<int> count{0};
    return count;
}

DEFINE_GUID(CLSID_TestObject, 0x6A1D3C20, 0x51B7, 0x4E8A, 0x9C, 0x2F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);
DEFINE_GUID(IID_INotImplemented, 0x6A1D3C21, 0x51B7, 0x4E8A, 0x9C, 0x2F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x66);

class CTestObject : public IPersist {
public:
    CTestObject() { ++LiveObjects(); }
    virtual ~CTestObject() { --LiveObjects(); }

    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override {
        if (!ppv) return E_POINTER;
        if (IsEqualIID(riid, IID_IUnknown) || IsEqualIID(riid, IID_IPersist)) {
            *ppv = static_cast<IPersist*>(this);
            AddRef();
            return S_OK;
        }
        *ppv = nullptr;
        return E_NOINTERFACE;
    }
    STDMETHODIMP_(ULONG) AddRef() override { return ++m_refs; }
    STDMETHODIMP_(ULONG) Release() override {
        ULONG n = --m_refs;
        if (n == 0) delete this;
        return n;
    }
    STDMETHODIMP GetClassID(CLSID* clsid) override {
        if (!clsid) return E_POINTER;
        *clsid = CLSID_TestObject;
        return S_OK;
    }
    ULONG Refs() const { return m_refs; }

private:
    std::atomic<ULONG> m_refs{0};
};
