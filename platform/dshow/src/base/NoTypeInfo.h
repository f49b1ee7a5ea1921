// The IDispatch part of an automation interface for objects that are used through their vtable
// only: no type information, no late binding. Derive from NoTypeInfo<I> instead of I.
#pragma once

#include "dshow.h"

namespace zp::dshow {

template <class I>
class NoTypeInfo : public I {
public:
    STDMETHODIMP GetTypeInfoCount(UINT* pctinfo) override {
        if (!pctinfo) return E_POINTER;
        *pctinfo = 0;
        return S_OK;
    }
    STDMETHODIMP GetTypeInfo(UINT, LCID, ITypeInfo**) override { return E_NOTIMPL; }
    STDMETHODIMP GetIDsOfNames(REFIID, LPOLESTR*, UINT, LCID, DISPID*) override { return E_NOTIMPL; }
    STDMETHODIMP Invoke(DISPID, REFIID, LCID, WORD, tagDISPPARAMS*, tagVARIANT*, tagEXCEPINFO*, UINT*) override {
        return E_NOTIMPL;
    }
};

}  // namespace zp::dshow
