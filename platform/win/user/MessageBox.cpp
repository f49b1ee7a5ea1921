// MessageBoxW: a real box when the display shows one; otherwise the call is recorded (for tests
// and logs), written to stderr as one line, and answered at once with the box's default button.
#include <cstdio>
#include <string>

#include "UserState.h"
#include "winerror.h"
#include "zp/crt.h"

namespace zp::win {

namespace {

// The buttons of a box type, in order, and the one a box without a user answers with.
int DefaultButton(UINT type) {
    static const int buttons[][3] = {
        {IDOK, 0, 0},                       // MB_OK
        {IDOK, IDCANCEL, 0},                // MB_OKCANCEL
        {IDABORT, IDRETRY, IDIGNORE},       // MB_ABORTRETRYIGNORE
        {IDYES, IDNO, IDCANCEL},            // MB_YESNOCANCEL
        {IDYES, IDNO, 0},                   // MB_YESNO
        {IDRETRY, IDCANCEL, 0},             // MB_RETRYCANCEL
        {IDCANCEL, IDTRYAGAIN, IDCONTINUE}  // MB_CANCELTRYCONTINUE
    };
    UINT kind = type & MB_TYPEMASK;
    if (kind > 6) kind = 0;
    int index = static_cast<int>((type & MB_DEFMASK) >> 8);
    if (index > 2 || buttons[kind][index] == 0) index = 0;
    return buttons[kind][index];
}

}  // namespace

MessageBoxRecord LastMessageBox() {
    std::lock_guard lock(S().mutex);
    return S().lastBox;
}

}  // namespace zp::win

using namespace zp::win;

extern "C" {

int WINAPI MessageBoxW(HWND hWnd, LPCWSTR lpText, LPCWSTR lpCaption, UINT uType) {
    if ((uType & MB_TYPEMASK) > 6) {
        SetError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    std::u16string text = lpText ? std::u16string(lpText) : std::u16string();
    std::u16string caption = lpCaption ? std::u16string(lpCaption) : std::u16string(u"Error");
    DisplayBackend* backend = nullptr;
    {
        std::lock_guard lock(S().mutex);
        auto& r = S().lastBox;
        r.owner = FindWindowLocked(hWnd) ? hWnd : nullptr;
        r.text = text;
        r.caption = caption;
        r.type = uType;
        r.count++;
        backend = S().backend;
    }
    std::fprintf(stderr, "MessageBox [%s] %s\n", zp::Utf16ToUtf8(caption).c_str(), zp::Utf16ToUtf8(text).c_str());
    std::fflush(stderr);
    if (backend) {
        int answer = backend->MessageBox(hWnd, text, caption, uType);
        if (answer > 0) return answer;
    }
    return DefaultButton(uType);
}

}  // extern "C"
