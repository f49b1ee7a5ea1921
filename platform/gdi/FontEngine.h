// Text for GDI: a LOGFONTW is matched to installed fonts through fontconfig, glyphs are rendered
// with FreeType, and characters the matched font lacks (Hangul in a Latin font) come from the
// next font in fontconfig's fallback order. One lock guards FreeType, which is not thread-safe.
#pragma once

#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <tuple>
#include <unordered_map>
#include <vector>

#include <windows.h>

namespace zp::gdi {

// One glyph, rendered: 8-bit coverage rows, placed relative to the pen position on the baseline.
struct Glyph {
    int left = 0;     // from the pen position to the first column
    int top = 0;      // from the baseline up to the first row
    int width = 0;
    int height = 0;
    int advance = 0;  // pixels the pen moves on
    std::vector<std::uint8_t> coverage;  // width * height
};

// The sizes of a font at one pixel height, as TEXTMETRICW reports them.
struct FontMetrics {
    int ascent = 0;
    int descent = 0;
    int internalLeading = 0;
    int externalLeading = 0;
    int aveCharWidth = 0;
    int maxCharWidth = 0;
};

class FontEngine {
public:
    static FontEngine& Instance();

    // A handle for the font that a LOGFONTW asks for at a pixel scale (map mode), or -1 if no font
    // is installed at all.
    int Resolve(const LOGFONTW& lf, double scaleY);

    // Both return false for an unknown font id.
    bool Metrics(int font, FontMetrics& out);
    // The rendered glyph of a character (UTF-32); a missing character gives the font's box glyph.
    bool GlyphFor(int font, char32_t ch, Glyph& out);
    std::u16string FaceName(int font);
    int Weight(int font);

private:
    FontEngine();
    struct Face;
    struct Sized;
    Face* LoadFace(const std::string& path, int index);
    bool LoadFallbacks(Sized& s);

    std::mutex m_lock;
    void* m_library = nullptr;  // FT_Library
    void* m_config = nullptr;   // FcConfig
    std::map<std::pair<std::string, int>, std::unique_ptr<Face>> m_faces;
    std::vector<std::unique_ptr<Sized>> m_sized;
    std::map<std::tuple<std::u16string, int, bool, int, bool>, int> m_byRequest;
};

// Decodes UTF-16 (unpaired surrogates become U+FFFD).
std::u32string DecodeUtf16(const char16_t* s, int n);

}  // namespace zp::gdi
