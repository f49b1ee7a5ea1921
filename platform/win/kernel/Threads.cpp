// Threads: CreateThread runs the thread procedure on a std::thread; each thread has a waitable
// thread object that is signalled, with its exit code, when the thread ends.
#include <pthread.h>
#include <unistd.h>
#include <thread>
#include "ObjectWait.h"
#include "SyncObjects.h"
#include "winbase.h"

namespace zp::kernel {
namespace {

// Starts above 0 because 0 has other meanings: no id yet in ThreadSelf and no owner in
// MutexObject.
std::atomic<DWORD> g_nextThreadId{1000};

// The calling thread's id and object; threads not started here get them on first use, and their
// object is signalled when the thread's locals are destroyed.
struct ThreadSelf {
    DWORD id = 0;
    std::shared_ptr<ThreadObject> object;
    // For a thread made by CreateThread the entry function reports the end, so the destructor
    // below leaves it alone.
    bool startedHere = false;
    ~ThreadSelf() {
        // A thread that simply returned still has the "still active" code and is reported as 0. If
        // ExitThread already finished the object, FinishThread returns at once and the code stays.
        if (object && !startedHere) FinishThread(*object, object->exitCode == ThreadObject::STILL_ACTIVE_CODE
                                                              ? 0 : object->exitCode);
    }
};

thread_local ThreadSelf t_self;

// Thrown by ExitThread on a thread started here and caught by its entry function.
struct ThreadExitRequest {
    DWORD code;
};

}  // namespace

// Only the first call counts. The exit code is stored together with the flag under the lock, so a
// woken waiter finds both.
void FinishThread(ThreadObject& thread, DWORD exitCode) {
    {
        std::lock_guard guard(WaitLock());
        if (thread.finished) return;
        thread.exitCode = exitCode;
        thread.finished = true;
    }
    // Called after the block has released WaitLock, because it also runs the watch callbacks.
    NotifyWaiters();
}

// Threads made by CreateThread have their object from the start; for others it is created on first
// request, with the id that GetCurrentThreadId gives them.
std::shared_ptr<KernelObject> CurrentThreadObject() {
    if (!t_self.object) t_self.object = std::make_shared<ThreadObject>(GetCurrentThreadId());
    return t_self.object;
}

}  // namespace zp::kernel

using namespace zp::kernel;

extern "C" {

DWORD WINAPI GetCurrentThreadId(void) {
    // t_self belongs to the calling thread, so only the shared counter has to be atomic.
    if (t_self.id == 0) t_self.id = g_nextThreadId.fetch_add(1);
    return t_self.id;
}

// The same constant on every thread, always meaning the caller, so it cannot be passed on to
// identify this thread to another.
HANDLE WINAPI GetCurrentThread(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-2)); }
HANDLE WINAPI GetCurrentProcess(void) { return reinterpret_cast<HANDLE>(static_cast<LONG_PTR>(-1)); }
DWORD WINAPI GetCurrentProcessId(void) { return static_cast<DWORD>(getpid()); }

// The security attributes and stack size are ignored. The handle exists before the thread starts,
// so it must be taken back if the start fails.
HANDLE WINAPI CreateThread(LPSECURITY_ATTRIBUTES, SIZE_T, LPTHREAD_START_ROUTINE lpStartAddress, LPVOID lpParameter,
                           DWORD dwCreationFlags, LPDWORD lpThreadId) {
    if (!lpStartAddress) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return nullptr;
    }
    auto thread = std::make_shared<ThreadObject>(g_nextThreadId.fetch_add(1));
    thread->suspendCount = (dwCreationFlags & CREATE_SUSPENDED) ? 1 : 0;
    HANDLE handle = InsertHandle(thread);
    try {
        // The captured reference keeps the thread object alive while the thread runs, even if the
        // creator closes the handle at once.
        std::thread([thread, lpStartAddress, lpParameter] {
            // Must be filled in before the thread procedure runs; otherwise GetCurrentThreadId
            // would hand out a second id that differs from the one CreateThread reported.
            t_self.id = thread->id;
            t_self.object = thread;
            t_self.startedHere = true;
            {
                std::unique_lock lock(WaitLock());
                // A thread created suspended sleeps until ResumeThread brings the count to 0; any
                // other passes straight through.
                WaitCondition().wait(lock, [&] { return thread->suspendCount == 0; });
            }
            DWORD code;
            // ExitThread arrives as an exception, so the destructors on the thread's stack run
            // before its code is recorded.
            try {
                code = lpStartAddress(lpParameter);
            } catch (const ThreadExitRequest& request) {
                code = request.code;
            }
            FinishThread(*thread, code);
        }).detach();
    } catch (const std::system_error&) {
        // std::thread throws when the system cannot start another thread. The procedure has not
        // run then, so removing the handle undoes the call.
        RemoveHandle(handle);
        SetLastError(ERROR_NOT_ENOUGH_MEMORY);
        return nullptr;
    }
    if (lpThreadId) *lpThreadId = thread->id;
    return handle;
}

