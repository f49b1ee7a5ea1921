/*
 * Turns the raw bytes of a subtitle file into UTF-16 text, noting which encoding was used, and
 * turns UTF-16 back into UTF-8. DecodeSamiText drives the work: a byte-order mark decides first,
 * then a strict UTF-8 check over the whole input, and last a code page picked from the language
 * tags the caller passes and read through iconv. Bad input doesn't stop a decoder; what can't be
 * read becomes U+FFFD and decoding goes on. No state is kept between calls.
 */
#include "subtitle/SamiTextDecoder.h"

#include <iconv.h>

#include <cerrno>
#include <vector>

#include <winnls.h>
#include <zp/WideText.h>

namespace zp::subtitle {
namespace {

constexpr char16_t kReplacement = 0xFFFD;

// Decodes one UTF-8 sequence at bytes[i]; returns its length, or 0 when it is malformed.
size_t DecodeUtf8Sequence(std::span<const uint8_t> bytes, size_t i, char32_t& cp) {
    // The caller must pass i below bytes.size(), since this byte is read unchecked. On a return of
    // 0, cp may already hold a partial value and must not be used.
    const uint8_t b0 = bytes[i];
    if (b0 < 0x80) {
        cp = b0;
        return 1;
    }
    size_t len;
    char32_t min;
    // The lead byte's high bits give the length, and its low bits start the value. For E2 82 AC:
    // 0x2, then (0x2 << 6) | 0x02 = 0x82, then (0x82 << 6) | 0x2C = 0x20AC. min is the smallest
    // value that needs this length.
    if ((b0 & 0xE0) == 0xC0) {
        len = 2; cp = b0 & 0x1F; min = 0x80;
    } else if ((b0 & 0xF0) == 0xE0) {
        len = 3; cp = b0 & 0x0F; min = 0x800;
    } else if ((b0 & 0xF8) == 0xF0) {
        len = 4; cp = b0 & 0x07; min = 0x10000;
    } else {
        // A continuation byte (80 to BF) or F8 and above can't begin a sequence.
        return 0;
    }
    // Must come before the loop, which reads up to bytes[i + len - 1]; a sequence cut off by the
    // end of input counts as malformed.
    if (i + len > bytes.size()) return 0;
    for (size_t k = 1; k < len; ++k) {
        const uint8_t b = bytes[i + k];
        if ((b & 0xC0) != 0x80) return 0;
        cp = (cp << 6) | (b & 0x3F);
    }
    // Refuses overlong forms (C0 80 would give 0, below its min of 0x80), values past the Unicode
    // range and encoded surrogates.
    if (cp < min || cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF)) return 0;
    return len;
}

std::u16string DecodeUtf8(std::span<const uint8_t> bytes) {
    std::u16string out;
    out.reserve(bytes.size());
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8Sequence(bytes, i, cp);
        if (len == 0) {
            out.push_back(kReplacement);
            // Only one byte is skipped, so a good character right after a broken sequence
            // survives: E2 82 41 gives U+FFFD, U+FFFD, 'A'.
            ++i;
        } else {
            zp::AppendUtf16(out, cp);
            i += len;
        }
    }
    return out;
}

std::u16string DecodeUtf16(std::span<const uint8_t> bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 2);
    // Testing i + 1 keeps both reads inside the input when the length is odd; the leftover byte is
    // marked after the loop.
    for (size_t i = 0; i + 1 < bytes.size(); i += 2) {
        const char16_t unit = bigEndian ? static_cast<char16_t>((bytes[i] << 8) | bytes[i + 1])
                                        : static_cast<char16_t>(bytes[i] | (bytes[i + 1] << 8));
        out.push_back(unit);
    }
    if (bytes.size() % 2 != 0) out.push_back(kReplacement);
    // Lone surrogates are replaced so the text is well-formed for the renderer.
    for (size_t i = 0; i < out.size(); ++i) {
        const char16_t u = out[i];
        if (u >= 0xD800 && u <= 0xDBFF) {
            if (i + 1 < out.size() && out[i + 1] >= 0xDC00 && out[i + 1] <= 0xDFFF) {
                // Steps over the low half of a valid pair; otherwise the next turn would see it as
                // a lone surrogate and replace it.
                ++i;
            } else {
                out[i] = kReplacement;
            }
        } else if (u >= 0xDC00 && u <= 0xDFFF) {
            out[i] = kReplacement;
        }
    }
    return out;
}

