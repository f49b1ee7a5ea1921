// Maps from system handles to the class library's objects. The permanent map holds objects the
// program owns (process-wide); the temporary map holds wrappers made by FromHandle for handles no
// object owns (per thread, freed at the thread's idle time and when the thread ends).
#pragma once

#include <map>
#include <memory>
#include <mutex>
#include <unordered_map>
#include <utility>

namespace zp::afx {

template <typename Handle, typename Object>
class PermanentMap {
public:
    void Set(Handle h, Object* p)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        m_map[h] = p;
    }
    // Removes the entry only if it still names this object.
    void Remove(Handle h, Object* p)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_map.find(h);
        if (it != m_map.end() && it->second == p)
            m_map.erase(it);
    }
    Object* Find(Handle h)
    {
        std::lock_guard<std::mutex> guard(m_lock);
        auto it = m_map.find(h);
        return it == m_map.end() ? nullptr : it->second;
    }
    // Attach: gives a wrapper without a handle the handle h and records the pair. False for a null
    // handle or a wrapper that already has one.
    bool Bind(Handle& member, Handle h, Object* p)
    {
        if (!h || member)
            return false;
        member = h;
        Set(h, p);
        return true;
    }
    // Detach: takes the wrapper's handle away and forgets the pair; returns the handle it had.
    Handle Unbind(Handle& member, Object* p)
    {
        Handle h = member;
        if (h)
            Remove(h, p);
        member = nullptr;
        return h;
    }

private:
    std::mutex m_lock;
    std::unordered_map<Handle, Object*> m_map;
};

// Temporary wrappers of one thread. Release detaches each wrapper (so its destructor leaves the
// handle alone) and frees it.
template <typename Key, typename Object>
class TempMap {
public:
    template <typename Make>
    Object* Get(const Key& key, Make make)
    {
        auto it = m_map.find(key);
        if (it != m_map.end())
            return it->second.get();
        std::unique_ptr<Object> p = make();
        Object* raw = p.get();
        m_map.emplace(key, std::move(p));
        return raw;
    }
    Object* Find(const Key& key) const
    {
        auto it = m_map.find(key);
        return it == m_map.end() ? nullptr : it->second.get();
    }
    void Erase(const Key& key) { m_map.erase(key); }
    template <typename Detach>
    void Release(Detach detach)
    {
        auto old = std::move(m_map);
        m_map.clear();
        for (auto& [key, obj] : old)
            detach(*obj);
    }

private:
    std::map<Key, std::unique_ptr<Object>> m_map;
};

}  // namespace zp::afx
