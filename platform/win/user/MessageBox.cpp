// MessageBoxW: a real box when the display shows one; otherwise the call is recorded (for tests
// and logs), written to stderr as one line, and answered at once with the box's default button.
#include <cstdio>
#include <string>

#include "UserState.h"
#include "winerror.h"

namespace zp::win {

namespace {

std::string ToUtf8(const std::u16string& s) {
    std::string out;
    for (size_t i = 0; i < s.size(); ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < s.size() && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            c = 0x10000 + ((c - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            c = 0xFFFD;  // a lone surrogate
        }
        if (c < 0x80) {
            out += static_cast<char>(c);
        } else if (c < 0x800) {
            out += static_cast<char>(0xC0 | (c >> 6));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else if (c < 0x10000) {
            out += static_cast<char>(0xE0 | (c >> 12));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        } else {
            out += static_cast<char>(0xF0 | (c >> 18));
            out += static_cast<char>(0x80 | ((c >> 12) & 0x3F));
            out += static_cast<char>(0x80 | ((c >> 6) & 0x3F));
            out += static_cast<char>(0x80 | (c & 0x3F));
        }
    }
    return out;
}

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
    std::fprintf(stderr, "MessageBox [%s] %s\n", ToUtf8(caption).c_str(), ToUtf8(text).c_str());
    std::fflush(stderr);
    if (backend) {
        int answer = backend->MessageBox(hWnd, text, caption, uType);
        if (answer > 0) return answer;
    }
    return DefaultButton(uType);
}

}  // extern "C"
