/*
 * Decodes a picture with ImageMagick's convert and measures how far extImage's pixels lie from the
 * result. The decode goes through a temporary PPM file next to the input, which is read into an
 * RgbPicture and then deleted. The comparisons need whole pixels from GetBits and equal sizes, and
 * they match its B G R A order to the reference's R G B. Alpha takes no part in the numbers.
 */
#include "MagickReference.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <iterator>

#include <extImage.h>
#include <wingdi.h>

namespace zptest {

bool RunShell(const std::string& command)
{
    const std::string quiet = command + " 1>&2";
    return std::system(quiet.c_str()) == 0;
}

namespace {

bool ReadPpm(const std::string& path, RgbPicture& out)
{
    std::ifstream in(path, std::ios::binary);
    std::string magic;
    int maxval = 0;
    // Only binary PPM with a maximum of 255 is accepted, which makes every sample one byte.
    if (!(in >> magic >> out.width >> out.height >> maxval) || magic != "P6" || maxval != 255 || out.width <= 0 ||
        out.height <= 0)
        return false;
    in.get();  // the one white-space character before the samples
    out.rgb.resize(static_cast<size_t>(out.width) * out.height * 3);
    in.read(reinterpret_cast<char*>(out.rgb.data()), static_cast<std::streamsize>(out.rgb.size()));
    // A file with fewer samples than its header promises is refused.
    return in.gcount() == static_cast<std::streamsize>(out.rgb.size());
}

Difference CompareAt(const extImage& ours, const RgbPicture& ref, int step)
{
    Difference d;
    d.sameSize = ours.GetWidth() == ref.width && ours.GetHeight() == ref.height;
    const BYTE* bits = ours.GetBits();
    if (!d.sameSize || !bits)
        return d;
    long long total = 0, samples = 0;
    // Both directions start at 0, so a step of 7 over 15 columns reads x = 0, 7 and 14.
    for (int y = 0; y < ref.height; y += step)
        for (int x = 0; x < ref.width; x += step) {
            const BYTE* p = bits + (static_cast<size_t>(y) * ref.width + x) * 4;  // B G R A
            const std::uint8_t* r = ref.rgb.data() + (static_cast<size_t>(y) * ref.width + x) * 3;
            const int diffs[3] = {std::abs(p[2] - r[0]), std::abs(p[1] - r[1]), std::abs(p[0] - r[2])};
            for (int v : diffs) {
                d.maximum = std::max(d.maximum, v);
                total += v;
                ++samples;
            }
        }
    d.mean = samples ? static_cast<double>(total) / samples : 0;
    return d;
}

}  // namespace

bool MagickDecode(const std::string& input, const std::string& operators, RgbPicture& out)
{
    const std::string ppm = input + ".reference.ppm";
    // A file left from an earlier run must not be taken for this decode's result.
    std::remove(ppm.c_str());
    // The caller's operators run before the alpha is removed, so they still see the transparency.
    const std::string cmd = "convert '" + input + "' " + operators +
                            " -background black -alpha remove -alpha off -depth 8 'ppm:" + ppm + "'";
    const bool ok = RunShell(cmd) && ReadPpm(ppm, out);
    std::remove(ppm.c_str());
    return ok;
}

Difference Compare(const extImage& ours, const RgbPicture& reference) { return CompareAt(ours, reference, 1); }

Difference CompareSampled(const extImage& ours, const RgbPicture& reference, int step)
{
    // A step of 0 would never move the loops on, so anything below 1 compares each pixel.
    return CompareAt(ours, reference, step < 1 ? 1 : step);
}

double Psnr(const extImage& ours, const RgbPicture& reference)
{
    const BYTE* bits = ours.GetBits();
    if (!bits || ours.GetWidth() != reference.width || ours.GetHeight() != reference.height)
        return -1;
    double squares = 0;
    const size_t pixels = static_cast<size_t>(reference.width) * reference.height;
    for (size_t i = 0; i < pixels; ++i)
        for (int c = 0; c < 3; ++c) {
            // 2 - c turns the channel order round: c = 0 is red, at byte 2 of ours and byte 0 of
            // the reference.
            const double d = static_cast<double>(bits[i * 4 + 2 - c]) - reference.rgb[i * 3 + c];  // B G R A
            squares += d * d;
        }
    const double mse = squares / (static_cast<double>(pixels) * 3);
    // Equal pictures would divide by zero, hence the fixed 99. A mean square error of 65.025 gives
    // 10 * log10(1000) = 30 dB.
    return mse == 0 ? 99.0 : 10 * std::log10(255.0 * 255.0 / mse);
}

}  // namespace zptest
