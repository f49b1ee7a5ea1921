// The kit's handle tables: frame lists and playbacks.
#pragma once

#include "FrameList.h"
#include "HandleTable.h"
#include "imagekit.h"

namespace zp::ik {

class Playback;

// Casts the ids of HandleTable to and from the handle type; a null handle finds nothing. Each
// table counts its ids from 0x1000 on its own, so a frame list and a playback can have equal
// handle values.
template <typename Handle, typename T>
class TypedHandles {
public:
    Handle Add(std::shared_ptr<T> object) { return reinterpret_cast<Handle>(m_table.Add(std::move(object))); }
    std::shared_ptr<T> Find(Handle h) const { return h ? m_table.Find(reinterpret_cast<std::uintptr_t>(h)) : nullptr; }
    std::shared_ptr<T> Remove(Handle h) { return h ? m_table.Remove(reinterpret_cast<std::uintptr_t>(h)) : nullptr; }

private:
    HandleTable<T> m_table;
};

TypedHandles<HIKFRAMES, const FrameList>& FrameLists();
TypedHandles<HIKPLAY, Playback>& Playbacks();

}  // namespace zp::ik
