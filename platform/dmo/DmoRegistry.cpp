/*
 * Keeps one shared list of media object entries and answers searches over it by category, flags
 * and stream types. An entry is identified by its class id together with its category, so one
 * object can stand in several categories. Registering, removing and searching all take the same
 * mutex, and results are handed out as copies that stay valid when the list changes later.
 */
#include "zp/dmo/DmoRegistry.h"

#include <algorithm>

namespace zp::dmo {
namespace {

// GUID_NULL on either side is a wildcard, for type and subtype separately. A registered audio type
// with a null subtype therefore matches a request for audio with the PCM subtype, but not one for
// a video type.
bool TypeMatches(const DMO_PARTIAL_MEDIATYPE& registered, const DMO_PARTIAL_MEDIATYPE& wanted) {
    const bool typeOk = wanted.type == GUID_NULL || registered.type == GUID_NULL || registered.type == wanted.type;
    const bool subOk =
        wanted.subtype == GUID_NULL || registered.subtype == GUID_NULL || registered.subtype == wanted.subtype;
    return typeOk && subOk;
}

// No filter matches everything; otherwise one registered type must match one wanted type.
bool AnyTypeMatches(const std::vector<DMO_PARTIAL_MEDIATYPE>& registered,
                    const std::vector<DMO_PARTIAL_MEDIATYPE>& wanted) {
    if (wanted.empty()) return true;
    for (const auto& r : registered) {
        for (const auto& w : wanted) {
            if (TypeMatches(r, w)) return true;
        }
    }
    // An entry registered without types ends here too: it fails any filter that names a type.
    return false;
}

}  // namespace

DmoRegistry& DmoRegistry::Instance() {
    static DmoRegistry registry;
    return registry;
}

void DmoRegistry::Register(DmoEntry entry) {
    if (entry.m_strName.size() > kMaxNameChars) entry.m_strName.resize(kMaxNameChars);
    std::lock_guard lock(m_mutex);
    for (DmoEntry& existing : m_entries) {
        if (existing.m_clsid == entry.m_clsid && existing.m_category == entry.m_category) {
            // Replacing in place keeps the entry's position, and so the order in which Find and
            // Name meet it.
            existing = std::move(entry);
            return;
        }
    }
    m_entries.push_back(std::move(entry));
}

// GUID_NULL as category removes the object from every category. The result is false when nothing
// was removed.
bool DmoRegistry::Unregister(REFCLSID clsid, REFGUID category) {
    std::lock_guard lock(m_mutex);
    const size_t before = m_entries.size();
    std::erase_if(m_entries, [&](const DmoEntry& e) {
        return e.m_clsid == clsid && (category == GUID_NULL || e.m_category == category);
    });
    return m_entries.size() != before;
}

std::vector<DmoEntry> DmoRegistry::Find(REFGUID category, DWORD flags,
                                        const std::vector<DMO_PARTIAL_MEDIATYPE>& inTypes,
                                        const std::vector<DMO_PARTIAL_MEDIATYPE>& outTypes) const {
    std::lock_guard lock(m_mutex);
    std::vector<DmoEntry> found;
    for (const DmoEntry& e : m_entries) {
        if (category != GUID_NULL && e.m_category != category) continue;
        if ((e.m_dwFlags & DMO_REGISTERF_IS_KEYED) && !(flags & DMO_ENUMF_INCLUDE_KEYED)) continue;
        // Types are tested before the duplicate check below, which looks only at accepted entries.
        // An entry refused for its types thus does not hide the same object's entry in another
        // category.
        if (!AnyTypeMatches(e.m_inTypes, inTypes) || !AnyTypeMatches(e.m_outTypes, outTypes)) continue;
        // An object registered in several categories is listed once when all categories are asked for.
        if (category == GUID_NULL &&
            std::any_of(found.begin(), found.end(), [&](const DmoEntry& f) { return f.m_clsid == e.m_clsid; })) {
            continue;
        }
        found.push_back(e);
    }
    return found;
}

// The first entry with this class id gives the name, whatever its category; name is left untouched
// when none is found.
bool DmoRegistry::Name(REFCLSID clsid, std::u16string& name) const {
    std::lock_guard lock(m_mutex);
    for (const DmoEntry& e : m_entries) {
        if (e.m_clsid == clsid) {
            name = e.m_strName;
            return true;
        }
    }
    return false;
}

}  // namespace zp::dmo