void WINAPI ExitThread(DWORD dwExitCode) {
    // Unwinds to the entry function in CreateThread, which finishes the object with this code.
    if (t_self.startedHere) throw ThreadExitRequest{dwExitCode};
    auto self = std::static_pointer_cast<ThreadObject>(CurrentThreadObject());
    // A thread not started here has no entry function to catch the exception, so its object is
    // finished first. The ThreadSelf destructor that runs later finds it finished and changes
    // nothing.
    FinishThread(*self, dwExitCode);
    pthread_exit(nullptr);
}

BOOL WINAPI TerminateThread(HANDLE hThread, DWORD) {
    // Killing a thread from outside leaves its locks and memory in an unknown state: refused.
    if (!LookupAs<ThreadObject>(hThread, ObjectType::Thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return FALSE;
}

// A thread that ended with code 0x103 cannot be told from a running one by this result; waiting on
// the handle can tell them apart.
BOOL WINAPI GetExitCodeThread(HANDLE hThread, LPDWORD lpExitCode) {
    auto thread = LookupAs<ThreadObject>(hThread, ObjectType::Thread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    if (!lpExitCode) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::lock_guard guard(WaitLock());
    *lpExitCode = thread->finished ? thread->exitCode : STILL_ACTIVE;
    return TRUE;
}

DWORD WINAPI ResumeThread(HANDLE hThread) {
    auto thread = LookupAs<ThreadObject>(hThread, ObjectType::Thread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    DWORD previous;
    {
        std::lock_guard guard(WaitLock());
        previous = thread->suspendCount;
        if (thread->suspendCount > 0) --thread->suspendCount;
    }
    // The thread can start only when the count goes from 1 to 0. The condition is notified
    // directly, without NotifyWaiters, because no object became signalled. A second call returns 0
    // and changes nothing.
    if (previous == 1) WaitCondition().notify_all();
    return previous;
}

DWORD WINAPI SuspendThread(HANDLE hThread) {
    // Stopping a running thread at an arbitrary point is not offered; only CREATE_SUSPENDED is.
    if (!LookupAs<ThreadObject>(hThread, ObjectType::Thread)) {
        SetLastError(ERROR_INVALID_HANDLE);
        return static_cast<DWORD>(-1);
    }
    SetLastError(ERROR_NOT_SUPPORTED);
    return static_cast<DWORD>(-1);
}

BOOL WINAPI SetThreadPriority(HANDLE hThread, int nPriority) {
    auto thread = LookupAs<ThreadObject>(hThread, ObjectType::Thread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return FALSE;
    }
    // Accepts the range from -2 to 2 and the two extremes -15 and 15, so -3 or 10 is refused.
    bool valid = (nPriority >= THREAD_PRIORITY_LOWEST && nPriority <= THREAD_PRIORITY_HIGHEST) ||
                 nPriority == THREAD_PRIORITY_IDLE || nPriority == THREAD_PRIORITY_TIME_CRITICAL;
    if (!valid) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    thread->priority = nPriority;  // recorded only: ordinary users cannot raise priorities on Linux
    return TRUE;
}

// Returns the value last recorded by SetThreadPriority, or 0 if there was none.
int WINAPI GetThreadPriority(HANDLE hThread) {
    auto thread = LookupAs<ThreadObject>(hThread, ObjectType::Thread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return THREAD_PRIORITY_ERROR_RETURN;
    }
    return thread->priority;
}

DWORD WINAPI GetThreadId(HANDLE Thread) {
    auto thread = LookupAs<ThreadObject>(Thread, ObjectType::Thread);
    if (!thread) {
        SetLastError(ERROR_INVALID_HANDLE);
        return 0;
    }
    // The id is constant, so it is read without the wait lock.
    return thread->id;
}

}  // extern "C"
