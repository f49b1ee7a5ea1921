// Events, mutexes, semaphores and threads as waitable kernel objects.
#pragma once

#include <atomic>
#include "KernelObject.h"

namespace zp::kernel {

// The changing fields are read and written under WaitLock. A plain set and a pulse are tracked
// separately, as a pulse must reach only threads that were already waiting.
class EventObject : public Waitable {
public:
    EventObject(bool manualReset, bool initialState)
        : Waitable(ObjectType::Event), manualReset(manualReset), signalled(initialState) {}
    std::uint64_t Snapshot() const override { return pulses; }
    bool IsSignalled(DWORD, std::uint64_t snapshot) const override {
        if (signalled) return true;
        // With a snapshot of 4 and pulses at 5, a waiter of a manual-reset event is released; on
        // an auto-reset event it also needs a pulse not yet taken.
        return snapshot != pulses && (manualReset || pendingPulse > 0);
    }
    void Acquire(DWORD, std::uint64_t snapshot) override {
        // A manual-reset event is not used up by a wait, so only the auto-reset kind changes. A
        // set state is consumed before a pending pulse.
        if (!manualReset) {
            if (signalled) signalled = false;
            else if (snapshot != pulses && pendingPulse > 0) --pendingPulse;
        }
    }

    const bool manualReset;
    bool signalled;
    std::uint64_t pulses = 0;  // counts PulseEvent calls
    int pendingPulse = 0;      // an auto-reset pulse not yet taken by a waiter
    int waiters = 0;
};

// The owner may acquire again without blocking; count records how often, for ReleaseMutex to undo.
class MutexObject : public Waitable {
public:
    MutexObject() : Waitable(ObjectType::Mutex) {}
    bool IsSignalled(DWORD threadId, std::uint64_t) const override { return owner == 0 || owner == threadId; }
    void Acquire(DWORD threadId, std::uint64_t) override {
        owner = threadId;
        ++count;
    }

    DWORD owner = 0;
    LONG count = 0;
};

class SemaphoreObject : public Waitable {
public:
    SemaphoreObject(LONG initial, LONG maximum) : Waitable(ObjectType::Semaphore), count(initial), maximum(maximum) {}
    bool IsSignalled(DWORD, std::uint64_t) const override { return count > 0; }
    // Does not check for zero, so IsSignalled must have been true under the same hold of WaitLock.
    void Acquire(DWORD, std::uint64_t) override { --count; }

    LONG count;
    const LONG maximum;
};

class ThreadObject : public Waitable {
public:
    explicit ThreadObject(DWORD id) : Waitable(ObjectType::Thread), id(id) {}
    bool IsSignalled(DWORD, std::uint64_t) const override { return finished; }

    const DWORD id;
    // Guarded by WaitLock().
    bool finished = false;
    DWORD exitCode = STILL_ACTIVE_CODE;
    // Set to 1 by CREATE_SUSPENDED; the new thread runs its procedure once this is 0.
    DWORD suspendCount = 0;
    // Atomic because the priority functions use it without taking WaitLock.
    std::atomic<int> priority{0};

    static constexpr DWORD STILL_ACTIVE_CODE = 0x103;
};

// Marks a thread finished with its exit code and wakes its waiters.
void FinishThread(ThreadObject& thread, DWORD exitCode);

}  // namespace zp::kernel
