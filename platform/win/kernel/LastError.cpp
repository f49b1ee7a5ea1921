// The per-thread last error value and debugger output (to stderr when ZP_TRACE is set).
#include <cstdio>
#include <cstdlib>
#include "winbase.h"
#include "zp/crt.h"

namespace {
thread_local DWORD t_lastError = 0;

// The environment is read once, on the first call, so a later change of ZP_TRACE has no effect.
// Unset, empty and exactly "0" mean off; any other value, even "00", means on.
bool TraceEnabled() {
    static const bool enabled = [] {
        const char* value = std::getenv("ZP_TRACE");
        return value && *value && std::string_view(value) != "0";
    }();
    return enabled;
}
}  // namespace

extern "C" {

DWORD WINAPI GetLastError(void) { return t_lastError; }
void WINAPI SetLastError(DWORD dwErrCode) { t_lastError = dwErrCode; }

void WINAPI OutputDebugStringW(LPCWSTR lpOutputString) {
    if (!lpOutputString || !TraceEnabled()) return;
    std::string text = zp::Utf16ToUtf8(lpOutputString);
    std::fwrite(text.data(), 1, text.size(), stderr);
    std::fflush(stderr);
}

void WINAPI OutputDebugStringA(LPCSTR lpOutputString) {
    if (!lpOutputString || !TraceEnabled()) return;
    // The bytes go out as given, without the UTF-8 conversion the wide variant makes.
    std::fputs(lpOutputString, stderr);
    std::fflush(stderr);
}

}  // extern "C"
