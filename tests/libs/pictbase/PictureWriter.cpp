/*
 * Turns in-memory pixels into JPEG, PNG and BMP files, and reads and writes whole files as bytes.
 * Both JPEG entry points run through one encoder loop that asks a callback for each row, so a
 * picture can come from a stored image or be computed as it is written. PNG rows go to libpng one
 * at a time, while a BMP is built whole in memory and handed to WriteBytes. No state is kept
 * between calls, and each writer reports failure to open its file by returning false.
 */
#include "PictureWriter.h"

#include <cstdio>
#include <fstream>
#include <iterator>

#include <jpeglib.h>
#include <png.h>

namespace zptest {

// With an odd size the middle column and row go to the right and bottom: width 5 splits at 2,
// giving columns 0-1 and 2-4. A width or height of 1 has no left or top half at all.
RgbaImage QuadrantImage(int width, int height)
{
    RgbaImage img{width, height, std::vector<Rgba>(static_cast<size_t>(width) * height)};
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x) {
            const bool right = x >= width / 2, bottom = y >= height / 2;
            img.At(x, y) = !bottom ? (right ? Rgba{0, 255, 0, 255} : Rgba{255, 0, 0, 255})
                                   : (right ? Rgba{255, 255, 255, 255} : Rgba{0, 0, 255, 255});
        }
    return img;
}

namespace {

// "Exif\0\0", a TIFF header and a first directory holding the orientation alone.
std::vector<std::uint8_t> ExifOrientationBlock(int orientation, bool bigEndian)
{
    std::vector<std::uint8_t> b = {'E', 'x', 'i', 'f', 0, 0};
    auto u16 = [&](unsigned v) {
        if (bigEndian) {
            b.push_back(static_cast<std::uint8_t>(v >> 8));
            b.push_back(static_cast<std::uint8_t>(v));
        } else {
            b.push_back(static_cast<std::uint8_t>(v));
            b.push_back(static_cast<std::uint8_t>(v >> 8));
        }
    };
    // Built from two u16 calls, so both the halves and the bytes within them follow the chosen
    // order: 8 becomes 00 00 00 08 big-endian and 08 00 00 00 little-endian.
    auto u32 = [&](unsigned v) {
        if (bigEndian) {
            u16(v >> 16);
            u16(v & 0xFFFF);
        } else {
            u16(v & 0xFFFF);
            u16(v >> 16);
        }
    };
    b.push_back(bigEndian ? 'M' : 'I');
    b.push_back(bigEndian ? 'M' : 'I');
    u16(42);
    // Offsets count from the byte order mark, not from "Exif": two mark bytes, two for 42 and four
    // for this offset make 8.
    u32(8);       // the first directory follows the header
    u16(1);       // one entry
    u16(0x0112);  // orientation
    u16(3);       // SHORT
    u32(1);
    u16(static_cast<unsigned>(orientation));
    // The value field is four bytes wide and a SHORT fills its first two in either byte order, so
    // the padding comes after the value.
    u16(0);
    u32(0);  // no next directory
    return b;
}

}  // namespace

namespace {

// Shared JPEG encoder. An exifOrientation of 0 or less writes no EXIF block; a positive one is
// stored as given, without a range check.
bool WriteJpegFrom(const std::string& path, int width, int height, int quality, int exifOrientation,
                   bool bigEndianExif, const std::function<void(int, std::uint8_t*)>& fill)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    jpeg_compress_struct cinfo{};
    jpeg_error_mgr jerr{};
    cinfo.err = jpeg_std_error(&jerr);
    jpeg_create_compress(&cinfo);
    jpeg_stdio_dest(&cinfo, f);
    cinfo.image_width = static_cast<JDIMENSION>(width);
    cinfo.image_height = static_cast<JDIMENSION>(height);
    cinfo.input_components = 3;
    cinfo.in_color_space = JCS_RGB;
    // Derives its defaults from in_color_space, so that must be set first. It also sets up
    // comp_info, so quality and sampling factors can only be adjusted afterwards.
    jpeg_set_defaults(&cinfo);
    jpeg_set_quality(&cinfo, quality, TRUE);
    // No chroma subsampling, so colour edges stay where they are.
    for (int i = 0; i < cinfo.num_components; ++i)
        cinfo.comp_info[i].h_samp_factor = cinfo.comp_info[i].v_samp_factor = 1;
    jpeg_start_compress(&cinfo, TRUE);
    // libjpeg accepts extra markers only between jpeg_start_compress and the first scanline.
    if (exifOrientation > 0) {
        const std::vector<std::uint8_t> exif = ExifOrientationBlock(exifOrientation, bigEndianExif);
        jpeg_write_marker(&cinfo, JPEG_APP0 + 1, exif.data(), static_cast<unsigned>(exif.size()));
    }
    std::vector<JSAMPLE> row(static_cast<size_t>(width) * 3);
    for (int y = 0; y < height; ++y) {
        // The same buffer serves every row, so fill must set all width * 3 bytes; any it skips
        // keep the previous row's values.
        fill(y, row.data());
        JSAMPROW rows[1] = {row.data()};
        jpeg_write_scanlines(&cinfo, rows, 1);
    }
    jpeg_finish_compress(&cinfo);
    jpeg_destroy_compress(&cinfo);
    return std::fclose(f) == 0;
}

}  // namespace

