// The camera data of a photo: what a JPEG's EXIF block says about the camera and the exposure,
// read from the file's first bytes. Every offset in the block is checked against its size.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

struct ExifInfo {
    std::string make;
    std::string model;
    std::string exposure;  // "1/125 s", "2 s"
    std::string aperture;  // "f/2.8"
    std::string iso;       // "ISO 100"
    std::string taken;     // "2024:05:01 10:20:30"

    bool Empty() const { return make.empty() && model.empty() && exposure.empty() && aperture.empty() && iso.empty(); }
    // One line: "Make Model, 1/125 s, f/2.8, ISO 100" (the parts there are).
    std::string Line() const;
};

// The EXIF data of a JPEG file; false (and info empty) when it has none or is no JPEG.
bool ReadExifInfo(const std::string& path, ExifInfo& info);
// The same from the bytes of an EXIF block (from "Exif\0\0" on).
bool ParseExifBlock(const std::vector<std::uint8_t>& block, ExifInfo& info);
