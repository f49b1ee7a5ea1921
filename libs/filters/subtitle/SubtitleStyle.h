// How subtitle text looks when no markup of the cue says otherwise.
#pragma once

#include <cstdint>
#include <string>

namespace zp::subtitle {

struct SubtitleStyle {
    static constexpr const char* kDefaultFace = "NanumGothic";  // has Latin and Hangul glyphs

    std::string m_strFace;           // UTF-8 family name; empty: kDefaultFace
    int m_nFontHeightPx = 0;         // 0 or less: one sixteenth of the frame height
    int m_nWeight = 400;             // 100..900; 600 and above draw bold
    uint8_t m_byRed = 255;           // text colour
    uint8_t m_byGreen = 255;
    uint8_t m_byBlue = 255;
    int m_nOutlinePx = 2;            // black outline around the glyphs; 0 for none
    int m_nBottomMarginPx = -1;      // distance of the last line from the bottom; negative: 1/20 of the height

    bool operator==(const SubtitleStyle&) const = default;
};

}  // namespace zp::subtitle
