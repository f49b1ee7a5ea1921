// CString::LoadString: string-table resources, sixteen strings to a block as the system stores them.
#include "afxwin.h"

namespace {

// Finds string nID in the block of the module; false when the module has no such string.
bool LoadFromModule(HINSTANCE hInstance, UINT nID, CString& out)
{
    LPCWSTR block = MAKEINTRESOURCEW((nID >> 4) + 1);
    HRSRC hRes = ::FindResourceW(hInstance, block, RT_STRING);
    if (!hRes)
        return false;
    HGLOBAL hData = ::LoadResource(hInstance, hRes);
    const auto* p = static_cast<const BYTE*>(::LockResource(hData));
    DWORD size = ::SizeofResource(hInstance, hRes);
    if (!p || size < 2)
        return false;
    // Each entry: a 16-bit length, then that many UTF-16 units. Read byte-wise: the data may be unaligned.
    auto unitAt = [p](DWORD offset) { return static_cast<WCHAR>(p[offset] | (p[offset + 1] << 8)); };
    DWORD offset = 0;
    for (UINT i = 0; i < (nID & 15); ++i) {
        if (offset + 2 > size)
            return false;
        offset += 2 + 2 * static_cast<DWORD>(unitAt(offset));
    }
    if (offset + 2 > size)
        return false;
    DWORD length = unitAt(offset);
    offset += 2;
    if (length == 0 || offset + 2 * length > size)
        return false;
    std::u16string text;
    text.reserve(length);
    for (DWORD i = 0; i < length; ++i)
        text.push_back(unitAt(offset + 2 * i));
    out = CString(text);
    return true;
}

}  // namespace

BOOL CString::LoadString(HINSTANCE hInstance, UINT nID)
{
    CString text;
    if (!LoadFromModule(hInstance, nID, text))
        return FALSE;
    *this = text;
    return TRUE;
}

BOOL CString::LoadString(UINT nID)
{
    // The application's strings first, then the registered libraries' (as resources are found).
    LPCWSTR block = MAKEINTRESOURCEW((nID >> 4) + 1);
    HINSTANCE hInst = AfxFindResourceHandle(block, RT_STRING);
    return LoadString(hInst, nID);
}
