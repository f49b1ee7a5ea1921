// MultiByteToWideChar and WideCharToMultiByte: UTF-8 is converted here; other code pages through
// iconv under their "CP<n>" names. Sizes, terminators and errors follow the system's rules.
#include <errno.h>
#include <iconv.h>
#include <cstring>
#include <mutex>
#include <string>
#include "CodePage.h"
#include "winbase.h"
#include "zp/Settings.h"
#include "zp/crt.h"

namespace zp::kernel {
namespace {

// Stands in for input that does not convert when the caller is lenient. As UTF-16 it is one unit;
// EncodeUtf8 writes it as the three bytes EF BF BD.
constexpr char32_t kReplacement = 0xFFFD;

// Expects a page already passed through ResolveCodePage, because the default case turns any number
// into a name: 949 gives "CP949", but an unresolved CP_ACP (0) would give "CP0". UTF-16 is named
// with its byte order so that iconv neither expects nor writes a byte order mark.
std::string IconvName(UINT codePage) {
    switch (codePage) {
        case 20127: return "ASCII";
        case 28591: return "ISO-8859-1";
        case 51949: return "EUC-KR";
        case 1200: return "UTF-16LE";
        default: return "CP" + std::to_string(codePage);
    }
}

// Decodes UTF-8 into UTF-16; returns false on a bad sequence when strict.
bool DecodeUtf8(const unsigned char* s, size_t n, std::u16string& out, bool strict) {
    size_t i = 0;
    while (i < n) {
        unsigned char c = s[i];
        char32_t cp;
        size_t len;
        // The lead byte gives the length and the first payload bits. A continuation byte in this
        // place, or F8 to FF, starts no character and gets length 0.
        if (c < 0x80) { cp = c; len = 1; }
        else if ((c & 0xE0) == 0xC0) { cp = c & 0x1F; len = 2; }
        else if ((c & 0xF0) == 0xE0) { cp = c & 0x0F; len = 3; }
        else if ((c & 0xF8) == 0xF0) { cp = c & 0x07; len = 4; }
        else { len = 0; cp = 0; }
        // The length is checked against the input before the tail is read, so a character cut off
        // at the end counts as a bad sequence and nothing past s + n is touched.
        bool ok = len != 0 && i + len <= n;
        for (size_t k = 1; ok && k < len; ++k) {
            if ((s[i + k] & 0xC0) != 0x80) ok = false;
            else cp = (cp << 6) | (s[i + k] & 0x3F);
        }
        if (ok) {
            // Indexed by length, this rejects overlong forms: C0 80 decodes to 0, which is below
            // the 0x80 that a two-byte sequence must reach. Surrogate code points and values above
            // 10FFFF are refused too.
            static const char32_t minimum[] = {0, 0, 0x80, 0x800, 0x10000};
            ok = cp >= minimum[len] && cp <= 0x10FFFF && !(cp >= 0xD800 && cp <= 0xDFFF);
        }
        if (!ok) {
            if (strict) return false;
            out.push_back(static_cast<char16_t>(kReplacement));
            // One replacement covers the lead byte and those continuation bytes that belong to it.
            // For E2 82 41, E2 is passed, 82 is skipped and 41 then decodes as 'A'. A stray
            // continuation byte has length 0, so it gets a replacement of its own.
            ++i;
            while (i < n && (s[i] & 0xC0) == 0x80 && len > 1) { ++i; --len; }  // skip the broken tail
            continue;
        }
        if (cp >= 0x10000) {
            // Splits the 20 bits left after the subtraction into a pair: U+1F600 leaves F600,
            // which gives D83D and DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
        i += len;
    }
    return true;
}

// Appends to out and joins surrogate pairs as it goes. Strict mode stops at the first lone
// surrogate, leaving what was already encoded in out; otherwise the surrogate becomes U+FFFD. A
// pair must not be split between two calls, since each half would then count as lone.
bool EncodeUtf8(const char16_t* s, size_t n, std::string& out, bool strict) {
    for (size_t i = 0; i < n; ++i) {
        char32_t cp = s[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // The reverse of the split in DecodeUtf8: D83D DE00 gives 10000 + F400 + 200 = 1F600.
            // The extra increment consumes the low half.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (s[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            if (strict) return false;
            cp = kReplacement;
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            // Four bytes carry 3 + 6 + 6 + 6 bits; U+1F600 becomes F0 9F 98 80.
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return true;
}

// Owns one iconv descriptor for the length of a scope. Copying is disabled because two owners
// would close the same descriptor twice.
class Iconv {
public:
    Iconv(const std::string& to, const std::string& from) : m_cd(iconv_open(to.c_str(), from.c_str())) {}
    ~Iconv() {
        if (Valid()) iconv_close(m_cd);
    }
    Iconv(const Iconv&) = delete;
    Iconv& operator=(const Iconv&) = delete;
    // iconv_open reports failure as -1 and not as null, so a null test would not detect it.
    bool Valid() const { return m_cd != reinterpret_cast<iconv_t>(-1); }
    iconv_t Get() const { return m_cd; }

private:
    iconv_t m_cd;
};

// Multi-byte text of a code page into UTF-16 through iconv; undecodable bytes become U+FFFD.
bool DecodeIconv(UINT codePage, const char* s, size_t n, std::u16string& out, bool strict) {
    Iconv cd("UTF-16LE", IconvName(codePage));
    // False here means a page iconv does not know, while false further down means bad bytes in
    // strict mode. MultiByteToWideChar tells the two apart with IsConvertibleCodePage.
    if (!cd.Valid()) return false;
    char* in = const_cast<char*>(s);
    size_t inLeft = n;
    // Room for two UTF-16 units per input byte and a little more. The buffer is refilled from its
    // start on each round, so running out of space only costs another round.
    std::string buffer(n * 4 + 8, '\0');
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // iconv moves in and inLeft past what it converted even when it then fails, so the units
        // produced before an error are kept and the next round resumes at the offending byte.
        size_t r = iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft);
        size_t produced = (buffer.size() - outLeft) / 2;
        for (size_t k = 0; k < produced; ++k)
            out.push_back(static_cast<char16_t>(static_cast<unsigned char>(buffer[2 * k]) |
                                                (static_cast<unsigned char>(buffer[2 * k + 1]) << 8)));
        if (r == static_cast<size_t>(-1)) {
            // A full buffer is no error in the text: its content has just been copied to out, and
            // the loop goes on with the rest of the input.
            if (errno == E2BIG) continue;
            if (strict) return false;
            // Invalid and incomplete sequences both end up here. Only one byte is given up, so a
            // valid character starting at the next byte is still found; a lone lead byte at the
            // end of the text yields a single U+FFFD.
            out.push_back(static_cast<char16_t>(kReplacement));
            ++in;
            --inLeft;
            // Puts the descriptor back into its initial shift state, so that the failed sequence
            // does not affect the bytes after it.
            iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
        }
    }
    return true;
}

// UTF-16 into a code page through iconv; unmappable characters become the default character.
bool EncodeIconv(UINT codePage, const char16_t* s, size_t n, std::string& out, const char* defaultChar,
                 bool& usedDefault) {
    Iconv cd(IconvName(codePage), "UTF-16LE");
    if (!cd.Valid()) return false;
    const char* fallback = defaultChar ? defaultChar : "?";
    for (size_t i = 0; i < n; ++i) {
        // Text is converted one character at a time so that a failure can be tied to that
        // character and replaced by the default. Both halves of a pair go into the same call,
        // because a high surrogate alone is incomplete input to iconv.
        size_t units = (s[i] >= 0xD800 && s[i] <= 0xDBFF && i + 1 < n) ? 2 : 1;
        char in16[4];
        for (size_t k = 0; k < units; ++k) {
            // Written low byte first to match the UTF-16LE descriptor, whatever the byte order of
            // the machine.
            in16[2 * k] = static_cast<char>(s[i + k] & 0xFF);
            in16[2 * k + 1] = static_cast<char>(s[i + k] >> 8);
        }
        char* in = in16;
        size_t inLeft = units * 2;
        char buffer[16];
        char* outPtr = buffer;
        size_t outLeft = sizeof buffer;
        if (iconv(cd.Get(), &in, &inLeft, &outPtr, &outLeft) == static_cast<size_t>(-1)) {
            iconv(cd.Get(), nullptr, nullptr, nullptr, nullptr);
            out += fallback;
            // Only ever set here and not cleared at the start, so the caller must initialise it.
            usedDefault = true;
        } else {
            out.append(buffer, outPtr);
        }
        i += units - 1;
    }
    return true;
}

}  // namespace

// Has to run before any comparison with CP_UTF8: when the settings name UTF-8 as the ANSI page,
// CP_ACP must take the built-in converter too.
UINT ResolveCodePage(UINT codePage) {
    switch (codePage) {
        case CP_ACP:
        case CP_THREAD_ACP: return zp::settings::GetAnsiCodePage();
        case CP_OEMCP: return zp::settings::GetOemCodePage();
        default: return codePage;
    }
}

bool IsConvertibleCodePage(UINT codePage) {
    if (codePage == CP_UTF8) return true;
    // These values are placeholders and not pages. They count as convertible only after
    // ResolveCodePage, so IsValidCodePage(CP_ACP) is FALSE.
    if (codePage == CP_ACP || codePage == CP_OEMCP || codePage == CP_THREAD_ACP) return false;
    // Opening a descriptor is the test itself; it is closed again when the function returns.
    Iconv cd("UTF-16LE", IconvName(codePage));
    return cd.Valid();
}

}  // namespace zp::kernel

namespace zp {

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    // Lenient mode cannot fail, which is why the result is ignored; lone surrogates come out as
    // U+FFFD.
    kernel::EncodeUtf8(text.data(), text.size(), out, false);
    return out;
}

std::u16string Utf8ToUtf16(std::string_view text) {
    std::u16string out;
    out.reserve(text.size());
    kernel::DecodeUtf8(reinterpret_cast<const unsigned char*>(text.data()), text.size(), out, false);
    return out;
}

// File names are bytes: a name that is not valid UTF-8 comes into UTF-16 with each byte that does
// not decode as U+DC80..U+DCFF (a lone low surrogate, which no valid text contains), and goes back
// to the same byte here, so such a file can be opened by the name it was listed or given under.
std::string NativePath(const WCHAR* path) {
    if (!path) return {};
    std::string native;
    std::u16string_view text(path);
    size_t start = 0;
    // Runs one step past the last unit so that the text after the last escape is flushed by the
    // same code.
    for (size_t i = 0; i <= text.size(); ++i) {
        // A unit in this range that follows a high surrogate is the second half of a real pair and
        // must stay in the run to be encoded with it.
        bool escaped = i < text.size() && text[i] >= 0xDC80 && text[i] <= 0xDCFF &&
                       !(i > 0 && text[i - 1] >= 0xD800 && text[i - 1] <= 0xDBFF);
        if (i < text.size() && !escaped) continue;
        kernel::EncodeUtf8(text.data() + start, i - start, native, false);
        // Undoes the offset: U+DCFF becomes the byte FF again.
        if (escaped) native.push_back(static_cast<char>(text[i] - 0xDC00));
        start = i + 1;
    }
    // Working on bytes is correct here, since every byte of a multi-byte UTF-8 character, and
    // every escaped byte, is 80 or above and cannot equal a backslash.
    for (char& c : native)
        if (c == '\\') c = '/';
    return native;
}

std::u16string PathFromNative(std::string_view native) {
    std::u16string out;
    out.reserve(native.size());
    const auto* s = reinterpret_cast<const unsigned char*>(native.data());
    size_t i = 0;
    while (i < native.size()) {
        // The longest prefix of whole characters decodes as UTF-8; a byte that starts no valid
        // character is kept as its escape.
        size_t run = i;
        // Each character is decoded strictly just to test it, and the piece is thrown away. The
        // run ends at the first byte that starts no valid character.
        while (run < native.size()) {
            std::u16string piece;
            size_t len = s[run] < 0x80 ? 1 : (s[run] & 0xE0) == 0xC0 ? 2 : (s[run] & 0xF0) == 0xE0 ? 3
                                           : (s[run] & 0xF8) == 0xF0 ? 4 : 0;
            if (len == 0 || run + len > native.size() ||
                !kernel::DecodeUtf8(s + run, len, piece, true))
                break;
            run += len;
        }
        if (run > i) kernel::DecodeUtf8(s + i, run - i, out, true);
        if (run < native.size()) {
            // ASCII bytes always pass the test above, so this byte is 80 or more and lands in
            // U+DC80..U+DCFF. The bytes 61 FF 62 thus become 'a', U+DCFF, 'b'.
            out.push_back(static_cast<char16_t>(0xDC00 + s[run]));
            ++run;
        }
        i = run;
    }
    return out;
}

}  // namespace zp

