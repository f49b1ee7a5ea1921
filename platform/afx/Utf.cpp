// UTF-8 <-> UTF-16 conversion for CString and for paths handed to the operating system.
#include "afxstr.h"

namespace zp::afx {

// Converts text of a given length between UTF-8 and UTF-16, replacing malformed input with U+FFFD
// instead of failing. Each direction decodes one code point at a time, checks it and encodes it
// again in the other form. Lengths are explicit, so embedded zeros are converted like other
// characters, and a null pointer gives an empty string.
std::u16string Utf8ToUtf16(const char* psz, std::size_t nLength)
{
    std::u16string out;
    if (!psz)
        return out;
    // No input byte yields more than one UTF-16 unit, so this is enough for the whole result.
    out.reserve(nLength);
    const auto* s = reinterpret_cast<const unsigned char*>(psz);
    std::size_t i = 0;
    while (i < nLength) {
        unsigned c = s[i];
        unsigned cp = 0xFFFD;
        int extra = 0;
        unsigned minimum = 0;
        if (c < 0x80) {
            cp = c;
        } else if ((c & 0xE0) == 0xC0) {
            cp = c & 0x1F;
            extra = 1;
            minimum = 0x80;
        } else if ((c & 0xF0) == 0xE0) {
            cp = c & 0x0F;
            extra = 2;
            minimum = 0x800;
        } else if ((c & 0xF8) == 0xF0) {
            cp = c & 0x07;
            extra = 3;
            minimum = 0x10000;
        } else {
            // A continuation byte without a lead, or a byte from 0xF8 up, is replaced alone and
            // decoding resumes at the next byte.
            out.push_back(0xFFFD);
            ++i;
            continue;
        }
        ++i;
        bool ok = true;
        for (int k = 0; k < extra; ++k) {
            // The byte that breaks a sequence is not consumed, so C3 41 gives U+FFFD followed by
            // 'A'.
            if (i >= nLength || (s[i] & 0xC0) != 0x80) {
                ok = false;
                break;
            }
            cp = (cp << 6) | (s[i] & 0x3F);
            ++i;
        }
        // Rejects overlong forms, values past U+10FFFF and encoded surrogates. C0 80 decodes to 0,
        // below its minimum of 0x80, and so becomes U+FFFD.
        if (!ok || (extra && cp < minimum) || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF))
            cp = 0xFFFD;
        if (cp >= 0x10000) {
            // U+1F600 leaves 0xF600, whose upper ten bits give D83D and lower ten DE00.
            cp -= 0x10000;
            out.push_back(static_cast<char16_t>(0xD800 + (cp >> 10)));
            out.push_back(static_cast<char16_t>(0xDC00 + (cp & 0x3FF)));
        } else {
            out.push_back(static_cast<char16_t>(cp));
        }
    }
    return out;
}

std::string Utf16ToUtf8(const char16_t* psz, std::size_t nLength)
{
    std::string out;
    if (!psz)
        return out;
    out.reserve(nLength);
    for (std::size_t i = 0; i < nLength; ++i) {
        unsigned cp = psz[i];
        // A pair is joined only if its second half lies within nLength; D83D DE00 gives back
        // U+1F600.
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < nLength && psz[i + 1] >= 0xDC00 && psz[i + 1] <= 0xDFFF) {
            cp = 0x10000 + ((cp - 0xD800) << 10) + (psz[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            cp = 0xFFFD;  // a lone surrogate
        }
        if (cp < 0x80) {
            out.push_back(static_cast<char>(cp));
        } else if (cp < 0x800) {
            // Six bits go into each trailing byte: é, U+00E9, becomes C3 A9.
            out.push_back(static_cast<char>(0xC0 | (cp >> 6)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else if (cp < 0x10000) {
            out.push_back(static_cast<char>(0xE0 | (cp >> 12)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        } else {
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace zp::afx
