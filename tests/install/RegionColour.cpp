// Prints the mean red, green and blue (0-255) of a rectangle of a PNG picture, for the install
// test, which reads a capture of the X screen with it.
//   zp_region_colour FILE.png X Y W H
#include <png.h>

#include <cstdio>
#include <cstdlib>
#include <vector>

int main(int argc, char** argv)
{
    if (argc != 6) {
        std::fprintf(stderr, "usage: zp_region_colour FILE.png X Y W H\n");
        return 2;
    }
    png_image image{};
    image.version = PNG_IMAGE_VERSION;
    if (!png_image_begin_read_from_file(&image, argv[1])) {
        std::fprintf(stderr, "zp_region_colour: %s: %s\n", argv[1], image.message);
        return 1;
    }
    image.format = PNG_FORMAT_RGB;
    std::vector<png_byte> pixels(PNG_IMAGE_SIZE(image));
    if (!png_image_finish_read(&image, nullptr, pixels.data(), 0, nullptr)) {
        std::fprintf(stderr, "zp_region_colour: %s: %s\n", argv[1], image.message);
        return 1;
    }
    long x0 = std::atol(argv[2]), y0 = std::atol(argv[3]), w = std::atol(argv[4]), h = std::atol(argv[5]);
    if (w <= 0 || h <= 0 || x0 < 0 || y0 < 0 || x0 + w > static_cast<long>(image.width) ||
        y0 + h > static_cast<long>(image.height)) {
        std::fprintf(stderr, "zp_region_colour: the rectangle is not inside the %ux%u picture\n", image.width,
                     image.height);
        return 1;
    }
    double sum[3] = {0, 0, 0};
    for (long y = y0; y < y0 + h; ++y)
        for (long x = x0; x < x0 + w; ++x)
            for (int c = 0; c < 3; ++c) sum[c] += pixels[(static_cast<size_t>(y) * image.width + x) * 3 + c];
    double n = static_cast<double>(w) * h;
    std::printf("%d %d %d\n", static_cast<int>(sum[0] / n + 0.5), static_cast<int>(sum[1] / n + 0.5),
                static_cast<int>(sum[2] / n + 0.5));
    return 0;
}