using namespace zp::kernel;

extern "C" {

int WINAPI MultiByteToWideChar(UINT CodePage, DWORD dwFlags, LPCSTR lpMultiByteStr, int cbMultiByte,
                               LPWSTR lpWideCharStr, int cchWideChar) {
    if (!lpMultiByteStr || cbMultiByte == 0 || cchWideChar < 0 || (cchWideChar > 0 && !lpWideCharStr) ||
        (lpWideCharStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = ResolveCodePage(CodePage);
    // For UTF-8 any flag but the strict one is an error. For other pages the remaining flags are
    // ignored.
    if (cp == CP_UTF8 && (dwFlags & ~static_cast<DWORD>(MB_ERR_INVALID_CHARS))) {
        SetLastError(ERROR_INVALID_FLAGS);
        return 0;
    }
    // A negative count means terminated input, and the terminator is converted and counted in the
    // result. With an explicit count no terminator is added to the output.
    size_t length = cbMultiByte < 0 ? std::strlen(lpMultiByteStr) + 1 : static_cast<size_t>(cbMultiByte);
    bool strict = (dwFlags & MB_ERR_INVALID_CHARS) != 0;
    std::u16string wide;
    bool ok = cp == CP_UTF8 ? DecodeUtf8(reinterpret_cast<const unsigned char*>(lpMultiByteStr), length, wide, strict)
                            : DecodeIconv(cp, lpMultiByteStr, length, wide, strict);
    if (!ok) {
        SetLastError(IsConvertibleCodePage(cp) ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // A size query: the whole conversion has been done, so errors in the text are reported here as
    // well.
    if (cchWideChar == 0) return static_cast<int>(wide.size());
    if (wide.size() > static_cast<size_t>(cchWideChar)) {
        // The call fails, but what fits is written in whole characters and, for terminated input,
        // terminated: callers that ignore the failure still read a bounded string.
        bool terminated = cbMultiByte < 0;
        // The buffer holds at least one unit at this point, so taking one off for the terminator
        // cannot wrap around.
        size_t n = static_cast<size_t>(cchWideChar) - (terminated ? 1 : 0);
        // Keeps a pair from being cut in half. With room for 3 units and the text 'a', D83D, DE00,
        // 0, n starts at 2, unit 1 is a high surrogate, and only 'a' and the terminator are
        // written.
        if (n > 0 && wide[n - 1] >= 0xD800 && wide[n - 1] <= 0xDBFF) --n;
        std::memcpy(lpWideCharStr, wide.data(), n * sizeof(WCHAR));
        if (terminated) lpWideCharStr[n] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpWideCharStr, wide.data(), wide.size() * sizeof(WCHAR));
    return static_cast<int>(wide.size());
}

int WINAPI WideCharToMultiByte(UINT CodePage, DWORD dwFlags, LPCWSTR lpWideCharStr, int cchWideChar,
                               LPSTR lpMultiByteStr, int cbMultiByte, LPCSTR lpDefaultChar, LPBOOL lpUsedDefaultChar) {
    if (!lpWideCharStr || cchWideChar == 0 || cbMultiByte < 0 || (cbMultiByte > 0 && !lpMultiByteStr) ||
        (lpMultiByteStr && static_cast<const void*>(lpWideCharStr) == static_cast<const void*>(lpMultiByteStr))) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return 0;
    }
    UINT cp = ResolveCodePage(CodePage);
    if (cp == CP_UTF8) {
        // UTF-8 has no default character, as on the system.
        if (lpDefaultChar || lpUsedDefaultChar) {
            SetLastError(ERROR_INVALID_PARAMETER);
            return 0;
        }
        if (dwFlags & ~static_cast<DWORD>(WC_ERR_INVALID_CHARS)) {
            SetLastError(ERROR_INVALID_FLAGS);
            return 0;
        }
    }
    size_t length = cchWideChar < 0 ? wcslen(lpWideCharStr) + 1 : static_cast<size_t>(cchWideChar);
    std::string bytes;
    bool usedDefault = false;
    bool ok = cp == CP_UTF8 ? EncodeUtf8(lpWideCharStr, length, bytes, (dwFlags & WC_ERR_INVALID_CHARS) != 0)
                            : EncodeIconv(cp, lpWideCharStr, length, bytes, lpDefaultChar, usedDefault);
    if (!ok) {
        // EncodeIconv substitutes what it cannot map, so it fails only when the page itself cannot
        // be opened. Strict UTF-8 fails on the text.
        SetLastError(cp == CP_UTF8 ? ERROR_NO_UNICODE_TRANSLATION : ERROR_INVALID_PARAMETER);
        return 0;
    }
    // Set before the size checks, so a size query and a call with too small a buffer report it
    // too.
    if (lpUsedDefaultChar) *lpUsedDefaultChar = usedDefault ? TRUE : FALSE;
    if (cbMultiByte == 0) return static_cast<int>(bytes.size());
    if (bytes.size() > static_cast<size_t>(cbMultiByte)) {
        // The call fails, but the characters that fit whole are written and, for terminated input,
        // terminated: callers that ignore the failure still read a bounded string.
        bool terminated = cchWideChar < 0;
        size_t limit = static_cast<size_t>(cbMultiByte) - (terminated ? 1 : 0);
        // The terminator is left out of the loop because limit has already reserved its byte.
        size_t units = terminated ? length - 1 : length;
        std::string prefix;
        for (size_t i = 0; i < units;) {
            size_t step = (lpWideCharStr[i] >= 0xD800 && lpWideCharStr[i] <= 0xDBFF && i + 1 < units &&
                           lpWideCharStr[i + 1] >= 0xDC00 && lpWideCharStr[i + 1] <= 0xDFFF) ? 2 : 1;
            std::string piece;
            bool unused = false;
            // Byte counts do not show where characters end, so each one is encoded again and
            // measured. The whole text was converted above, so lenient mode changes nothing here.
            if (cp == CP_UTF8) EncodeUtf8(lpWideCharStr + i, step, piece, false);
            else EncodeIconv(cp, lpWideCharStr + i, step, piece, lpDefaultChar, unused);
            // With a 4-byte buffer and terminated UTF-8 text "a€b" the limit is 3: 'a' takes one
            // byte, the three of '€' would make four, so "a" and a terminator are written.
            if (prefix.size() + piece.size() > limit) break;
            prefix += piece;
            i += step;
        }
        std::memcpy(lpMultiByteStr, prefix.data(), prefix.size());
        if (terminated) lpMultiByteStr[prefix.size()] = 0;
        SetLastError(ERROR_INSUFFICIENT_BUFFER);
        return 0;
    }
    std::memcpy(lpMultiByteStr, bytes.data(), bytes.size());
    return static_cast<int>(bytes.size());
}

UINT WINAPI GetACP(void) { return zp::settings::GetAnsiCodePage(); }
UINT WINAPI GetOEMCP(void) { return zp::settings::GetOemCodePage(); }
BOOL WINAPI IsValidCodePage(UINT CodePage) { return IsConvertibleCodePage(CodePage) ? TRUE : FALSE; }

}  // extern "C"
