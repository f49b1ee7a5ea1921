/*
 * Steps through a fixed list of entries, handing out class ids and, on request, names. The list is
 * shared and constant, so clones use the same one and differ only in their position. That position
 * stays between 0 and the list size as Next and Skip move it, and Reset takes it back to the
 * start.
 */
#include "EnumDmo.h"

#include <cstring>
#include <new>

namespace zp::dmo {

EnumDmo::EnumDmo(std::shared_ptr<const std::vector<DmoEntry>> entries, size_t position)
    : m_entries(std::move(entries)), m_nPosition(position) {}

STDMETHODIMP EnumDmo::QueryInterface(REFIID riid, void** ppv) {
    if (!ppv) return E_POINTER;
    *ppv = nullptr;
    if (riid == IID_IUnknown || riid == IID_IEnumDMO) return com::GetInterface(static_cast<IEnumDMO*>(this), ppv);
    return E_NOINTERFACE;
}

STDMETHODIMP EnumDmo::Next(DWORD cItemsToFetch, CLSID* pCLSID, WCHAR** Names, DWORD* pcItemsFetched) {
    if (!pCLSID) return E_POINTER;
    // With a single item the return code alone tells whether it was fetched; with more, the caller
    // needs the count.
    if (cItemsToFetch > 1 && !pcItemsFetched) return E_INVALIDARG;
    DWORD fetched = 0;
    while (fetched < cItemsToFetch && m_nPosition < m_entries->size()) {
        const DmoEntry& entry = (*m_entries)[m_nPosition];
        if (Names) {
            // One extra character holds the terminator: a name of 4 characters takes (4 + 1) * 2 =
            // 10 bytes. The caller frees it with CoTaskMemFree.
            const size_t bytes = (entry.m_strName.size() + 1) * sizeof(WCHAR);
            auto* name = static_cast<WCHAR*>(CoTaskMemAlloc(bytes));
            if (!name) {
                // Names handed out so far are the caller's; those of this call are taken back.
                for (DWORD k = 0; k < fetched; ++k) {
                    CoTaskMemFree(Names[k]);
                    Names[k] = nullptr;
                }
                // Going back to the starting position lets the caller repeat the whole request
                // without losing entries.
                m_nPosition -= fetched;
                if (pcItemsFetched) *pcItemsFetched = 0;
                return E_OUTOFMEMORY;
            }
            std::memcpy(name, entry.m_strName.c_str(), bytes);
            Names[fetched] = name;
        }
        pCLSID[fetched] = entry.m_clsid;
        ++fetched;
        ++m_nPosition;
    }
    if (pcItemsFetched) *pcItemsFetched = fetched;
    // Asking for 5 with 3 left returns S_FALSE and a count of 3.
    return fetched == cItemsToFetch ? S_OK : S_FALSE;
}

STDMETHODIMP EnumDmo::Skip(DWORD cItemsToSkip) {
    const size_t left = m_entries->size() - m_nPosition;
    // Comparing with what is left avoids an overflowing sum. Skipping exactly the rest is still
    // S_OK.
    if (cItemsToSkip > left) {
        m_nPosition = m_entries->size();
        return S_FALSE;
    }
    m_nPosition += cItemsToSkip;
    return S_OK;
}

STDMETHODIMP EnumDmo::Reset() {
    m_nPosition = 0;
    return S_OK;
}

STDMETHODIMP EnumDmo::Clone(IEnumDMO** ppEnum) {
    if (!ppEnum) return E_POINTER;
    auto* clone = new (std::nothrow) EnumDmo(m_entries, m_nPosition);
    if (!clone) return E_OUTOFMEMORY;
    clone->AddRef();
    *ppEnum = clone;
    return S_OK;
}

}  // namespace zp::dmo
