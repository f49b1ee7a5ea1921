// Events, mutexes, semaphores, the wait functions and the handle calls shared by all objects.
#include <chrono>
#include <map>
#include <string>
#include <vector>
#include "ObjectWait.h"
#include "SyncObjects.h"
#include "winbase.h"

namespace zp::kernel {
namespace {

using Clock = std::chrono::steady_clock;

// Named objects are shared by name within the process, as on the system.
struct NameTable {
    // Covers the whole of CreateNamed's lookup and insertion, not just single map operations.
    std::mutex lock;
    // Weak references, so a name does not keep its object alive. An entry whose object is gone
    // stays in the map until the name is used again.
    std::map<std::u16string, std::weak_ptr<KernelObject>> objects;
};

NameTable& Names() {
    static NameTable* names = new NameTable;
    return *names;
}

// Creates the object, or opens the one of that name (ERROR_ALREADY_EXISTS); null for a name in use
// by an object of another type.
template <class T, class Make>
HANDLE CreateNamed(LPCWSTR name, ObjectType type, Make make) {
    if (!name || !*name) {
        // Success is recorded explicitly, so a caller that tests for ERROR_ALREADY_EXISTS does not
        // see an error left from an earlier call.
        SetLastError(ERROR_SUCCESS);
        return InsertHandle(make());
    }
    NameTable& names = Names();
    // Held until the new object is stored in its slot; otherwise two threads creating the same
    // name could each make their own object.
    std::lock_guard guard(names.lock);
    // The subscript adds an empty slot for an unknown name. An empty slot and one whose object has
    // died both lock to null, so both lead to creation below.
    auto& slot = names.objects[std::u16string(name)];
    if (auto existing = slot.lock()) {
        if (existing->Type() != type) {
            SetLastError(ERROR_INVALID_HANDLE);
            return nullptr;
        }
        SetLastError(ERROR_ALREADY_EXISTS);
        // Opening adds a handle to the existing object. make is not called, so the initial state
        // the caller asked for has no effect.
        return InsertHandle(existing);
    }
    std::shared_ptr<KernelObject> object = make();
    slot = object;
    SetLastError(ERROR_SUCCESS);
    return InsertHandle(object);
}

DWORD Fail(DWORD error) {
    SetLastError(error);
    return WAIT_FAILED;
}

// The functions called after each change of an object's state (ObjectChangeWatch).
struct Watches {
    // Held while the callbacks run as well as while the list changes.
    std::mutex lock;
    // Holds the addresses of the m_onChange members of live ObjectChangeWatch objects; it does not
    // own them.
    std::vector<const std::function<void()>*> list;
};

Watches& TheWatches() {
    static Watches* watches = new Watches;
    return *watches;
}

}  // namespace

// Read this before checking for other work and pass it to WaitForObjects as seen. A Raise that
// falls between the two then ends the wait at once instead of being missed.
std::uint64_t WaitAlert::Count() const {
    std::lock_guard guard(WaitLock());
    return m_raised;
}

void WaitAlert::Raise() {
    {
        // The counter must change under the wait lock. Otherwise a waiter could compare the old
        // value and go to sleep just after the notification.
        std::lock_guard guard(WaitLock());
        ++m_raised;
    }
    WaitCondition().notify_all();
}

// Call it after changing the state and releasing WaitLock, as the callers in this file do.
// Callbacks run on the calling thread with the watch lock held, so they must not create or destroy
// an ObjectChangeWatch: that would take the same lock again.
void NotifyWaiters() {
    WaitCondition().notify_all();
    Watches& watches = TheWatches();
    std::lock_guard guard(watches.lock);
    for (const auto* onChange : watches.list) (*onChange)();
}

// Registers the address of its own member, so the watch must stay at the same place in memory
// until it is destroyed.
ObjectChangeWatch::ObjectChangeWatch(std::function<void()> onChange) : m_onChange(std::move(onChange)) {
    Watches& watches = TheWatches();
    std::lock_guard guard(watches.lock);
    watches.list.push_back(&m_onChange);
}

// Taking the lock waits for a notification in progress, so once the destructor returns the
// callback is neither running nor called again.
ObjectChangeWatch::~ObjectChangeWatch() {
    Watches& watches = TheWatches();
    std::lock_guard guard(watches.lock);
    std::erase(watches.list, &m_onChange);
}

// Looks up the handles, then loops under the wait lock: test the objects, the alert and the
// timeout, then sleep. Returns WAIT_OBJECT_0, plus the index when waiting for any one object, or
// kWaitAlerted, WAIT_TIMEOUT or WAIT_FAILED.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds, const WaitAlert* alert,
                     std::uint64_t seen) {
    // Waiting on no objects makes sense only with an alert to end the wait.
    if (count > MAXIMUM_WAIT_OBJECTS || (count == 0 && !alert) || (count && !handles))
        return Fail(ERROR_INVALID_PARAMETER);
    // These references keep the objects alive even if another thread closes the handles during the
    // wait.
    std::vector<std::shared_ptr<Waitable>> objects;
    objects.reserve(count);
    for (DWORD i = 0; i < count; ++i) {
        auto object = LookupHandle(handles[i]);
        // These types must be turned away before the cast below, which does no check of its own.
        if (!object || object->Type() == ObjectType::File || object->Type() == ObjectType::Find ||
            object->Type() == ObjectType::Module)
            return Fail(ERROR_INVALID_HANDLE);
        auto waitable = std::static_pointer_cast<Waitable>(object);
        // Two handles may lead to one object, so the objects are compared, not the handles. A
        // semaphore with count 1 listed twice would pass both tests and then be taken twice.
        if (waitAll)
            for (auto& other : objects)
                if (other == waitable) return Fail(ERROR_INVALID_PARAMETER);
        objects.push_back(std::move(waitable));
    }
    const DWORD self = GetCurrentThreadId();
    // One fixed end time for the whole call, so early wake-ups do not lengthen the wait.
    const auto deadline = Clock::now() + std::chrono::milliseconds(milliseconds);

    std::unique_lock lock(WaitLock());
    std::vector<std::uint64_t> snapshots;
    for (auto& object : objects) {
        // Remembers the pulse count before the first sleep, so a later PulseEvent shows up as a
        // difference. The waiters count tells PulseEvent that somebody is there to release. Both
        // happen under the lock, so no pulse can fall between them.
        snapshots.push_back(object->Snapshot());
        if (object->Type() == ObjectType::Event) ++static_cast<EventObject&>(*object).waiters;
    }
    // Every exit from the loop goes through this, with the lock held, so the waiters counts always
    // return to their former values.
    auto done = [&](DWORD result) {
        for (auto& object : objects)
            if (object->Type() == ObjectType::Event) --static_cast<EventObject&>(*object).waiters;
        return result;
    };
    for (;;) {
        if (count && waitAll) {
            bool all = true;
            // All objects are tested before the first is acquired. If one is missing, none is
            // taken and other threads can still use the rest.
            for (DWORD i = 0; i < count && all; ++i) all = objects[i]->IsSignalled(self, snapshots[i]);
            if (all) {
                for (DWORD i = 0; i < count; ++i) objects[i]->Acquire(self, snapshots[i]);
                return done(WAIT_OBJECT_0);
            }
        } else {
            // Searching upwards makes the lowest signalled index win; the other objects are left
            // as they are.
            for (DWORD i = 0; i < count; ++i) {
                if (objects[i]->IsSignalled(self, snapshots[i])) {
                    objects[i]->Acquire(self, snapshots[i]);
                    return done(WAIT_OBJECT_0 + i);
                }
            }
        }
        // Comes after the objects, so a signalled object wins over an alert. Reads m_raised
        // directly because Count would take the wait lock that is already held.
        if (alert && alert->m_raised != seen) return done(kWaitAlerted);
        if (milliseconds == 0) return done(WAIT_TIMEOUT);
        // A wake-up proves nothing by itself, as the condition is shared by all objects; the loop
        // tests everything again.
        if (milliseconds == INFINITE) {
            WaitCondition().wait(lock);
        } else if (WaitCondition().wait_until(lock, deadline) == std::cv_status::timeout && Clock::now() >= deadline) {
            // One last look: the state may have changed together with the timeout.
            milliseconds = 0;
        }
    }
}

}  // namespace zp::kernel

