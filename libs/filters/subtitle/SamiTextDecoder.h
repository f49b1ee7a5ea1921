// Turns the bytes of a subtitle file into UTF-16 text, choosing the encoding the way SAMI files are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zp::subtitle {

enum class SamiEncoding { Utf8Bom, Utf16LE, Utf16BE, Utf32LE, Utf32BE, Utf8, CodePage };

struct SamiDecodedText {
    std::u16string m_strText;
    SamiEncoding m_encoding = SamiEncoding::Utf8;
    unsigned m_nCodePage = 0;  // the Windows code page read, for SamiEncoding::CodePage
};

// The encoding, in this order: the byte-order mark (UTF-8, UTF-32LE, UTF-32BE, UTF-16LE,
// UTF-16BE); without one, UTF-8 when the bytes are valid UTF-8; else the code page of the languages
// the file's classes declare (`languages`, in declared order: the first with an East Asian code
// page, else the first with another one, see CodePageOfLanguage); else the ANSI code page when it
// is set to one other than UTF-8; else CP949. Undecodable bytes become U+FFFD; decoding never fails.
SamiDecodedText DecodeSamiText(std::span<const uint8_t> bytes, std::span<const std::u16string> languages = {});

// True when the bytes begin with a byte-order mark the decoder knows.
bool HasSamiByteOrderMark(std::span<const uint8_t> bytes);

// The Windows code page of a language tag ("ja-JP" 932, "zh-TW" 950, "zh-CN" 936, "ko-KR" 949,
// "ru" 1251, "fr" 1252, ...); 0 for a tag without one.
unsigned CodePageOfLanguage(std::u16string_view tag);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::span<const uint8_t> bytes);

// UTF-16 to UTF-8 with lone surrogates replaced by U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace zp::subtitle
