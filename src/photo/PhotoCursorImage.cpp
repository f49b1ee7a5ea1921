// Hand cursors drawn from simple shapes: a white hand filled in, outlined in black, the rest clear.
#include "PhotoCursorImage.h"

namespace {

const int kSize = CPhotoCursorImage::CURSOR_SIZE;

void FillRect(std::vector<BYTE>& fill, int x0, int y0, int x1, int y1)
{
    for (int y = y0; y <= y1; ++y)
        for (int x = x0; x <= x1; ++x)
            if (x >= 0 && y >= 0 && x < kSize && y < kSize)
                fill[y * kSize + x] = 1;
}

// The hand's inside: a palm, fingers and a thumb. The open hand spreads four fingers upward with
// one-pixel gaps and its thumb to the side; the grabbing hand folds them into short knuckles.
std::vector<BYTE> HandArea(bool bOpen)
{
    std::vector<BYTE> fill(kSize * kSize, 0);
    if (bOpen) {
        FillRect(fill, 10, 14, 21, 25);  // palm
        FillRect(fill, 11, 26, 20, 27);  // heel of the hand
        FillRect(fill, 10, 7, 11, 14);   // fingers
        FillRect(fill, 13, 4, 14, 14);
        FillRect(fill, 16, 5, 17, 14);
        FillRect(fill, 19, 8, 20, 14);
        FillRect(fill, 7, 17, 9, 21);    // thumb
        FillRect(fill, 5, 15, 7, 18);
    } else {
        FillRect(fill, 10, 12, 21, 25);  // palm and folded fingers
        FillRect(fill, 11, 26, 20, 27);
        FillRect(fill, 11, 10, 12, 11);  // knuckles
        FillRect(fill, 14, 10, 15, 11);
        FillRect(fill, 17, 10, 18, 11);
        FillRect(fill, 20, 11, 21, 11);
        FillRect(fill, 8, 15, 9, 20);    // folded thumb
    }
    return fill;
}


void PutWord(std::vector<BYTE>& out, WORD w)
{
    out.push_back(static_cast<BYTE>(w & 0xFF));
    out.push_back(static_cast<BYTE>(w >> 8));
}

void PutDword(std::vector<BYTE>& out, DWORD d)
{
    PutWord(out, static_cast<WORD>(d & 0xFFFF));
    PutWord(out, static_cast<WORD>(d >> 16));
}

// One 1-bit plane, rows top to bottom (or bottom to top for a DIB), bit set where the test holds.
template <typename Test>
void PutPlane(std::vector<BYTE>& out, const std::vector<BYTE>& pixels, bool bBottomUp, Test test)
{
    for (int row = 0; row < kSize; ++row) {
        const int y = bBottomUp ? kSize - 1 - row : row;
        for (int byteIndex = 0; byteIndex < kSize / 8; ++byteIndex) {
            BYTE b = 0;
            for (int bit = 0; bit < 8; ++bit)
                if (test(pixels[y * kSize + byteIndex * 8 + bit]))
                    b |= static_cast<BYTE>(0x80 >> bit);
            out.push_back(b);
        }
    }
}

bool IsClear(BYTE p) { return p == CPhotoCursorImage::PIXEL_CLEAR; }
bool IsWhite(BYTE p) { return p == CPhotoCursorImage::PIXEL_WHITE; }

}  // namespace

std::vector<BYTE> CPhotoCursorImage::DrawHand(UINT nID)
{
    if (!CPhotoCursorImage::IsHandId(nID))
        return {};
    const std::vector<BYTE> fill = HandArea(nID == IDC_PHOTO_HAND_OPEN);
    std::vector<BYTE> pixels(kSize * kSize, PIXEL_CLEAR);
    for (int y = 0; y < kSize; ++y) {
        for (int x = 0; x < kSize; ++x) {
            if (fill[y * kSize + x]) {
                pixels[y * kSize + x] = PIXEL_WHITE;
                continue;
            }
            // A clear pixel touching the hand (also diagonally) becomes its black outline.
            bool bTouches = false;
            for (int dy = -1; dy <= 1 && !bTouches; ++dy)
                for (int dx = -1; dx <= 1 && !bTouches; ++dx) {
                    const int nx = x + dx, ny = y + dy;
                    bTouches = nx >= 0 && ny >= 0 && nx < kSize && ny < kSize && fill[ny * kSize + nx];
                }
            if (bTouches)
                pixels[y * kSize + x] = PIXEL_BLACK;
        }
    }
    return pixels;
}

std::vector<BYTE> CPhotoCursorImage::CursorResource(UINT nID)
{
    const std::vector<BYTE> pixels = DrawHand(nID);
    if (pixels.empty())
        return {};
    std::vector<BYTE> out;
    PutWord(out, HOTSPOT_X);
    PutWord(out, HOTSPOT_Y);
    // The bitmap header counts both masks in its height.
    PutDword(out, sizeof(BITMAPINFOHEADER));
    PutDword(out, kSize);
    PutDword(out, kSize * 2);
    PutWord(out, 1);   // planes
    PutWord(out, 1);   // bits per pixel
    PutDword(out, 0);  // BI_RGB
    PutDword(out, kSize * kSize / 8 * 2);
    PutDword(out, 0);
    PutDword(out, 0);
    PutDword(out, 2);  // colours used
    PutDword(out, 0);
    PutDword(out, 0x00000000);  // colour 0 black
    PutDword(out, 0x00FFFFFF);  // colour 1 white
    PutPlane(out, pixels, true, IsWhite);  // XOR: white where the hand is white
    PutPlane(out, pixels, true, IsClear);  // AND: the screen shows through where clear
    return out;
}

std::vector<BYTE> CPhotoCursorImage::GroupResource(UINT nID, WORD nCursorName)
{
    if (!CPhotoCursorImage::IsHandId(nID))
        return {};
    const DWORD dwBytes = static_cast<DWORD>(CursorResource(nID).size());
    std::vector<BYTE> out;
    PutWord(out, 0);  // reserved
    PutWord(out, 2);  // cursors
    PutWord(out, 1);  // one image
    PutWord(out, kSize);
    PutWord(out, kSize * 2);
    PutWord(out, 1);  // planes
    PutWord(out, 1);  // bits per pixel
    PutDword(out, dwBytes);
    PutWord(out, nCursorName);
    return out;
}

void CPhotoCursorImage::Planes(UINT nID, std::vector<BYTE>& andPlane, std::vector<BYTE>& xorPlane)
{
    andPlane.clear();
    xorPlane.clear();
    const std::vector<BYTE> pixels = DrawHand(nID);
    if (pixels.empty())
        return;
    PutPlane(andPlane, pixels, false, IsClear);
    PutPlane(xorPlane, pixels, false, IsWhite);
}

