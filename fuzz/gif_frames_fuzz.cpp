// GIF frame lists and their animation playback in the imaging kit: every frame composed on its own,
// then played through on a working bitmap, waits cancelled, passes continued.
#include "FuzzSupport.h"

#include <windows.h>

#include "imagekit.h"

namespace {

// The limit given to the loader, and the bound its frame count is checked against.
constexpr int kMaxFrames = 64;
constexpr long long kMaxWorkingPixels = 4'000'000;  // the playback bitmap of one input

}  // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***) {
    zp::fuzz::UseHeadlessEnvironment();
    return 0;
}

// Aborts only when the kit contradicts itself; an input it refuses is an ordinary result.
extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::u16string path = zp::fuzz::Utf16(zp::fuzz::WriteInput(data, size, ".gif"));
    HIKFRAMES frames = nullptr;
    IKFILEINFO info{};
    if (ikLoadFrameList(path.c_str(), &frames, kMaxFrames, 0, 0, &info) != IK_OK) {
        // A failed load has to leave the handle null, since this path returns without freeing
        // anything.
        if (frames) zp::fuzz::Fail("a failed load gave a frame list");
        return 0;
    }
    int count = 0;
    if (ikGetFrameCount(frames, &count) != IK_OK || count < 1 || count > kMaxFrames)
        zp::fuzz::Fail("a loaded list without a sound frame count");

    IKBITMAP frame;
    ikInitBitmap(&frame, sizeof frame, 1, 1, 1);
    // Frames are numbered from 1. No more than eight are composed, all into the one bitmap that is
    // freed after the loop.
    for (int i = 1; i <= count && i <= 8; ++i) {
        // Starts at -1 so that a call which reports success without storing a delay is caught.
        int delay = -1;
        if (ikGetFrameDelay(frames, i, &delay) != IK_OK || delay < 0) zp::fuzz::Fail("a frame without a delay");
        if (ikGetFrame(frames, i, &frame, sizeof frame) == IK_OK && (frame.nWidth <= 0 || frame.nHeight <= 0))
            zp::fuzz::Fail("a composed frame without a size");
    }
    ikFreeBitmap(&frame);
    // With three frames, 4 is the first number that has to be refused.
    int outside = 0;
    if (ikGetFrameDelay(frames, count + 1, &outside) == IK_OK) zp::fuzz::Fail("a delay past the last frame");

    // The product is taken in 64 bits so that large sides cannot overflow. The sides are also
    // tested singly, because two negative ones give a positive product.
    if (static_cast<long long>(info.nWidth) * info.nHeight <= kMaxWorkingPixels && info.nWidth > 0 && info.nHeight > 0) {
        IKBITMAP working;
        ikInitBitmap(&working, sizeof working, 1, 1, 1);
        if (ikCreateBitmap(&working, sizeof working, 1, info.nWidth, info.nHeight, 24, 1, 0, 1, 0, 0) == IK_OK) {
            HIKPLAY play = nullptr;
            if (ikCreatePlayback(&play, &working, frames) == IK_OK) {
                // Two passes at most, every wait cut short, input waits answered.
                int passes = 0;
                // At most 256 steps, so playback that never reports an end still stops.
                for (int step = 0; step < 4 * kMaxFrames; ++step) {
                    int state = IK_PLAY_IDLE;
                    if (ikAdvancePlayback(play, &state) != IK_OK) break;
                    if (state == IK_PLAY_FINISHED) break;
                    if (state == IK_PLAY_PASS_END) {
                        if (++passes == 2) break;
                        // The state goes in as well as out: after the first pass end, CONTINUE is
                        // passed back to begin the second pass.
                        state = IK_PLAY_CONTINUE;
                        ikAdvancePlayback(play, &state);
                    }
                    RECT changed;
                    ikGetChangedArea(play, &changed, TRUE);
                    // The right and bottom edges may equal the size: at width 100, 100 passes and
                    // 101 aborts.
                    if (changed.left < 0 || changed.top < 0 || changed.right > info.nWidth || changed.bottom > info.nHeight)
                        zp::fuzz::Fail("a changed area outside the working bitmap");
                    ikCancelPlaybackWait(play);
                }
                // Released in reverse order of creation: the playback was made over both the
                // working bitmap and the frame list.
                ikDestroyPlayback(play, 0);
            }
            ikFreeBitmap(&working);
        }
    }
    ikFreeFrameList(frames);
    return 0;
}
