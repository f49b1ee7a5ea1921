// Checked handles: each object gets an id that is never reused, so a stale handle finds nothing.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <unordered_map>

namespace zp::ik {

template <typename T>
class HandleTable {
public:
    std::uintptr_t Add(std::shared_ptr<T> object) {
        std::lock_guard lock(m_mutex);
        const std::uintptr_t id = m_next;
        m_next += 4;  // handle values look like the system's: small, aligned, never 0
        m_objects.emplace(id, std::move(object));
        return id;
    }
    std::shared_ptr<T> Find(std::uintptr_t id) const {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(id);
        return it == m_objects.end() ? nullptr : it->second;
    }
    // Removes the entry and hands back the object (null when the id was unknown).
    std::shared_ptr<T> Remove(std::uintptr_t id) {
        std::lock_guard lock(m_mutex);
        auto it = m_objects.find(id);
        if (it == m_objects.end()) return nullptr;
        std::shared_ptr<T> object = std::move(it->second);
        m_objects.erase(it);
        return object;
    }

private:
    mutable std::mutex m_mutex;
    std::uintptr_t m_next = 0x1000;
    std::unordered_map<std::uintptr_t, std::shared_ptr<T>> m_objects;
};

}  // namespace zp::ik
