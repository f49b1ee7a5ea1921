// Animation playback functions over the playback handle table.
#include "KitBitmap.h"
#include "KitHandles.h"
#include "Playback.h"
#include "imagekit.h"

using namespace zp::ik;

extern "C" {

int ikCreatePlayback(HIKPLAY* phPlay, IKBITMAP* pWorking, HIKFRAMES hFrames) {
    // Only a null phPlay returns before the handle is cleared; the failures below it leave *phPlay
    // null.
    if (!phPlay) return IK_ERR_ARGUMENT;
    *phPlay = nullptr;
    if (!IsBitmapStruct(pWorking)) return IK_ERR_ARGUMENT;
    if (!HasPixels(pWorking)) return IK_ERR_EMPTY;
    auto list = FrameLists().Find(hFrames);
    if (!list) return IK_ERR_HANDLE;
    // A list without frames is refused here, so a playback has at least one frame to show. The
    // playback shares ownership of the list but holds pWorking as a plain pointer, so the bitmap
    // must outlive it.
    if (list->Count() == 0) return IK_ERR_FORMAT;
    *phPlay = Playbacks().Add(std::make_shared<Playback>(std::move(list), pWorking));
    return IK_OK;
}

int ikAdvancePlayback(HIKPLAY hPlay, int* pnState) {
    if (!pnState) return IK_ERR_ARGUMENT;
    auto play = Playbacks().Find(hPlay);
    if (!play) return IK_ERR_HANDLE;
    return play->Advance(pnState);
}

int ikGetChangedArea(HIKPLAY hPlay, RECT* prcChanged, BOOL bClear) {
    if (!prcChanged) return IK_ERR_ARGUMENT;
    auto play = Playbacks().Find(hPlay);
    if (!play) return IK_ERR_HANDLE;
    return play->ChangedArea(prcChanged, bClear != FALSE);
}

int ikCancelPlaybackWait(HIKPLAY hPlay) {
    auto play = Playbacks().Find(hPlay);
    if (!play) return IK_ERR_HANDLE;
    // This only sets an atomic flag and takes no lock, so it can be called while another thread is
    // inside an advance.
    play->CancelWait();
    return IK_OK;
}

int ikDestroyPlayback(HIKPLAY hPlay, int nFlags) {
    // The flags are checked before the handle is removed, so a call with a bad value leaves the
    // playback alive and its handle usable.
    if (nFlags != IK_DESTROY_KEEP && nFlags != IK_DESTROY_RESTORE) return IK_ERR_ARGUMENT;
    auto play = Playbacks().Remove(hPlay);
    if (!play) return IK_ERR_HANDLE;
    play->Finish(nFlags);  // waits for an advance running on another thread
    return IK_OK;
}

int ikGetPlaybackWait(HIKPLAY hPlay, DWORD* pdwMs) {
    // On a bad handle *pdwMs keeps its old value, whereas ikGetPlaybackFrame sets its result to 0
    // first.
    if (!pdwMs) return IK_ERR_ARGUMENT;
    auto play = Playbacks().Find(hPlay);
    if (!play) return IK_ERR_HANDLE;
    *pdwMs = play->Wait();
    return IK_OK;
}

int ikGetPlaybackFrame(HIKPLAY hPlay, int* pnFrame) {
    if (!pnFrame) return IK_ERR_ARGUMENT;
    *pnFrame = 0;
    auto play = Playbacks().Find(hPlay);
    if (!play) return IK_ERR_HANDLE;
    *pnFrame = play->Frame();
    return IK_OK;
}

int ikSetPlaybackCompose(HIKPLAY hPlay, BOOL bCompose) {
    auto play = Playbacks().Find(hPlay);
    if (!play) return IK_ERR_HANDLE;
    return play->SetCompose(bCompose != FALSE);
}

}  // extern "C"
