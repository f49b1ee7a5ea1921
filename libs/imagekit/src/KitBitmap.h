// Helpers over the caller's IKBITMAP structure, shared by the kit's functions.
#pragma once

#include "imagekit.h"
#include "zp/PixelScaler.h"

namespace zp::ik {

inline constexpr int kMaxSide = 16384;
inline constexpr long long kMaxPixels = 100LL * 1000 * 1000;

// The structure was initialised by the kit (its size word is right).
bool IsBitmapStruct(const IKBITMAP* p);
// It also holds pixels of a live kit bitmap.
bool HasPixels(const IKBITMAP* p);
pict::PixelBlock BlockOf(const IKBITMAP* p);
void MarkEmpty(IKBITMAP* p);
// Gives p new black pixels of the size, freeing what it held.
int AllocatePixels(IKBITMAP* p, int width, int height);

}  // namespace zp::ik
