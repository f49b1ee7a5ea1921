/*
 * Turns the drawn hand pictures into cursor handles. Their bytes are registered once as image and
 * group resources of this module; a load then tries the class library's search, this module and
 * direct creation, in that order. A mutex guards the two cached handles that later calls share.
 */
#include "PhotoCursors.h"

#include <afxwin.h>
#include <zp/Resources.h>

#include <array>
#include <mutex>
#include <utility>

namespace {

const WORD kCursorNameGrab = 1;  // names of the RT_CURSOR images inside this module
const WORD kCursorNameOpen = 2;

}  // namespace

HMODULE CPhotoCursors::ResourceModule()
{
    return zp::ModuleFromAddress(reinterpret_cast<const void*>(&CPhotoCursors::RegisterResources));
}

void CPhotoCursors::RegisterResources()
{
    static std::once_flag s_once;
    std::call_once(s_once, [] {
        const HMODULE hModule = ResourceModule();
        const std::array<std::pair<UINT, WORD>, 2> kCursors = {
            {{IDC_PHOTO_HAND_GRAB, kCursorNameGrab}, {IDC_PHOTO_HAND_OPEN, kCursorNameOpen}}};
        // One number serves both calls: the group entry refers to its image by nName, so
        // registering the image under another name would leave the group pointing at nothing.
        for (const auto& [nID, nName] : kCursors) {
            const std::vector<BYTE> image = CPhotoCursorImage::CursorResource(nID);
            const std::vector<BYTE> group = CPhotoCursorImage::GroupResource(nID, nName);
            zp::RegisterResource(hModule, RT_CURSOR, MAKEINTRESOURCEW(nName), image.data(), image.size());
            zp::RegisterResource(hModule, RT_GROUP_CURSOR, MAKEINTRESOURCEW(nID), group.data(), group.size());
        }
    });
}

HCURSOR CPhotoCursors::Load(UINT nID)
{
    if (!CPhotoCursorImage::IsHandId(nID))
        return nullptr;
    static std::mutex s_mutex;
    static HCURSOR s_cursors[2] = {nullptr, nullptr};
    std::lock_guard<std::mutex> lock(s_mutex);
    // The ids are consecutive, so 10000 uses slot 0 and 10001 slot 1; the id check above keeps the
    // index in range.
    HCURSOR& hCursor = s_cursors[nID - IDC_PHOTO_HAND_GRAB];
    if (hCursor)
        return hCursor;
    // Must precede the search, which could not find the resources otherwise; repeated calls do
    // nothing.
    RegisterResources();
    HINSTANCE hInst = AfxFindResourceHandle(MAKEINTRESOURCEW(nID), RT_GROUP_CURSOR);
    if (hInst)
        hCursor = ::LoadCursorW(hInst, MAKEINTRESOURCEW(nID));
    if (!hCursor)
        hCursor = ::LoadCursorW(ResourceModule(), MAKEINTRESOURCEW(nID));
    if (!hCursor) {
        std::vector<BYTE> andPlane, xorPlane;
        CPhotoCursorImage::Planes(nID, andPlane, xorPlane);
        hCursor = ::CreateCursor(ResourceModule(), CPhotoCursorImage::HOTSPOT_X, CPhotoCursorImage::HOTSPOT_Y,
                                 CPhotoCursorImage::CURSOR_SIZE, CPhotoCursorImage::CURSOR_SIZE, andPlane.data(),
                                 xorPlane.data());
    }
    // A failed load leaves the slot null, so the next call tries again.
    return hCursor;
}
