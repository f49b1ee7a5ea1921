// Whether a PNG or WebP file holds an animation, from its chunk headers alone.
#include <cstdint>
#include <cstring>

#include <unistd.h>

#include "extImage.h"
#include "zp/RegularFile.h"

namespace {

// Loops because pread may return fewer bytes than asked; end of file or an error gives false, with
// out perhaps partly filled. The offset is passed explicitly, so the walks below can jump between
// headers without reading chunk data.
bool ReadAt(int fd, std::uint64_t offset, std::uint8_t* out, std::size_t size) {
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pread(fd, out + done, size - done, static_cast<off_t>(offset + done));
        if (n <= 0) return false;
        done += static_cast<std::size_t>(n);
    }
    return true;
}

std::uint32_t Be32(const std::uint8_t* p) { return (p[0] << 24u) | (p[1] << 16u) | (p[2] << 8u) | p[3]; }
std::uint32_t Le32(const std::uint8_t* p) { return p[0] | (p[1] << 8u) | (p[2] << 16u) | (std::uint32_t(p[3]) << 24u); }

constexpr int kMaxChunks = 1 << 16;  // a walk through a damaged file ends

// An animation control chunk before the first image data, announcing two frames or more.
bool PngAnimated(int fd) {
    std::uint64_t offset = 8;
    std::uint8_t head[8];
    for (int i = 0; i < kMaxChunks && ReadAt(fd, offset, head, 8); ++i) {
        if (std::memcmp(head + 4, "IDAT", 4) == 0 || std::memcmp(head + 4, "IEND", 4) == 0) return false;
        if (std::memcmp(head + 4, "acTL", 4) == 0) {
            std::uint8_t frames[4];
            // The frame count is the first big-endian number in the chunk's data, so an animation
            // of one frame counts as still.
            return Be32(head) >= 8 && ReadAt(fd, offset + 8, frames, 4) && Be32(frames) >= 2;
        }
        // Length, type and checksum take 12 bytes around the data: an IHDR of 13 bytes at offset 8
        // puts the next chunk at 33.
        offset += 12ull + Be32(head);
    }
    return false;
}

// The animation flag and two animation frames or more.
bool WebPAnimated(int fd) {
    std::uint8_t head[8];
    // Chunks start after "RIFF", the file size and "WEBP".
    std::uint64_t offset = 12;
    int frames = 0;
    bool flagged = false;
    for (int i = 0; i < kMaxChunks && ReadAt(fd, offset, head, 8); ++i) {
        const std::uint32_t size = Le32(head + 4);
        if (std::memcmp(head, "VP8X", 4) == 0) {
            std::uint8_t flags;
            flagged = ReadAt(fd, offset + 8, &flags, 1) && (flags & 0x02);
            if (!flagged) return false;
        } else if (std::memcmp(head, "ANMF", 4) == 0 && flagged && ++frames >= 2) {
            return true;
        }
        // RIFF pads odd chunks to an even length, a byte the size leaves out: size 5 advances by 8
        // + 5 + 1 = 14.
        offset += 8ull + size + (size & 1);
    }
    return false;
}

}  // namespace

BOOL extImage::IsAnimatedFile(LPCWSTR pszPath) {
    const int fd = zp::OpenRegularFileForRead(pszPath);
    if (fd < 0) return FALSE;
    // Twelve bytes cover the longer of the two signatures; a shorter file gives FALSE.
    std::uint8_t sig[12];
    bool animated = false;
    if (ReadAt(fd, 0, sig, sizeof sig)) {
        static const std::uint8_t png[8] = {0x89, 'P', 'N', 'G', '\r', '\n', 0x1A, '\n'};
        if (std::memcmp(sig, png, 8) == 0)
            animated = PngAnimated(fd);
        else if (std::memcmp(sig, "RIFF", 4) == 0 && std::memcmp(sig + 8, "WEBP", 4) == 0)
            animated = WebPAnimated(fd);
    }
    ::close(fd);
    return animated ? TRUE : FALSE;
}
