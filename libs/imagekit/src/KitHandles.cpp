#include "KitHandles.h"

#include "Playback.h"

namespace zp::ik {

// The handle tables are never destroyed: a playing animation's thread may still use them while the
// process's static objects are destroyed at exit.
TypedHandles<HIKFRAMES, const FrameList>& FrameLists() {
    static auto* table = new TypedHandles<HIKFRAMES, const FrameList>;
    return *table;
}

TypedHandles<HIKPLAY, Playback>& Playbacks() {
    static auto* table = new TypedHandles<HIKPLAY, Playback>;
    return *table;
}

}  // namespace zp::ik
