// The wait on kernel objects, with a second way for it to end for waits that also watch a thread's
// message queue (MsgWaitForMultipleObjectsEx), and the wake-up every change of an object's state makes.
#pragma once

#include <cstdint>
#include <functional>

#include "windef.h"

namespace zp::kernel {

// Raised by another part of the system to end a wait on objects before any of them is signalled.
// Its count is guarded by WaitLock().
class WaitAlert {
public:
    // The number of raises so far; a wait given this value ends at the next raise.
    std::uint64_t Count() const;
    // Ends the waits that were given an older count (takes WaitLock()).
    void Raise();

private:
    friend DWORD WaitForObjects(DWORD, const HANDLE*, BOOL, DWORD, const WaitAlert*, std::uint64_t);
    std::uint64_t m_raised = 0;
};

// What WaitForObjects returns when its alert was raised first.
constexpr DWORD kWaitAlerted = 0x00000101;

// WaitForMultipleObjects: WAIT_OBJECT_0 + i, WAIT_TIMEOUT or WAIT_FAILED. With an alert the
// count may be 0 and the wait also ends with kWaitAlerted once the alert's count differs from seen.
DWORD WaitForObjects(DWORD count, const HANDLE* handles, BOOL waitAll, DWORD milliseconds,
                     const WaitAlert* alert = nullptr, std::uint64_t seen = 0);

// Wakes the threads waiting on objects after a change of state that may satisfy a wait, and calls
// the watches below. Called without WaitLock() held.
void NotifyWaiters();

// Calls a function after every NotifyWaiters while it exists: for a thread that blocks somewhere
// else (in the display's event wait) and must still see its objects signalled.
class ObjectChangeWatch {
public:
    explicit ObjectChangeWatch(std::function<void()> onChange);
    ~ObjectChangeWatch();
    ObjectChangeWatch(const ObjectChangeWatch&) = delete;
    ObjectChangeWatch& operator=(const ObjectChangeWatch&) = delete;

private:
    std::function<void()> m_onChange;
};

}  // namespace zp::kernel