std::u16string DecodeUtf32(std::span<const uint8_t> bytes, bool bigEndian) {
    std::u16string out;
    out.reserve(bytes.size() / 4);
    for (size_t i = 0; i + 3 < bytes.size(); i += 4) {
        // Each byte is widened to char32_t before shifting, because a byte of 0x80 or more shifted
        // left by 24 as a signed int would not fit.
        const char32_t cp = bigEndian ? (char32_t(bytes[i]) << 24) | (char32_t(bytes[i + 1]) << 16) |
                                            (char32_t(bytes[i + 2]) << 8) | bytes[i + 3]
                                      : (char32_t(bytes[i + 3]) << 24) | (char32_t(bytes[i + 2]) << 16) |
                                            (char32_t(bytes[i + 1]) << 8) | bytes[i];
        // Surrogate values and anything above 0x10FFFF are not characters, so they are replaced
        // before AppendUtf16 splits the value into units.
        zp::AppendUtf16(out, cp > 0x10FFFF || (cp >= 0xD800 && cp <= 0xDFFF) ? kReplacement : cp);
    }
    if (bytes.size() % 4 != 0) out.push_back(kReplacement);
    return out;
}

// iconv's name for a Windows code page. Text of 936 is read as GB 18030, its superset, so that
// files written in either show right.
std::string IconvName(unsigned codePage) {
    return codePage == 936 ? std::string("GB18030") : "CP" + std::to_string(codePage);
}

// A code page's text through iconv, to UTF-16LE; a byte iconv rejects becomes U+FFFD. Without
// the converter, ASCII stays and the rest is marked undecodable.
std::u16string DecodeCodePage(std::span<const uint8_t> bytes, unsigned codePage) {
    // Naming the byte order fixes how the output bytes are joined below and keeps iconv from
    // writing a byte-order mark into the text.
    iconv_t cd = iconv_open("UTF-16LE", IconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) {
        std::u16string out;
        for (uint8_t b : bytes) out.push_back(b < 0x80 ? char16_t(b) : kReplacement);
        return out;
    }
    std::u16string out;
    out.reserve(bytes.size());
    std::vector<char> buffer(4096);
    char* in = const_cast<char*>(reinterpret_cast<const char*>(bytes.data()));
    size_t inLeft = bytes.size();
    while (inLeft > 0) {
        char* outPtr = buffer.data();
        size_t outLeft = buffer.size();
        // iconv moves in and inLeft past what it converted, even when it then reports an error.
        // The output produced so far is therefore copied before rc is examined.
        const size_t rc = iconv(cd, &in, &inLeft, &outPtr, &outLeft);
        const size_t produced = buffer.size() - outLeft;
        for (size_t k = 0; k + 1 < produced; k += 2) {
            out.push_back(static_cast<char16_t>(static_cast<uint8_t>(buffer[k]) |
                                                (static_cast<uint8_t>(buffer[k + 1]) << 8)));
        }
        if (rc == static_cast<size_t>(-1)) {
            // The output buffer is merely full: its 4096 bytes hold 2048 units. They are already
            // copied, so the next turn carries on from in with an empty buffer.
            if (errno == E2BIG) continue;
            // EILSEQ or EINVAL (truncated sequence): skip one byte and go on.
            out.push_back(kReplacement);
            ++in;
            --inLeft;
            // Returns the converter to its initial state, so the rejected bytes don't affect how
            // the following ones are read.
            iconv(cd, nullptr, nullptr, nullptr, nullptr);
        }
    }
    iconv_close(cd);
    return out;
}

