#include "KitHandles.h"

#include "Playback.h"

namespace zp::ik {

TypedHandles<HIKFRAMES, const FrameList>& FrameLists() {
    static TypedHandles<HIKFRAMES, const FrameList> table;
    return table;
}

TypedHandles<HIKPLAY, Playback>& Playbacks() {
    static TypedHandles<HIKPLAY, Playback> table;
    return table;
}

}  // namespace zp::ik
