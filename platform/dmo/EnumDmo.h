// IEnumDMO over a snapshot of registry entries taken when the enumeration was made.
#pragma once

#include <memory>
#include <vector>

#include "zp/com/Unknown.h"
#include "zp/dmo/DmoRegistry.h"

namespace zp::dmo {

class EnumDmo final : public com::UnknownBase, public IEnumDMO {
public:
    explicit EnumDmo(std::shared_ptr<const std::vector<DmoEntry>> entries, size_t position = 0);

    ZP_COM_REFCOUNT
    STDMETHODIMP QueryInterface(REFIID riid, void** ppv) override;

    STDMETHODIMP Next(DWORD cItemsToFetch, CLSID* pCLSID, WCHAR** Names, DWORD* pcItemsFetched) override;
    STDMETHODIMP Skip(DWORD cItemsToSkip) override;
    STDMETHODIMP Reset() override;
    STDMETHODIMP Clone(IEnumDMO** ppEnum) override;

private:
    std::shared_ptr<const std::vector<DmoEntry>> m_entries;
    size_t m_nPosition;
};

}  // namespace zp::dmo
