// Kernel objects behind HANDLE values, and the checked handle table that maps one to the other.
#pragma once

#include <condition_variable>
#include <cstdint>
#include <memory>
#include <mutex>
#include "windef.h"

namespace zp::kernel {

enum class ObjectType { Event, Mutex, Semaphore, Thread, File, Find, Module };

class KernelObject {
public:
    explicit KernelObject(ObjectType type) : m_type(type) {}
    virtual ~KernelObject() = default;
    KernelObject(const KernelObject&) = delete;
    KernelObject& operator=(const KernelObject&) = delete;
    ObjectType Type() const { return m_type; }

private:
    ObjectType m_type;
};

// An object a thread can wait for. Its state is read and changed only under WaitLock(); whoever
// changes it to signalled notifies WaitCondition().
class Waitable : public KernelObject {
public:
    using KernelObject::KernelObject;
    // A number taken when a wait starts (pulses after it count for that waiter).
    virtual std::uint64_t Snapshot() const { return 0; }
    virtual bool IsSignalled(DWORD threadId, std::uint64_t snapshot) const = 0;
    // Called once a wait has been satisfied by this object (auto-reset, ownership, counts).
    virtual void Acquire(DWORD threadId, std::uint64_t snapshot) { (void)threadId, (void)snapshot; }
};

std::mutex& WaitLock();
std::condition_variable& WaitCondition();

// Adds an object and returns its new handle (never null, never INVALID_HANDLE_VALUE).
HANDLE InsertHandle(std::shared_ptr<KernelObject> object);
// The object behind a live handle, or null (GetCurrentThread's pseudo handle resolves too).
std::shared_ptr<KernelObject> LookupHandle(HANDLE handle);
// Removes a live handle; false for a null, stale or unknown handle.
bool RemoveHandle(HANDLE handle);

template <class T>
std::shared_ptr<T> LookupAs(HANDLE handle, ObjectType type) {
    auto object = LookupHandle(handle);
    if (!object || object->Type() != type) return nullptr;
    return std::static_pointer_cast<T>(object);
}

// The thread object of the calling thread (made on first use for threads this layer did not start).
std::shared_ptr<KernelObject> CurrentThreadObject();

}  // namespace zp::kernel
