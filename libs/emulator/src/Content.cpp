#include "Content.h"

#include "MidiFileReader.h"
#include "MmfReader.h"
#include "WaveReader.h"

#include <cmath>
#include <cstring>

namespace zp::emu {
namespace {

// Hvs content is a script of plain text: printable characters, tabs and line ends, no NULs.
bool IsPlainText(const std::uint8_t* data, std::size_t size) {
    if (size == 0) return false;
    for (std::size_t i = 0; i < size; ++i) {
        std::uint8_t c = data[i];
        if (c < 0x20 && c != '\t' && c != '\n' && c != '\r') return false;
        if (c == 0x7F) return false;
    }
    return true;
}

}  // namespace

std::int32_t Content::LengthMs() const {
    return static_cast<std::int32_t>(std::llround(lengthUs / 1000.0));
}

std::shared_ptr<const Content> ParseContent(const std::uint8_t* image, std::size_t size, ContentFamily family) {
    if (!image || size < 4)
        return nullptr;
    auto content = std::make_shared<Content>();
    bool ok = false;
    if (std::memcmp(image, "MThd", 4) == 0)
        ok = ReadMidiFile(image, size, *content);
    else if (std::memcmp(image, "MMMD", 4) == 0)
        ok = ReadMmf(image, size, *content);
    else if (std::memcmp(image, "RIFF", 4) == 0)
        ok = ReadWave(image, size, *content);
    else if (family == ContentFamily::Hvs && IsPlainText(image, size)) {
        content->isText = true;
        ok = true;
    }
    if (!ok)
        return nullptr;
    // Content with nothing to play, or that would be over before its first millisecond, never
    // reaches an end a listener could see: it is refused like any other unreadable image.
    if (!content->isText && ((!content->HasScore() && !content->HasPcm()) || content->LengthMs() <= 0))
        return nullptr;
    return content;
}

}  // namespace zp::emu
