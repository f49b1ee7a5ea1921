/*
 * Keeps one shared reference per handle in a map, so Remove ends the handle at once while an
 * object found earlier lives on until its last user lets go.
 */
#include "HandleTable.h"

namespace zp::gdi {

HandleTable& HandleTable::Instance() {
    static HandleTable* table = new HandleTable();  // lives to process end: DCs may be used at exit
    return *table;
}

std::uintptr_t HandleTable::Add(std::shared_ptr<GdiObject> obj) {
    std::lock_guard guard(m_lock);
    std::uintptr_t h = m_next;
    // Counts up from 0x10000, above the stock values.
    m_next += 4;
    obj->handle = h;
    m_objects.emplace(h, std::move(obj));
    return h;
}

void HandleTable::AddStock(std::uintptr_t handle, std::shared_ptr<GdiObject> obj) {
    std::lock_guard guard(m_lock);
    obj->handle = handle;
    obj->stock = true;
    // Replaces an entry already registered under this handle.
    m_objects[handle] = std::move(obj);
}

void HandleTable::Remove(std::uintptr_t handle) {
    std::lock_guard guard(m_lock);
    m_objects.erase(handle);
}

std::shared_ptr<GdiObject> HandleTable::Find(std::uintptr_t handle) const {
    if (handle == 0) return nullptr;
    std::lock_guard guard(m_lock);
    auto it = m_objects.find(handle);
    return it == m_objects.end() ? nullptr : it->second;
}

}  // namespace zp::gdi