bool IsConvertible(unsigned codePage) {
    iconv_t cd = iconv_open("UTF-16LE", IconvName(codePage).c_str());
    if (cd == reinterpret_cast<iconv_t>(-1)) return false;
    iconv_close(cd);
    return true;
}

bool IsEastAsian(unsigned codePage) { return codePage == 932 || codePage == 936 || codePage == 949 || codePage == 950; }

// The code page to read a file that is neither marked nor UTF-8 in.
unsigned ChooseCodePage(std::span<const std::u16string> languages) {
    unsigned single = 0;
    for (const std::u16string& tag : languages) {
        const unsigned cp = CodePageOfLanguage(tag);
        if (IsEastAsian(cp)) return cp;
        if (cp != 0 && single == 0) single = cp;
    }
    if (single != 0) return single;
    const unsigned ansi = GetACP();
    // UTF-8 is ruled out as the system code page because this is reached only after the bytes
    // failed the UTF-8 check. The conversion test keeps a page iconv doesn't know from being
    // chosen over the 949 fallback.
    if (ansi != CP_UTF8 && ansi != 0 && IsConvertible(ansi)) return ansi;
    return 949;
}

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

}  // namespace

// Case and the separator don't matter: zh_TW folds to zh-tw, splits into zh and -tw, and gives
// 950, whereas zh alone gives 936. The result is 0 for an empty or unlisted language, which
// ChooseCodePage takes as no hint.
unsigned CodePageOfLanguage(std::u16string_view tag) {
    std::u16string folded;
    for (char16_t c : tag) folded.push_back(c == u'_' ? u'-' : FoldAscii(c));
    const size_t cut = folded.find(u'-');
    const std::u16string primary = folded.substr(0, cut);
    const std::u16string rest = cut == std::u16string::npos ? std::u16string() : folded.substr(cut);
    if (primary == u"ja") return 932;
    if (primary == u"ko") return 949;
    if (primary == u"zh") {
        // Traditional Chinese (Taiwan, Hong Kong, Macao, or the script named) is Big5; the rest GB.
        for (const char16_t* traditional : {u"-tw", u"-hk", u"-mo", u"-hant"}) {
            if (rest.find(traditional) != std::u16string::npos) return 950;
        }
        return 936;
    }
    static const struct {
        const char16_t* language;
        unsigned codePage;
    } kSingleByte[] = {
        {u"th", 874},   {u"cs", 1250},  {u"pl", 1250},  {u"hu", 1250},  {u"sk", 1250},  {u"sl", 1250},  {u"hr", 1250},
        {u"ro", 1250},  {u"sq", 1250},  {u"bs", 1250},  {u"ru", 1251},  {u"uk", 1251},  {u"be", 1251},  {u"bg", 1251},
        {u"sr", 1251},  {u"mk", 1251},  {u"kk", 1251},  {u"mn", 1251},  {u"en", 1252},  {u"fr", 1252},  {u"de", 1252},
        {u"es", 1252},  {u"it", 1252},  {u"pt", 1252},  {u"nl", 1252},  {u"sv", 1252},  {u"da", 1252},  {u"no", 1252},
        {u"nb", 1252},  {u"nn", 1252},  {u"fi", 1252},  {u"is", 1252},  {u"ca", 1252},  {u"eu", 1252},  {u"gl", 1252},
        {u"id", 1252},  {u"ms", 1252},  {u"af", 1252},  {u"el", 1253},  {u"tr", 1254},  {u"az", 1254},  {u"he", 1255},
        {u"iw", 1255},  {u"yi", 1255},  {u"ar", 1256},  {u"fa", 1256},  {u"ur", 1256},  {u"et", 1257},  {u"lv", 1257},
        {u"lt", 1257},  {u"vi", 1258},
    };
    // Only the part before the first hyphen is compared, and it must match whole: pt-BR finds pt,
    // but eng finds nothing.
    for (const auto& entry : kSingleByte) {
        if (primary == entry.language) return entry.codePage;
    }
    return 0;
}

