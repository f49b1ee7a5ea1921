// The checked handle table: a handle is a slot number with a generation, so a closed handle stays
// invalid even when its slot is reused.
#include <vector>
#include "KernelObject.h"
#include "winbase.h"

namespace zp::kernel {
namespace {

// Stores shared kernel objects in numbered slots and hands out values that encode slot and
// generation. Removing a handle advances its slot's generation before the slot is reused, so old
// values stop matching. One mutex guards the slots and free list, while lookups return a shared
// reference that outlives the lock.
struct Slot {
    std::shared_ptr<KernelObject> object;
    std::uint32_t generation = 1;
};

struct Table {
    std::mutex lock;
    std::vector<Slot> slots;
    std::vector<std::size_t> freeSlots;
};

Table& TheTable() {
    static Table* table = new Table;  // outlives every static destructor that may close a handle
    return *table;
}

// Decode refuses values whose low four bits differ from this, including null and
// INVALID_HANDLE_VALUE.
constexpr std::uintptr_t kTag = 0x4;

// Slot 0 with generation 1 becomes 0x100000014. The generation fills the upper 32 bits, so
// pointers must be 64 bits wide.
HANDLE Encode(std::size_t slot, std::uint32_t generation) {
    std::uintptr_t value = (static_cast<std::uintptr_t>(generation) << 32) | ((slot + 1) << 4) | kTag;
    return reinterpret_cast<HANDLE>(value);
}

bool Decode(HANDLE handle, std::size_t& slot, std::uint32_t& generation) {
    auto value = reinterpret_cast<std::uintptr_t>(handle);
    if ((value & 0xF) != kTag) return false;
    std::uintptr_t index = (value & 0xFFFFFFFFu) >> 4;
    if (index == 0) return false;
    slot = index - 1;
    generation = static_cast<std::uint32_t>(value >> 32);
    return true;
}

}  // namespace

// Allocated once and never freed, so it remains usable during static destruction.
std::mutex& WaitLock() {
    static std::mutex* lock = new std::mutex;
    return *lock;
}

std::condition_variable& WaitCondition() {
    static std::condition_variable* cv = new std::condition_variable;
    return *cv;
}

HANDLE InsertHandle(std::shared_ptr<KernelObject> object) {
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    std::size_t slot;
    if (!t.freeSlots.empty()) {
        slot = t.freeSlots.back();
        t.freeSlots.pop_back();
    } else {
        slot = t.slots.size();
        t.slots.emplace_back();
    }
    t.slots[slot].object = std::move(object);
    return Encode(slot, t.slots[slot].generation);
}

std::shared_ptr<KernelObject> LookupHandle(HANDLE handle) {
    // The pseudo handle has no slot, so it is resolved before decoding.
    if (handle == GetCurrentThread()) return CurrentThreadObject();
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return nullptr;
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    if (slot >= t.slots.size() || t.slots[slot].generation != generation) return nullptr;
    return t.slots[slot].object;
}

bool RemoveHandle(HANDLE handle) {
    std::size_t slot;
    std::uint32_t generation;
    if (!Decode(handle, slot, generation)) return false;
    // Locals are destroyed in reverse order, so this must stay declared above the guard.
    std::shared_ptr<KernelObject> doomed;  // released after the table lock
    Table& t = TheTable();
    std::lock_guard guard(t.lock);
    if (slot >= t.slots.size() || t.slots[slot].generation != generation || !t.slots[slot].object)
        return false;
    doomed = std::move(t.slots[slot].object);
    // Generation 0 is skipped when the counter wraps.
    if (++t.slots[slot].generation == 0) t.slots[slot].generation = 1;
    t.freeSlots.push_back(slot);
    return true;
}

}  // namespace zp::kernel
