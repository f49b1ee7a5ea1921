// Reads SAMI subtitle files: classes from the <STYLE> block and timed, styled cues from <SYNC> elements.
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "subtitle/SamiDocument.h"

namespace zp::subtitle {

class CSamiParser {
public:
    // Files larger than this are refused rather than read into memory.
    static constexpr size_t kMaxFileBytes = 32u * 1024u * 1024u;
    // One cue keeps at most this many UTF-16 units of text (line breaks included), cut before a
    // character, never inside a surrogate pair: more never fits a picture, and laying it out
    // costs time and memory in proportion to its length.
    static constexpr size_t kMaxCueChars = 4096;

    // Parses the raw bytes of a file (any encoding SAMI files use). Malformed input yields the cues
    // that could be read; parsing always ends and never fails.
    static CSamiDocument Parse(std::span<const uint8_t> bytes);

    // The language tags the <STYLE> block's classes declare, in declared order, read from the raw
    // bytes of a file without a byte-order mark (so before its encoding is known).
    static std::vector<std::u16string> DeclaredLanguages(std::span<const uint8_t> bytes);

    // Parses text already decoded to UTF-16.
    static CSamiDocument ParseText(std::u16string_view text);

    // Reads and parses a file (the operating system's bytes for its path); nullopt when it is
    // missing, unreadable, not a regular file (or a link to one) or larger than kMaxFileBytes.
    static std::optional<CSamiDocument> LoadFile(const std::string& nativePath);
};

}  // namespace zp::subtitle
