// Turns the bytes of a subtitle file into UTF-16 text, choosing the encoding the way SAMI files are written.
#pragma once

#include <cstdint>
#include <span>
#include <string>

namespace zp::subtitle {

enum class SamiEncoding { Utf8Bom, Utf16LE, Utf16BE, Utf8, Cp949 };

struct SamiDecodedText {
    std::u16string m_strText;
    SamiEncoding m_encoding = SamiEncoding::Utf8;
};

// The encoding comes from the byte-order mark; without one, valid UTF-8 is UTF-8 and anything
// else is read as CP949. Undecodable bytes become U+FFFD; decoding never fails.
SamiDecodedText DecodeSamiText(std::span<const uint8_t> bytes);

// True when the bytes are well-formed UTF-8 (no overlongs, surrogates or values above U+10FFFF).
bool IsValidUtf8(std::span<const uint8_t> bytes);

// UTF-16 to UTF-8 with lone surrogates replaced by U+FFFD.
std::string Utf16ToUtf8(std::u16string_view text);

}  // namespace zp::subtitle
