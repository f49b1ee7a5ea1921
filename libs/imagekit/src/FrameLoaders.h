// Reading the frames of each animation format into a frame list. Each returns IK_OK, or
// IK_ERR_FORMAT (not the format, or not one frame could be read) or IK_ERR_TOO_LARGE (the canvas
// or the frame data exceed the kit's animation bound); the list is only complete on IK_OK.
#pragma once

#include <cstdint>
#include <vector>

#include "FrameList.h"

namespace zp::ik {

int LoadGifFrames(const std::vector<std::uint8_t>& bytes, FrameList& out);
// The animated PNG and WebP lists keep the file's bytes: their frames are decoded from them.
int LoadApngFrames(std::vector<std::uint8_t>&& bytes, FrameList& out);
int LoadWebPFrames(std::vector<std::uint8_t>&& bytes, FrameList& out);

// True when a canvas of this size is within the animation bound.
bool CanvasWithinBound(long long width, long long height);

bool IsPngSignature(const std::uint8_t* data, std::size_t size);
bool IsWebPSignature(const std::uint8_t* data, std::size_t size);

}  // namespace zp::ik
