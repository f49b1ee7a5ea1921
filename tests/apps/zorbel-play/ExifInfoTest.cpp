// The camera data of a photo from its EXIF block: both byte orders, and damaged blocks that must
// give nothing rather than read outside the block.
#include <gtest/gtest.h>

#include "ExifBlock.h"
#include "ExifInfo.h"

TEST(ExifInfoTest, ReadsTheCameraAndTheExposureInBothByteOrders) {
    for (bool big : {false, true}) {
        SCOPED_TRACE(big ? "big-endian" : "little-endian");
        ExifInfo info;
        ASSERT_TRUE(ParseExifBlock(zp::test::ExifBlock(big, "Zorbel", "Zorbel Cam Z1", 1, 125, 28, 10, 200), info));
        EXPECT_EQ(info.make, "Zorbel");
        EXPECT_EQ(info.model, "Zorbel Cam Z1");
        EXPECT_EQ(info.exposure, "1/125 s");
        EXPECT_EQ(info.aperture, "f/2.8");
        EXPECT_EQ(info.iso, "ISO 200");
        EXPECT_EQ(info.Line(), "Zorbel Cam Z1, 1/125 s, f/2.8, ISO 200") << "the maker is said once";
    }
    ExifInfo longExposure;
    ASSERT_TRUE(ParseExifBlock(zp::test::ExifBlock(false, "Acme", "X100", 2, 1, 8, 1, 100), longExposure));
    EXPECT_EQ(longExposure.exposure, "2 s");
    EXPECT_EQ(longExposure.Line(), "Acme X100, 2 s, f/8.0, ISO 100");
}

TEST(ExifInfoTest, DamagedBlocksGiveNothingAndReadNoFurther) {
    const std::vector<std::uint8_t> good = zp::test::ExifBlock(false, "Zorbel", "Z1 Mark", 1, 60, 4, 1, 400);
    struct Case {
        const char* what;
        std::vector<std::uint8_t> block;
    };
    std::vector<Case> cases = {
        {"empty", {}},
        {"no EXIF header", std::vector<std::uint8_t>(good.begin() + 6, good.end())},
        {"header only", std::vector<std::uint8_t>(good.begin(), good.begin() + 8)},
    };
    // Cut at every length: never a read past the end (ASan sees one), never a crash.
    for (size_t n = 0; n < good.size(); ++n) {
        ExifInfo info;
        ParseExifBlock(std::vector<std::uint8_t>(good.begin(), good.begin() + static_cast<long>(n)), info);
    }
    // Offsets and counts that point outside the block.
    std::vector<std::uint8_t> farIfd = good;
    farIfd[6 + 4] = 0xFF, farIfd[6 + 5] = 0xFF, farIfd[6 + 6] = 0xFF, farIfd[6 + 7] = 0x7F;
    cases.push_back({"IFD0 past the end", farIfd});
    std::vector<std::uint8_t> hugeCount = good;
    hugeCount[6 + 8] = 0xFF, hugeCount[6 + 9] = 0xFF;
    cases.push_back({"entry count past the end", hugeCount});
    for (const Case& c : cases) {
        ExifInfo info;
        EXPECT_FALSE(ParseExifBlock(c.block, info)) << c.what;
        EXPECT_TRUE(info.Empty()) << c.what;
    }
    // A string whose offset points past the end: the other fields are still read.
    std::vector<std::uint8_t> farString = good;
    farString[6 + 8 + 2 + 8] = 0xF0, farString[6 + 8 + 2 + 9] = 0xFF;
    ExifInfo info;
    EXPECT_TRUE(ParseExifBlock(farString, info));
    EXPECT_EQ(info.make, "");
    EXPECT_EQ(info.model, "Z1 Mark");
    EXPECT_EQ(info.exposure, "1/60 s");
}