using namespace zp::kernel;

extern "C" {

DWORD WINAPI WaitForSingleObject(HANDLE hHandle, DWORD dwMilliseconds) {
    return WaitForObjects(1, &hHandle, FALSE, dwMilliseconds);
}

// The alertable flag has no effect: the wait is the same as in WaitForSingleObject.
DWORD WINAPI WaitForSingleObjectEx(HANDLE hHandle, DWORD dwMilliseconds, BOOL) {
    return WaitForObjects(1, &hHandle, FALSE, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjects(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds) {
    return WaitForObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

DWORD WINAPI WaitForMultipleObjectsEx(DWORD nCount, const HANDLE* lpHandles, BOOL bWaitAll, DWORD dwMilliseconds,
                                      BOOL) {
    return WaitForObjects(nCount, lpHandles, bWaitAll, dwMilliseconds);
}

// When the name already exists, both the reset mode and the initial state are ignored and the
// existing event is returned as it stands.
HANDLE WINAPI CreateEventW(LPSECURITY_ATTRIBUTES, BOOL bManualReset, BOOL bInitialState, LPCWSTR lpName) {
    return CreateNamed<EventObject>(lpName, ObjectType::Event, [&] {
        return std::make_shared<EventObject>(bManualReset != FALSE, bInitialState != FALSE);
    });
}

// Action 0 sets, 1 resets and 2 pulses.
static BOOL ChangeEvent(HANDLE hEvent, int action) {
    auto event = LookupAs<EventObject>(hEvent, ObjectType::Event);
    if (!event) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard guard(WaitLock());
        if (action == 0) {
            event->signalled = true;
        } else if (action == 1) {
            event->signalled = false;
        } else {
            // A pulse releases the threads waiting now (one of them when auto-reset) and leaves it reset.
            event->signalled = false;
            // A pulse with nobody waiting is lost. With three threads on an auto-reset event, the
            // first to wake takes the single pendingPulse and the others sleep on. A thread that
            // arrives later has a snapshot equal to pulses and is not released.
            if (event->waiters > 0) {
                ++event->pulses;
                event->pendingPulse = event->manualReset ? 0 : 1;
            }
        }
    }
    // A reset cannot satisfy any wait, so nobody is woken for it.
    if (action != 1) NotifyWaiters();
    return TRUE;
}

BOOL WINAPI SetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, 0); }
BOOL WINAPI ResetEvent(HANDLE hEvent) { return ChangeEvent(hEvent, 1); }
BOOL WINAPI PulseEvent(HANDLE hEvent) { return ChangeEvent(hEvent, 2); }

HANDLE WINAPI CreateMutexW(LPSECURITY_ATTRIBUTES, BOOL bInitialOwner, LPCWSTR lpName) {
    HANDLE handle = CreateNamed<MutexObject>(lpName, ObjectType::Mutex, [] { return std::make_shared<MutexObject>(); });
    if (handle && bInitialOwner) {
        // Keeps ERROR_ALREADY_EXISTS from CreateNamed for the caller, whatever the calls below do
        // to the last error.
        DWORD error = GetLastError();
        auto mutex = LookupAs<MutexObject>(handle, ObjectType::Mutex);
        std::lock_guard guard(WaitLock());
        // A new mutex is always free. One opened by name may belong to another thread; it is then
        // left alone and the call still returns its handle.
        if (mutex->IsSignalled(GetCurrentThreadId(), 0)) mutex->Acquire(GetCurrentThreadId(), 0);
        SetLastError(error);
    }
    return handle;
}

BOOL WINAPI ReleaseMutex(HANDLE hMutex) {
    auto mutex = LookupAs<MutexObject>(hMutex, ObjectType::Mutex);
    if (!mutex) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    {
        std::lock_guard guard(WaitLock());
        if (mutex->owner != GetCurrentThreadId() || mutex->count == 0) {
            SetLastError(ERROR_NOT_OWNER);
            return FALSE;
        }
        // A thread that acquired the mutex twice must release it twice; owner returns to 0,
        // meaning free, only at the last release.
        if (--mutex->count == 0) mutex->owner = 0;
    }
    NotifyWaiters();
    return TRUE;
}

HANDLE WINAPI CreateSemaphoreW(LPSECURITY_ATTRIBUTES, LONG lInitialCount, LONG lMaximumCount, LPCWSTR lpName) {
    if (lMaximumCount <= 0 || lInitialCount < 0 || lInitialCount > lMaximumCount) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    return CreateNamed<SemaphoreObject>(lpName, ObjectType::Semaphore, [&] {
        return std::make_shared<SemaphoreObject>(lInitialCount, lMaximumCount);
    });
}

BOOL WINAPI ReleaseSemaphore(HANDLE hSemaphore, LONG lReleaseCount, LPLONG lpPreviousCount) {
    auto semaphore = LookupAs<SemaphoreObject>(hSemaphore, ObjectType::Semaphore);
    if (!semaphore) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (lReleaseCount <= 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    {
        std::lock_guard guard(WaitLock());
        // Compares with the room left, since adding first could overflow. With maximum 10 and
        // count 8, releasing 3 fails because 3 > 2, and neither the count nor *lpPreviousCount
        // changes.
        if (lReleaseCount > semaphore->maximum - semaphore->count) {
            SetLastError(ERROR_TOO_MANY_POSTS);
            return FALSE;
        }
        if (lpPreviousCount) *lpPreviousCount = semaphore->count;
        semaphore->count += lReleaseCount;
    }
    NotifyWaiters();
    return TRUE;
}

// Removes one handle, not the object: other handles and threads still waiting hold references of
// their own. RemoveHandle stands last in the test, so it runs only when the type is allowed.
BOOL WINAPI CloseHandle(HANDLE hObject) {
    auto object = LookupHandle(hObject);
    // Module and search handles have their own closing calls (FreeLibrary, FindClose).
    if (!object || object->Type() == ObjectType::Module || object->Type() == ObjectType::Find ||
        hObject == GetCurrentThread() || !RemoveHandle(hObject)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    return TRUE;
}

BOOL WINAPI DuplicateHandle(HANDLE hSourceProcessHandle, HANDLE hSourceHandle, HANDLE hTargetProcessHandle,
                            LPHANDLE lpTargetHandle, DWORD, BOOL, DWORD dwOptions) {
    // Only this process exists for this layer.
    if (hSourceProcessHandle != GetCurrentProcess() || hTargetProcessHandle != GetCurrentProcess()) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    auto object = LookupHandle(hSourceHandle);
    if (!object || object->Type() == ObjectType::Module || object->Type() == ObjectType::Find) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // The new handle leads to the same object, so state and ownership are shared. The access and
    // inherit arguments are ignored.
    if (lpTargetHandle) *lpTargetHandle = InsertHandle(object);
    // The source is closed even when lpTargetHandle is null and no new handle was made. The
    // constant of GetCurrentThread is left out, as in CloseHandle.
    if ((dwOptions & DUPLICATE_CLOSE_SOURCE) && hSourceHandle != GetCurrentThread()) RemoveHandle(hSourceHandle);
    return TRUE;
}

}  // extern "C"
