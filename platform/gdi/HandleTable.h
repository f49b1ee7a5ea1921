// Checked GDI handles: every HDC and HGDIOBJ is an id looked up here, so a null, stale or foreign
// handle is refused. One lock guards all GDI state; pixel work on window surfaces also takes the
// surface's own lock. Calls that take the window manager's lock (window lookups, sent messages)
// are made before this lock is taken, never while it is held.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

#include "GdiObject.h"

namespace zp::gdi {

class HandleTable {
public:
    static HandleTable& Instance();

    std::recursive_mutex& Lock() { return m_lock; }

    // Registers an object and returns its new handle value (never reused).
    std::uintptr_t Add(std::shared_ptr<GdiObject> obj);
    // Registers a stock object under a fixed handle value.
    void AddStock(std::uintptr_t handle, std::shared_ptr<GdiObject> obj);
    void Remove(std::uintptr_t handle);
    std::shared_ptr<GdiObject> Find(std::uintptr_t handle) const;

    template <class T>
    std::shared_ptr<T> FindAs(const void* handle, DWORD type) const {
        auto obj = Find(reinterpret_cast<std::uintptr_t>(handle));
        if (!obj || obj->Type() != type) return nullptr;
        return std::static_pointer_cast<T>(obj);
    }

private:
    HandleTable() = default;
    mutable std::recursive_mutex m_lock;
    std::unordered_map<std::uintptr_t, std::shared_ptr<GdiObject>> m_objects;
    std::uintptr_t m_next = 0x10000;
};

// Stock handle values sit in a range that Add never hands out.
inline constexpr std::uintptr_t kStockBase = 0x1000;

}  // namespace zp::gdi
