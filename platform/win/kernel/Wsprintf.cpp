// wsprintfW and wvsprintfW: the system's small format language (no floating point), writing at
// most 1024 characters including the terminator.
#include <algorithm>
#include <cstdarg>
#include <string>
#include "winbase.h"
#include "zp/crt.h"

namespace {

// Builds the whole result in a growing string and only then copies it, cut to size, into the
// caller's buffer. The parser walks the format once, gathers each specifier's flags, width,
// precision and size into a Spec, takes the matching argument and hands it to the text or number
// appender. Arguments are taken strictly in format order, so one of the wrong type also upsets
// those after it.
constexpr size_t kMaxOutput = 1024;

struct Spec {
    bool left = false;
    bool zero = false;
    bool alternate = false;
    int width = 0;
    // -1 means no precision was given. An explicit 0 is different: it cuts text to nothing and
    // turns off zero filling.
    int precision = -1;
    enum { Default, Short, Long } size = Default;
};

void Pad(std::u16string& out, size_t length, const Spec& spec, WCHAR fill) {
    if (spec.width > 0 && length < static_cast<size_t>(spec.width)) out.append(spec.width - length, fill);
}

void AppendText(std::u16string& out, const std::u16string& text, const Spec& spec) {
    // Precision is a maximum for text, so "%.2s" with "abc" writes "ab". Padding is then worked
    // out from the cut text.
    std::u16string body = spec.precision >= 0 && text.size() > static_cast<size_t>(spec.precision)
                              ? text.substr(0, spec.precision)
                              : text;
    if (!spec.left) Pad(out, body.size(), spec, u' ');
    out += body;
    if (spec.left) Pad(out, body.size(), spec, u' ');
}

void AppendNumber(std::u16string& out, unsigned long long magnitude, bool negative, unsigned base, bool upper,
                  const Spec& spec) {
    const char* digits = upper ? "0123456789ABCDEF" : "0123456789abcdef";
    std::u16string number;
    // The loop runs at least once, so that 0 still yields one digit.
    do {
        number.insert(number.begin(), static_cast<WCHAR>(digits[magnitude % base]));
        magnitude /= base;
    } while (magnitude);
    // Precision is a minimum for numbers: "%.3d" with 7 writes 007.
    if (spec.precision >= 0 && number.size() < static_cast<size_t>(spec.precision))
        number.insert(0, spec.precision - number.size(), u'0');
    std::u16string prefix;
    if (negative) prefix = u"-";
    if (spec.alternate && base == 16 && number != u"0") prefix += upper ? u"0X" : u"0x";
    size_t length = prefix.size() + number.size();
    if (spec.left) {
        out += prefix + number;
        Pad(out, length, spec, u' ');
    } else if (spec.zero && spec.precision < 0) {
        // Zeros go between the prefix and the digits, so "%04d" with -5 gives -005, not 00-5. A
        // '-' flag or a precision rules this branch out.
        out += prefix;
        Pad(out, length, spec, u'0');
        out += number;
    } else {
        Pad(out, length, spec, u' ');
        out += prefix + number;
    }
}

std::u16string Format(const WCHAR* fmt, va_list args) {
    std::u16string out;
    // The length is tested only between items, so one wide field or long string can overshoot the
    // limit. wvsprintfW makes the final cut.
    for (const WCHAR* p = fmt; *p && out.size() < kMaxOutput; ++p) {
        if (*p != u'%') {
            out.push_back(*p);
            continue;
        }
        ++p;
        if (*p == u'%') {
            out.push_back(u'%');
            continue;
        }
        // Flags may come in any order and repeat. Width and precision stop growing at 4096, so a
        // long run of digits can't overflow int, yet the cap still exceeds the longest output.
        Spec spec;
        for (;; ++p) {
            if (*p == u'-') spec.left = true;
            else if (*p == u'0') spec.zero = true;
            else if (*p == u'#') spec.alternate = true;
            else break;
        }
        while (*p >= u'0' && *p <= u'9') spec.width = std::min(spec.width * 10 + (*p++ - u'0'), 4096);
        if (*p == u'.') {
            ++p;
            spec.precision = 0;
            while (*p >= u'0' && *p <= u'9') spec.precision = std::min(spec.precision * 10 + (*p++ - u'0'), 4096);
        }
        if (*p == u'l') { spec.size = Spec::Long; ++p; }
        else if (*p == u'h') { spec.size = Spec::Short; ++p; }
        switch (*p) {
            // Returning here also keeps the loop's ++p from stepping past the terminator.
            case 0: return out;  // a lone '%' at the end
            case u'd':
            case u'i': {
                int value = va_arg(args, int);
                if (spec.size == Spec::Short) value = static_cast<short>(value);
                // Widened before negation, because the smallest int has no positive counterpart in
                // 32 bits: -2147483648 becomes 2147483648.
                long long v = value;
                AppendNumber(out, static_cast<unsigned long long>(v < 0 ? -v : v), v < 0, 10, false, spec);
                break;
            }
            case u'u':
            case u'x':
            case u'X': {
                unsigned value = va_arg(args, unsigned);
                // Small integers arrive promoted to int, so 'h' keeps only the low 16 bits: 70000
                // prints as 4464.
                if (spec.size == Spec::Short) value = static_cast<unsigned short>(value);
                AppendNumber(out, value, false, *p == u'u' ? 10 : 16, *p == u'X', spec);
                break;
            }
            case u'c':
            case u'C': {
                int value = va_arg(args, int);
                bool narrow = (*p == u'C') != (spec.size == Spec::Short);
                WCHAR c = narrow ? static_cast<WCHAR>(static_cast<unsigned char>(value)) : static_cast<WCHAR>(value);
                // A zero character adds nothing, not even padding, as it would end the caller's
                // string early.
                if (c) AppendText(out, std::u16string(1, c), spec);
                break;
            }
            case u's':
            case u'S': {
                // %s takes wide text unless 'h' is given, and %S takes narrow text unless 'l' is
                // given.
                bool narrow = (*p == u'S') ? spec.size != Spec::Long : spec.size == Spec::Short;
                if (narrow) {
                    const char* s = va_arg(args, const char*);
                    AppendText(out, s ? zp::Utf8ToUtf16(s) : std::u16string(u"(null)"), spec);
                } else {
                    const WCHAR* s = va_arg(args, const WCHAR*);
                    // The string is copied up to its terminator before precision applies, so it
                    // needs one even with "%.3s".
                    AppendText(out, s ? std::u16string(s) : std::u16string(u"(null)"), spec);
                }
                break;
            }
            case u'p': {
                void* value = va_arg(args, void*);
                // Works on a copy with the width fixed at two digits per byte: with 8-byte
                // pointers and no other flags, 0x1F prints as 000000000000001F.
                Spec pointer = spec;
                pointer.zero = true;
                pointer.width = sizeof(void*) * 2;
                AppendNumber(out, reinterpret_cast<std::uintptr_t>(value), false, 16, true, pointer);
                break;
            }
            // No argument is consumed here, so the next known specifier reads the first one not
            // yet taken.
            default:
                out.push_back(*p);  // unknown types are copied, as the system does
                break;
        }
    }
    return out;
}

}  // namespace

extern "C" {

// No buffer size is passed, so the caller must have room for the longest result, 1024 characters.
// The return value leaves out the terminator.
int WINAPI wvsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, va_list arglist) {
    if (!lpOut || !lpFmt) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return -1;
    }
    std::u16string text = Format(lpFmt, arglist);
    if (text.size() > kMaxOutput - 1) text.resize(kMaxOutput - 1);
    text.copy(lpOut, text.size());
    lpOut[text.size()] = 0;
    return static_cast<int>(text.size());
}

int __cdecl wsprintfW(LPWSTR lpOut, LPCWSTR lpFmt, ...) {
    va_list args;
    va_start(args, lpFmt);
    int n = wvsprintfW(lpOut, lpFmt, args);
    va_end(args);
    return n;
}

}  // extern "C"
