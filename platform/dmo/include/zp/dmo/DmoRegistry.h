// The process-wide list of registered media objects, by category, with their names and types.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "dmoreg.h"

namespace zp::dmo {

struct DmoEntry {
    CLSID m_clsid = GUID_NULL;
    GUID m_category = GUID_NULL;
    std::u16string m_strName;
    DWORD m_dwFlags = 0;
    std::vector<DMO_PARTIAL_MEDIATYPE> m_inTypes;
    std::vector<DMO_PARTIAL_MEDIATYPE> m_outTypes;
};

class DmoRegistry {
public:
    static constexpr size_t kMaxNameChars = 79;

    static DmoRegistry& Instance();

    void Register(DmoEntry entry);
    bool Unregister(REFCLSID clsid, REFGUID category);
    // Entries matching a category (GUID_NULL: any) and the type filters, in registration order.
    std::vector<DmoEntry> Find(REFGUID category, DWORD flags, const std::vector<DMO_PARTIAL_MEDIATYPE>& inTypes,
                               const std::vector<DMO_PARTIAL_MEDIATYPE>& outTypes) const;
    bool Name(REFCLSID clsid, std::u16string& name) const;

private:
    mutable std::mutex m_mutex;
    std::vector<DmoEntry> m_entries;
};

}  // namespace zp::dmo
