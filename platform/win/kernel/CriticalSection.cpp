// Critical sections: recursive locks, as on the system. The lock itself lives outside the struct
// (in LockSemaphore) and is made on first use, so a zero-filled critical section works too.
#include <memory>
#include <mutex>
#include "winbase.h"

namespace {

// LockSemaphore points to one of these. The critical section owns it from initialisation or first
// use until DeleteCriticalSection frees it.
struct CriticalSectionLock {
    std::recursive_mutex mutex;
};

// Threads may race to make the lock. Each builds its own, and the compare-exchange lets one be
// stored; a loser's copy is freed by its unique_ptr, and expected then holds the winner's pointer,
// so all lock the same mutex.
CriticalSectionLock* LockOf(LPCRITICAL_SECTION cs) {
    auto* current = static_cast<CriticalSectionLock*>(__atomic_load_n(&cs->LockSemaphore, __ATOMIC_ACQUIRE));
    if (current) return current;
    auto fresh = std::make_unique<CriticalSectionLock>();
    void* expected = nullptr;
    if (__atomic_compare_exchange_n(&cs->LockSemaphore, &expected, fresh.get(), false, __ATOMIC_ACQ_REL,
                                    __ATOMIC_ACQUIRE))
        return fresh.release();
    return static_cast<CriticalSectionLock*>(expected);
}

HANDLE OwnerValue() { return reinterpret_cast<HANDLE>(static_cast<ULONG_PTR>(GetCurrentThreadId())); }

// Call with the mutex held, as the counters are updated without atomics. OwningThread is atomic
// because LeaveCriticalSection reads it before knowing that the caller holds the lock. Entering
// twice gives RecursionCount 2 and LockCount 1.
void Entered(LPCRITICAL_SECTION cs) {
    if (cs->RecursionCount++ == 0) __atomic_store_n(&cs->OwningThread, OwnerValue(), __ATOMIC_RELAXED);
    cs->LockCount = cs->RecursionCount - 1;
}

}  // namespace

extern "C" {

void WINAPI InitializeCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    InitializeCriticalSectionAndSpinCount(lpCriticalSection, 0);
}

BOOL WINAPI InitializeCriticalSectionAndSpinCount(LPCRITICAL_SECTION lpCriticalSection, DWORD dwSpinCount) {
    if (!lpCriticalSection) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    *lpCriticalSection = {};
    // -1 means free; LockCount otherwise stays one below RecursionCount.
    lpCriticalSection->LockCount = -1;
    lpCriticalSection->SpinCount = dwSpinCount;
    lpCriticalSection->LockSemaphore = std::make_unique<CriticalSectionLock>().release();
    return TRUE;
}

void WINAPI EnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection) return;
    LockOf(lpCriticalSection)->mutex.lock();
    Entered(lpCriticalSection);
}

BOOL WINAPI TryEnterCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // The mutex is recursive, so a thread that already holds the section succeeds and goes one
    // level deeper.
    if (!lpCriticalSection || !LockOf(lpCriticalSection)->mutex.try_lock()) return FALSE;
    Entered(lpCriticalSection);
    return TRUE;
}

void WINAPI LeaveCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    // Leaving a section the thread does not hold is ignored rather than corrupting the lock.
    if (!lpCriticalSection || lpCriticalSection->RecursionCount <= 0 ||
        __atomic_load_n(&lpCriticalSection->OwningThread, __ATOMIC_RELAXED) != OwnerValue())
        return;
    // The fields are updated before the unlock, since another thread may enter and write them as
    // soon as the mutex is free.
    if (--lpCriticalSection->RecursionCount == 0) {
        __atomic_store_n(&lpCriticalSection->OwningThread, nullptr, __ATOMIC_RELAXED);
        lpCriticalSection->LockCount = -1;
    } else {
        lpCriticalSection->LockCount = lpCriticalSection->RecursionCount - 1;
    }
    LockOf(lpCriticalSection)->mutex.unlock();
}

void WINAPI DeleteCriticalSection(LPCRITICAL_SECTION lpCriticalSection) {
    if (!lpCriticalSection) return;
    // The exchange hands the pointer to one caller, so it is freed once. No thread may still hold
    // the section, because destroying a locked mutex is undefined.
    std::unique_ptr<CriticalSectionLock> lock(
        static_cast<CriticalSectionLock*>(__atomic_exchange_n(&lpCriticalSection->LockSemaphore, nullptr,
                                                              __ATOMIC_ACQ_REL)));
    lpCriticalSection->RecursionCount = 0;
    lpCriticalSection->OwningThread = nullptr;
    lpCriticalSection->LockCount = -1;
}

}  // extern "C"