bool WriteJpeg(const std::string& path, const RgbaImage& image, int quality, int exifOrientation, bool bigEndianExif)
{
    // Alpha is dropped, not blended: a clear white pixel is written as plain white.
    return WriteJpegFrom(path, image.width, image.height, quality, exifOrientation, bigEndianExif,
                         [&image](int y, std::uint8_t* row) {
                             for (int x = 0; x < image.width; ++x) {
                                 const Rgba& p = image.pixels[static_cast<size_t>(y) * image.width + x];
                                 row[x * 3] = p.r;
                                 row[x * 3 + 1] = p.g;
                                 row[x * 3 + 2] = p.b;
                             }
                         });
}

bool WriteJpegRows(const std::string& path, int width, int height, int quality,
                   const std::function<void(int, std::uint8_t*)>& row)
{
    return WriteJpegFrom(path, width, height, quality, 0, false, row);
}

bool WritePng(const std::string& path, const RgbaImage& image, bool withAlpha, double fileGamma)
{
    FILE* f = std::fopen(path.c_str(), "wb");
    if (!f)
        return false;
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, nullptr, nullptr, nullptr);
    png_infop info = png_create_info_struct(png);
    // libpng reports errors by jumping back here, so this must precede the calls that write. A
    // failure after opening leaves a partial file on disk.
    if (setjmp(png_jmpbuf(png))) {
        png_destroy_write_struct(&png, &info);
        std::fclose(f);
        return false;
    }
    png_init_io(png, f);
    png_set_IHDR(png, info, image.width, image.height, 8, withAlpha ? PNG_COLOR_TYPE_RGBA : PNG_COLOR_TYPE_RGB,
                 PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT, PNG_FILTER_TYPE_DEFAULT);
    // Must come before png_write_info, which emits the chunk. The pixel values themselves are not
    // converted.
    if (fileGamma > 0)
        png_set_gAMA(png, info, fileGamma);
    png_write_info(png, info);
    const int channels = withAlpha ? 4 : 3;
    std::vector<png_byte> row(static_cast<size_t>(image.width) * channels);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.pixels[static_cast<size_t>(y) * image.width + x];
            png_byte* o = &row[static_cast<size_t>(x) * channels];
            o[0] = p.r;
            o[1] = p.g;
            o[2] = p.b;
            if (withAlpha)
                o[3] = p.a;
        }
        png_write_row(png, row.data());
    }
    png_write_end(png, nullptr);
    png_destroy_write_struct(&png, &info);
    // Buffered bytes may reach the disk only at the close, so its result decides success.
    return std::fclose(f) == 0;
}

namespace {

// Appends the lowest bytes of v, least significant first: 54 in four bytes gives 36 00 00 00 in
// hex.
void Le(std::vector<std::uint8_t>& out, std::uint32_t v, int bytes)
{
    for (int i = 0; i < bytes; ++i)
        out.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
}

}  // namespace

bool WriteBmp24(const std::string& path, const RgbaImage& image)
{
    // Rows are padded to a multiple of four bytes: width 5 needs 15 and gets 16, width 4 needs 12
    // and stays at 12.
    const std::uint32_t stride = (image.width * 3 + 3) & ~3u;
    const std::uint32_t dataSize = stride * image.height;
    std::vector<std::uint8_t> out;
    out.push_back('B');
    out.push_back('M');
    // File size: 14 bytes of file header, 40 of info header, then the pixels. A 5 x 3 picture
    // gives 54 + 48 = 102.
    Le(out, 54 + dataSize, 4);
    Le(out, 0, 4);
    Le(out, 54, 4);
    Le(out, 40, 4);
    Le(out, image.width, 4);
    Le(out, image.height, 4);  // bottom-up
    Le(out, 1, 2);
    Le(out, 24, 2);
    Le(out, 0, 4);
    Le(out, dataSize, 4);
    Le(out, 2835, 4);
    Le(out, 2835, 4);
    Le(out, 0, 4);
    Le(out, 0, 4);
    // The positive height in the header promises the bottom row first, hence the downward loop;
    // each pixel is stored blue, green, red.
    for (int y = image.height - 1; y >= 0; --y) {
        for (int x = 0; x < image.width; ++x) {
            const Rgba& p = image.pixels[static_cast<size_t>(y) * image.width + x];
            out.push_back(p.b);
            out.push_back(p.g);
            out.push_back(p.r);
        }
        for (std::uint32_t pad = image.width * 3; pad < stride; ++pad)
            out.push_back(0);
    }
    return WriteBytes(path, out);
}

// A file that cannot be opened gives an empty vector, just as an empty file does.
std::vector<std::uint8_t> ReadBytes(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    return std::vector<std::uint8_t>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// Replaces existing content; an empty vector makes an empty file. If the open fails, the stream is
// already in a failed state and the result is false.
bool WriteBytes(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

}  // namespace zptest