bool HasSamiByteOrderMark(std::span<const uint8_t> bytes) {
    // UTF-32LE needs no test of its own, since its mark starts with FF FE and the UTF-16LE test
    // already accepts it.
    return (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) ||
           (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) ||
           (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) ||
           (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF);
}

// Uses the same sequence check as DecodeUtf8, so text accepted here decodes without replacements.
// Empty and pure ASCII input are valid.
bool IsValidUtf8(std::span<const uint8_t> bytes) {
    size_t i = 0;
    while (i < bytes.size()) {
        char32_t cp = 0;
        const size_t len = DecodeUtf8Sequence(bytes, i, cp);
        if (len == 0) return false;
        i += len;
    }
    return true;
}

// The mark is cut off before decoding and doesn't appear in the text. The languages matter only in
// the last branch, which is also the only one that sets m_nCodePage. An empty input ends as Utf8
// with empty text.
SamiDecodedText DecodeSamiText(std::span<const uint8_t> bytes, std::span<const std::u16string> languages) {
    SamiDecodedText result;
    if (bytes.size() >= 3 && bytes[0] == 0xEF && bytes[1] == 0xBB && bytes[2] == 0xBF) {
        result.m_encoding = SamiEncoding::Utf8Bom;
        result.m_strText = DecodeUtf8(bytes.subspan(3));
    } else if (bytes.size() >= 4 && bytes[0] == 0xFF && bytes[1] == 0xFE && bytes[2] == 0 && bytes[3] == 0) {
        // Before UTF-16LE, whose mark it begins with.
        result.m_encoding = SamiEncoding::Utf32LE;
        result.m_strText = DecodeUtf32(bytes.subspan(4), false);
    } else if (bytes.size() >= 4 && bytes[0] == 0 && bytes[1] == 0 && bytes[2] == 0xFE && bytes[3] == 0xFF) {
        result.m_encoding = SamiEncoding::Utf32BE;
        result.m_strText = DecodeUtf32(bytes.subspan(4), true);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFF && bytes[1] == 0xFE) {
        result.m_encoding = SamiEncoding::Utf16LE;
        result.m_strText = DecodeUtf16(bytes.subspan(2), false);
    } else if (bytes.size() >= 2 && bytes[0] == 0xFE && bytes[1] == 0xFF) {
        result.m_encoding = SamiEncoding::Utf16BE;
        result.m_strText = DecodeUtf16(bytes.subspan(2), true);
    } else if (IsValidUtf8(bytes)) {
        result.m_encoding = SamiEncoding::Utf8;
        result.m_strText = DecodeUtf8(bytes);
    } else {
        result.m_encoding = SamiEncoding::CodePage;
        result.m_nCodePage = ChooseCodePage(languages);
        result.m_strText = DecodeCodePage(bytes, result.m_nCodePage);
    }
    return result;
}

std::string Utf16ToUtf8(std::u16string_view text) {
    std::string out;
    out.reserve(text.size());
    for (size_t i = 0; i < text.size(); ++i) {
        char32_t cp = text[i];
        if (cp >= 0xD800 && cp <= 0xDBFF && i + 1 < text.size() && text[i + 1] >= 0xDC00 &&
            text[i + 1] <= 0xDFFF) {
            // Each half carries ten bits: D83D DE00 gives 0x10000 + (0x3D << 10) + 0x200 =
            // 0x1F600, written below as F0 9F 98 80.
            cp = 0x10000 + ((cp - 0xD800) << 10) + (text[i + 1] - 0xDC00);
            ++i;
        } else if (cp >= 0xD800 && cp <= 0xDFFF) {
            // A surrogate without its partner has no valid UTF-8 form, so it goes out as U+FFFD,
            // the bytes EF BF BD.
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
            out.push_back(static_cast<char>(0xF0 | (cp >> 18)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 12) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | ((cp >> 6) & 0x3F)));
            out.push_back(static_cast<char>(0x80 | (cp & 0x3F)));
        }
    }
    return out;
}

}  // namespace zp::subtitle
