// Peers for the picture tests: ImageMagick's decode of a file (with any of its operators) read
// back as 8-bit RGB, the command-line tools that make fixtures, and how far one of our pictures
// lies from a reference.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

class extImage;

namespace zptest {

struct RgbPicture {
    int width = 0, height = 0;
    std::vector<std::uint8_t> rgb;  // rows top to bottom, R G B
};

// Runs a shell command; true when it exited with 0. Its output goes to stderr.
bool RunShell(const std::string& command);

// `convert 'input' OPERATORS` with transparency removed over black, as 8-bit RGB. False when
// ImageMagick could not read the file.
bool MagickDecode(const std::string& input, const std::string& operators, RgbPicture& out);

struct Difference {
    bool sameSize = false;
    int maximum = 0;     // the largest difference of one channel
    double mean = 0;     // the mean difference over all channels
};
// Our picture's whole pixels against a reference.
Difference Compare(const extImage& ours, const RgbPicture& reference);
// The same over the grid of points (x, y) with x and y multiples of step.
Difference CompareSampled(const extImage& ours, const RgbPicture& reference, int step);
// The peak signal-to-noise ratio of our whole picture against a reference, in dB: 99 when they are
// equal, -1 when the sizes differ or our pixels cannot be read.
double Psnr(const extImage& ours, const RgbPicture& reference);

}  // namespace zptest
