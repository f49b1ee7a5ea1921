// The pictures of the photo window's two hand cursors, drawn by code: 10000 the closed, grabbing
// hand and 10001 the open hand, each 32 x 32 pixels in two colours with the hot spot at (16, 16),
// and the bytes of their cursor resources.
#pragma once

#include <windows.h>

#include <vector>

#define IDC_PHOTO_HAND_GRAB 10000  // while a zoomed picture is being dragged
#define IDC_PHOTO_HAND_OPEN 10001  // over a picture that can be dragged

class CPhotoCursorImage {
public:
    enum { CURSOR_SIZE = 32, HOTSPOT_X = 16, HOTSPOT_Y = 16 };

    // Pixel values of a drawn cursor.
    enum Pixel { PIXEL_CLEAR = 0, PIXEL_BLACK = 1, PIXEL_WHITE = 2 };

    static bool IsHandId(UINT nID) { return nID == IDC_PHOTO_HAND_GRAB || nID == IDC_PHOTO_HAND_OPEN; }

    // The picture of a cursor id (10000 or 10001), CURSOR_SIZE rows top to bottom; empty for
    // another id.
    static std::vector<BYTE> DrawHand(UINT nID);

    // The bytes of the cursor resource (hot spot, bitmap header, two-colour table, XOR and AND
    // masks) and of its group directory, which names the cursor resource nCursorName.
    static std::vector<BYTE> CursorResource(UINT nID);
    static std::vector<BYTE> GroupResource(UINT nID, WORD nCursorName);

    // The AND and XOR planes as CreateCursor takes them: rows top to bottom, 4 bytes each.
    static void Planes(UINT nID, std::vector<BYTE>& andPlane, std::vector<BYTE>& xorPlane);
};
