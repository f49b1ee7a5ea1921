// Still pictures through extImage: whatever format its sniffer recognises (JPEG, PNG, BMP, GIF, and
// every format added to it later), loaded whole or reduced, drawn, turned and flipped.
#include "FuzzSupport.h"

#include <windows.h>

#include "DibSection.h"
#include "extImage.h"

namespace {

// A 32 x 32 BGRA DIB section in a memory DC, for DrawPart to draw into.
class Target {
public:
    Target() {
        std::uint32_t* bits = nullptr;
        m_bitmap = zp::test::CreateDib32(kSide, kSide, &bits);
        m_dc = CreateCompatibleDC(nullptr);
        m_old = SelectObject(m_dc, m_bitmap);
        if (!m_bitmap || !m_dc || !m_old) zp::fuzz::Fail("no drawing target");
    }
    ~Target() {
        SelectObject(m_dc, m_old);
        DeleteDC(m_dc);
        DeleteObject(m_bitmap);
    }
    HDC dc() const { return m_dc; }
    static constexpr int kSide = 32;

private:
    HBITMAP m_bitmap = nullptr;
    HDC m_dc = nullptr;
    HGDIOBJ m_old = nullptr;
};

constexpr long long kMaxWorkedPixels = 4LL * 1000 * 1000;

void Draw(extImage& image, HDC dc, int flag) {
    const RECT src = {0, 0, image.GetWidth(), image.GetHeight()};
    const RECT dst = {0, 0, Target::kSide, Target::kSide};
    if (!image.DrawPart(dc, src, dst, flag)) zp::fuzz::Fail("a loaded picture that does not draw");
}

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zp::fuzz::UseHeadlessEnvironment();
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    static Target target;
    const std::u16string path = zp::fuzz::Utf16(zp::fuzz::WriteInput(data, size, ".img"));
    extImage image;
    // Every third input takes the reduced path that large JPEGs use.
    const int loaded = size % 3 == 0 ? image.loadFileReduced(path.c_str(), 16, 16) : image.loadFile(path.c_str(), 0);
    if (!loaded) {
        if (!image.IsEmpty()) zp::fuzz::Fail("a failed load left a picture");
        return 0;
    }
    int width = 0, height = 0;
    image.GetImageInfo(&width, &height);
    if (width <= 0 || height <= 0 || width > extImage::MAX_SIDE || height > extImage::MAX_SIDE)
        zp::fuzz::Fail("a loaded size outside the limits");
    // Drawing and turning are the same code for every format and cost time in proportion to the
    // pixels: a few bytes can describe a legal 40-megapixel picture, which takes seconds under the
    // sanitizers without telling anything new. Large pictures are loaded only.
    if (static_cast<long long>(width) * height > kMaxWorkedPixels) return 0;
    Draw(image, target.dc(), static_cast<int>(size & 1));
    image.GetPixelColor(width - 1, height - 1);
    if (image.Rotate(90, FALSE) != 1 || !image.FlipHorz()) zp::fuzz::Fail("a loaded picture that does not turn");
    Draw(image, target.dc(), 1);
    return 0;
}
