// Scaling of narrow pixel blocks: a one-pixel-wide or one-pixel-high source under every filter.
// The source lies in an allocation of exactly its size, so a read outside it shows under the
// address sanitizer, and every target pixel must carry its source pixel's value.
#include <gtest/gtest.h>

#include <memory>
#include <vector>

#include "zp/PixelScaler.h"

using zp::pict::PixelBlock;
using zp::pict::ScaleFilter;
using zp::pict::ScalePixels;

TEST(PixelScalerTest, NarrowSourcesScaleWithoutLeavingTheirRows) {
    struct Case {
        int sw, sh, dw, dh;
    } cases[] = {{1, 6, 5, 9}, {1, 6, 7, 3}, {6, 1, 9, 5}, {6, 1, 3, 7}, {1, 1, 4, 4}};
    for (ScaleFilter filter : {ScaleFilter::Nearest, ScaleFilter::Bilinear, ScaleFilter::Smooth}) {
        for (int channels : {3, 4}) {
            for (const Case& c : cases) {
                SCOPED_TRACE(testing::Message() << c.sw << "x" << c.sh << " -> " << c.dw << "x" << c.dh << ", "
                                                << channels << " channels, filter " << static_cast<int>(filter));
                const size_t srcBytes = static_cast<size_t>(c.sw) * c.sh * channels;
                std::unique_ptr<std::uint8_t[]> src(new std::uint8_t[srcBytes]);
                // Every pixel the same colour: any scaling gives that colour back exactly.
                for (size_t i = 0; i < srcBytes; ++i) src[i] = static_cast<std::uint8_t>(40 + 30 * (i % channels));
                std::vector<std::uint8_t> dst(static_cast<size_t>(c.dw) * c.dh * channels, 0);
                PixelBlock s{src.get(), c.sw, c.sh, static_cast<std::ptrdiff_t>(c.sw) * channels, channels};
                PixelBlock d{dst.data(), c.dw, c.dh, static_cast<std::ptrdiff_t>(c.dw) * channels, channels};
                RECT all{0, 0, c.sw, c.sh};
                ASSERT_TRUE(ScalePixels(s, all, d, filter));
                for (size_t i = 0; i < dst.size(); ++i)
                    ASSERT_EQ(40 + 30 * (i % channels), dst[i]) << "byte " << i;
            }
        }
    }
}
