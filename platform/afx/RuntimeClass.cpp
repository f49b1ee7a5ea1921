// CObject and CRuntimeClass: class identity, derivation tests, creation by name.
#include "afx.h"

#include "ModuleState.h"

// Gives objects a run-time identity through static class descriptors linked to their base. An
// AFX_CLASSINIT object enters its descriptor in ModuleState when constructed and removes it when
// destroyed, so names can be found only in between. FromName looks a descriptor up there, and
// CreateObject calls the factory function it holds.
const CRuntimeClass CObject::classCObject = {"CObject", sizeof(CObject), 0xFFFF, nullptr, nullptr, nullptr};
static AFX_CLASSINIT _init_CObject(_RUNTIME_CLASS(CObject));

CRuntimeClass* PASCAL CObject::GetThisClass() { return _RUNTIME_CLASS(CObject); }
CRuntimeClass* CObject::GetRuntimeClass() const { return _RUNTIME_CLASS(CObject); }

BOOL CObject::IsKindOf(const CRuntimeClass* pClass) const
{
    return pClass && GetRuntimeClass()->IsDerivedFrom(pClass);
}

void AfxAssertValidObject(const CObject* pOb, LPCSTR, int)
{
    if (pOb)
        pOb->AssertValid();
}

CObject* CRuntimeClass::CreateObject()
{
    if (!m_pfnCreateObject)
        return nullptr;
    // An exception from the constructor becomes a null result, so callers need only one failure
    // test.
    try {
        return m_pfnCreateObject();
    } catch (...) {
        return nullptr;
    }
}

BOOL CRuntimeClass::IsDerivedFrom(const CRuntimeClass* pBaseClass) const
{
    if (!pBaseClass)
        return FALSE;
    // Compares descriptor addresses, not names, starting with this class itself; a class therefore
    // counts as derived from itself.
    for (const CRuntimeClass* c = this; c; c = c->m_pBaseClass)
        if (c == pBaseClass)
            return TRUE;
    return FALSE;
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCSTR lpszClassName)
{
    return zp::afx::ModuleState::Get().FindClass(lpszClassName);
}

CRuntimeClass* PASCAL CRuntimeClass::FromName(LPCWSTR lpszClassName)
{
    if (!lpszClassName)
        return nullptr;
    // The temporary UTF-8 text lives until the call returns, which is long enough for the lookup.
    return FromName(CString(lpszClassName).ToUtf8().c_str());
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCSTR lpszClassName)
{
    CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

CObject* PASCAL CRuntimeClass::CreateObject(LPCWSTR lpszClassName)
{
    CRuntimeClass* c = FromName(lpszClassName);
    return c ? c->CreateObject() : nullptr;
}

AFX_CLASSINIT::AFX_CLASSINIT(CRuntimeClass* pNewClass) : m_pClass(pNewClass)
{
    zp::afx::ModuleState::Get().AddClass(pNewClass);
}

AFX_CLASSINIT::~AFX_CLASSINIT() { zp::afx::ModuleState::Get().RemoveClass(m_pClass); }
