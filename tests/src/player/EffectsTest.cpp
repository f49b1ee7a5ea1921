// Video effects seen in the pixels shown, for both renderer variants: a playing clip of one flat
// colour, each row of brightness, contrast and saturation against the colour the renderer's scaling
// of those values gives.
#include <algorithm>

#include "PlayerFixture.h"

namespace {

using namespace zp::test;

constexpr int kY = 110, kU = 190, kV = 80;  // the clip's colour: a light blue-green

struct Settings {
    double brightness;  // 8-bit luma levels
    double contrast;
    double saturation;
};

int Clamp8(double v) { return static_cast<int>(std::lround(std::clamp(v, 0.0, 255.0))); }

// The colour of the clip after the settings, in BT.601 studio range as the renderers show it.
COLORREF Expected(const Settings& s) {
    const double y = Clamp8((kY - 16) * s.contrast + 16 + s.brightness);
    const double u = Clamp8(128 + (kU - 128) * s.saturation) - 128.0;
    const double v = Clamp8(128 + (kV - 128) * s.saturation) - 128.0;
    const double c = 1.164 * (y - 16);
    return RGB(Clamp8(c + 1.596 * v), Clamp8(c - 0.392 * u - 0.813 * v), Clamp8(c + 2.017 * u));
}

bool Near(COLORREF a, COLORREF b, int tolerance) {
    return std::abs(GetRValue(a) - GetRValue(b)) <= tolerance && std::abs(GetGValue(a) - GetGValue(b)) <= tolerance &&
           std::abs(GetBValue(a) - GetBValue(b)) <= tolerance;
}

std::string Describe(COLORREF c) {
    return "(" + std::to_string(GetRValue(c)) + ", " + std::to_string(GetGValue(c)) + ", " +
           std::to_string(GetBValue(c)) + ")";
}

class EffectsTest : public PlayerFixture {};

TEST_F(EffectsTest, EachRowOfEffectsShowsInThePictureOfBothRenderers) {
    ClipSpec spec = VideoClipSpec();
    spec.seconds = 8.0;
    spec.luma = kY;
    spec.chromaU = kU;
    spec.chromaV = kV;
    const std::string clip = MediaClip(spec);
    ASSERT_FALSE(clip.empty());

    // Overlay Mixer: brightness (b × 5 + 750 - 750) hundredths of the 219-level range, contrast
    // and saturation in ten-thousandths, a positive saturation divided by ten first.
    // VMR-9: brightness b × 0.1 in hundredths of the range, contrast and saturation (x + 1000) / 1000.
    struct Row {
        int b, c, s;
        Settings overlay;
        Settings vmr9;
    } rows[] = {
        {0, 0, 0, {0, 1.0, 1.0}, {0, 1.0, 1.0}},
        {100, 500, 500, {500 * 0.0219, 1.5, 1.05}, {10 * 2.19, 1.5, 1.5}},
        {-100, -500, -500, {-500 * 0.0219, 0.5, 0.5}, {-10 * 2.19, 0.5, 0.5}},
        {0, 0, 57, {0, 1.0, 1.005}, {0, 1.0, 1.057}},
    };
    for (bool bVmr9 : {false, true}) {
        SCOPED_TRACE(bVmr9 ? "VMR-9" : "Overlay Mixer");
        m_player.m_bUseVMR9 = bVmr9 ? TRUE : FALSE;
        ASSERT_EQ(S_OK, m_player.Open(Wide(clip), 1));
        m_player.SetViewMode(VIEW_MODE_FIT);
        ASSERT_EQ(S_OK, m_player.Play());
        COLORREF shown = CLR_INVALID;
        auto centre = [&] {
            shown = CLR_INVALID;
            zp::automation::PixelAt(m_host.GetSafeHwnd(), 320, 240, shown);
            return shown;
        };
        for (const Row& r : rows) {
            SCOPED_TRACE("effect (" + std::to_string(r.b) + ", " + std::to_string(r.c) + ", " + std::to_string(r.s) + ")");
            m_player.SetVideoEffect(r.b, r.c, r.s);
            const COLORREF want = Expected(bVmr9 ? r.vmr9 : r.overlay);
            EXPECT_TRUE(PumpUntil([&] { return Near(centre(), want, 3); }, 3000))
                << "shown " << Describe(shown) << ", expected " << Describe(want);
        }
        // The rows are told apart: the small saturation step of the last row shows on the VMR-9 only.
        EXPECT_FALSE(Near(Expected(rows[3].vmr9), Expected(rows[0].vmr9), 3));
        m_player.Stop();
    }
}

}  // namespace
