// Brightness, contrast, hue, saturation and gamma applied to video frames in place. The luma
// change is a table; the chroma change a rotation and scale of (U, V). Neutral settings leave
// the frame untouched.
#pragma once

#include <array>
#include <cstdint>

#include "renderers/VideoFormat.h"

namespace zp::dshow {

struct ColourSettings {
    double brightness = 0;  // offset in 8-bit luma levels
    double contrast = 1;    // luma gain around black
    double hue = 0;         // chroma rotation in degrees
    double saturation = 1;  // chroma gain
    double gamma = 1;       // luma exponent 1/gamma on the 0..1 range
    bool colour = true;     // false drops chroma (monochrome)

    bool IsNeutral() const {
        return brightness == 0 && contrast == 1 && hue == 0 && saturation == 1 && gamma == 1 && colour;
    }
};

class ColourAdjust {
public:
    ColourAdjust() { Set(ColourSettings{}); }

    void Set(const ColourSettings& settings);
    const ColourSettings& Settings() const { return m_settings; }
    bool IsNeutral() const { return m_bNeutral; }

    // Adjusts a frame of the given layout in place; formats that are not Adjustable() stay as they are.
    void Apply(uint8_t* frame, const VideoFormat& format) const;

private:
    void ApplyLuma(uint8_t* row, int count, int step) const;
    void ApplyChroma(uint8_t* u, uint8_t* v, int count, int step) const;
    void ApplyRgb(uint8_t* row, int count, int bytesPerPixel) const;

    ColourSettings m_settings;
    bool m_bNeutral = true;
    std::array<uint8_t, 256> m_luma{};
    int m_m00 = 1024, m_m01 = 0, m_m10 = 0, m_m11 = 1024;  // chroma matrix, 10-bit fixed point
};

}  // namespace zp::dshow
