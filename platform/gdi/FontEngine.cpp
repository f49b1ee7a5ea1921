/*
 * Finds fonts for logical font requests and supplies their metrics and rendered glyphs. Resolve
 * matches a request through fontconfig, loads the file with FreeType and returns an id, an index
 * into m_sized, which the other calls take. GlyphFor renders a character on first use and caches
 * it, turning to fallback fonts when the main one lacks it. One lock guards all the tables, and
 * the private helpers expect it to be held. Faces are shared between sizes, so the pixel size is
 * set again before each use.
 */
#include "FontEngine.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>

#include <fontconfig/fontconfig.h>
#include <ft2build.h>
#include FT_FREETYPE_H
#include FT_SYNTHESIS_H

#include "zp/crt.h"

namespace zp::gdi {

std::u32string DecodeUtf16(const char16_t* s, int n) {
    std::u32string out;
    if (!s || n <= 0) return out;
    out.reserve(std::size_t(n));
    for (int i = 0; i < n; ++i) {
        char32_t c = s[i];
        if (c >= 0xD800 && c <= 0xDBFF && i + 1 < n && s[i + 1] >= 0xDC00 && s[i + 1] <= 0xDFFF) {
            // Each half of a surrogate pair carries 10 bits: D83D DE00 gives 0x10000 + 0xF400 +
            // 0x200 = 0x1F600.
            c = 0x10000 + ((c - 0xD800) << 10) + (char32_t(s[i + 1]) - 0xDC00);
            ++i;
        } else if (c >= 0xD800 && c <= 0xDFFF) {
            // A surrogate without its partner becomes the replacement character, so later text
            // isn't shifted or lost.
            c = 0xFFFD;
        }
        out.push_back(c);
    }
    return out;
}

namespace {

int Round26(FT_Pos v) { return int((v + 32) >> 6); }

// The fontconfig request for a face name, weight, slant and language, substituted and ready to
// match. The caller destroys it.
FcPattern* MakePattern(FcConfig* config, const std::string& family, bool named, bool bold, bool italic,
                       bool korean) {
    FcPattern* pat = FcPatternCreate();
    FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>(family.c_str()));
    // A second choice in case the named family isn't installed; an unnamed request already has
    // sans-serif as its family.
    if (named) FcPatternAddString(pat, FC_FAMILY, reinterpret_cast<const FcChar8*>("sans-serif"));
    FcPatternAddInteger(pat, FC_WEIGHT, bold ? FC_WEIGHT_BOLD : FC_WEIGHT_REGULAR);
    FcPatternAddInteger(pat, FC_SLANT, italic ? FC_SLANT_ITALIC : FC_SLANT_ROMAN);
    FcPatternAddBool(pat, FC_SCALABLE, FcTrue);
    if (korean) FcPatternAddString(pat, FC_LANG, reinterpret_cast<const FcChar8*>("ko"));
    // Both substitutions have to come before matching or sorting: they apply the configuration's
    // rules and fill in what the request left open.
    FcConfigSubstitute(config, pat, FcMatchPattern);
    FcDefaultSubstitute(pat);
    return pat;
}

}  // namespace

struct FontEngine::Face {
    FT_Face face = nullptr;
    ~Face() {
        if (face) FT_Done_Face(face);
    }
};

struct FontEngine::Sized {
    // Borrowed from m_faces, which owns it; several sizes may point at the same face.
    Face* primary = nullptr;
    int em = 16;      // pixel size of the em square
    bool bold = false;
    bool italic = false;
    bool mono = false;
    FontMetrics metrics;
    std::u16string family;
    int weight = FW_NORMAL;
    // The request again, for fontconfig's fallback order when a character is missing.
    std::string request;
    bool named = false;
    bool korean = false;
    bool fallbacksListed = false;
    std::vector<std::pair<std::string, int>> fallbacks;  // font files in fallback order
    // Holds glyphs from fallback faces too, since the key is the character and not a glyph index.
    std::unordered_map<char32_t, Glyph> glyphs;
};

FontEngine& FontEngine::Instance() {
    static FontEngine* engine = new FontEngine();  // lives to process end with its faces
    return *engine;
}

FontEngine::FontEngine() {
    // A configuration of our own: other users of fontconfig in the process keep theirs.
    m_config = FcInitLoadConfigAndFonts();
    FT_Library lib = nullptr;
    if (FT_Init_FreeType(&lib) == 0) m_library = lib;
    // The configuration goes at exit; later requests find no new fonts but draw with loaded ones.
    std::atexit([] {
        FontEngine& e = Instance();
        std::lock_guard guard(e.m_lock);
        if (e.m_config) FcConfigDestroy(static_cast<FcConfig*>(e.m_config));
        // The null is what Resolve and LoadFallbacks test, so after this point new requests fail
        // cleanly instead of using the destroyed configuration.
        e.m_config = nullptr;
    });
}

FontEngine::Face* FontEngine::LoadFace(const std::string& path, int index) {
    auto key = std::make_pair(path, index);
    auto it = m_faces.find(key);
    if (it != m_faces.end()) return it->second.get();
    FT_Face face = nullptr;
    if (!m_library || FT_New_Face(static_cast<FT_Library>(m_library), path.c_str(), index, &face) != 0) {
        // The failure is remembered as a null entry, so a broken file isn't opened again for each
        // character that looks for a fallback.
        m_faces[key] = nullptr;
        return nullptr;
    }
    // Makes character lookups take Unicode code points, which is what GlyphFor passes.
    FT_Select_Charmap(face, FT_ENCODING_UNICODE);
    auto f = std::make_unique<Face>();
    f->face = face;
    Face* raw = f.get();
    m_faces[key] = std::move(f);
    return raw;
}

// Returns an id, or -1 when no face can be had. Requests that come to the same name, pixel height
// and style share an id, whatever scale led to that height.
int FontEngine::Resolve(const LOGFONTW& lf, double scaleY) {
    std::u16string name;
    // A name may fill the whole array without a terminator, so the length limit is tested before
    // the character.
    for (int i = 0; i < LF_FACESIZE && lf.lfFaceName[i]; ++i) name.push_back(lf.lfFaceName[i]);
    bool bold = lf.lfWeight >= FW_SEMIBOLD;
    bool italic = lf.lfItalic != 0;
    bool mono = lf.lfQuality == NONANTIALIASED_QUALITY;
    // The requested height in device pixels; negative asks for the em size, positive for the cell.
    long requested = lf.lfHeight == 0 ? 16 : std::lround(double(lf.lfHeight) * scaleY);
    // A small height can round to 0, which would lose the choice between em and cell: -1 at scale
    // 0.25 becomes -1 again, not 0.
    if (requested == 0) requested = lf.lfHeight < 0 ? -1 : 1;
    requested = std::clamp<long>(requested, -2048, 2048);
    bool korean = lf.lfCharSet == HANGUL_CHARSET;
    // Italic and Korean share one number, 0 to 3, so each combination has its own entry.
    auto key = std::make_tuple(name, int(requested), bold, int(italic) | (korean ? 2 : 0), mono);

    std::lock_guard guard(m_lock);
    auto found = m_byRequest.find(key);
    // Looked up before the library and configuration are tested, so known requests still work once
    // the configuration is gone. The stored id may be -1 for an earlier failure.
    if (found != m_byRequest.end()) return found->second;
    if (!m_library || !m_config) return -1;
    auto* config = static_cast<FcConfig*>(m_config);

    std::string family = name.empty() ? std::string("sans-serif") : zp::Utf16ToUtf8(name);
    FcPattern* pat = MakePattern(config, family, !name.empty(), bold, italic, korean);
    FcResult result;
    FcPattern* match = FcFontMatch(config, pat, &result);
    FcPatternDestroy(pat);
    Face* face = nullptr;
    std::u16string familyName;
    if (match) {
        FcChar8* file = nullptr;
        int index = 0;
        FcChar8* fam = nullptr;
        // The returned strings belong to the pattern, so the file and family names are used or
        // converted before it is destroyed.
        if (FcPatternGetString(match, FC_FILE, 0, &file) == FcResultMatch) {
            FcPatternGetInteger(match, FC_INDEX, 0, &index);
            face = LoadFace(reinterpret_cast<const char*>(file), index);
        }
        if (FcPatternGetString(match, FC_FAMILY, 0, &fam) == FcResultMatch)
            familyName = zp::Utf8ToUtf16(reinterpret_cast<const char*>(fam));
        FcPatternDestroy(match);
    }
    if (!face) {
        // Remembered so that the same request doesn't search again.
        m_byRequest[key] = -1;
        return -1;
    }

    auto s = std::make_unique<Sized>();
    s->primary = face;
    s->bold = bold;
    s->italic = italic;
    s->mono = mono;
    s->request = family;
    s->named = !name.empty();
    s->korean = korean;
    s->family = familyName;
    s->weight = lf.lfWeight == 0 ? FW_NORMAL : int(lf.lfWeight);
    FT_Face ft = face->face;
    int em;
    if (requested < 0) {
        em = int(-requested);
    } else {
        // A cell height: the em is the part of it that the font's ascender and descender leave.
        double span = double(ft->ascender - ft->descender);
        // With ascender 1900, descender -500 and 2048 units per em, a cell of 32 pixels gives an
        // em of 32 * 2048 / 2400, rounded to 27.
        em = span > 0 ? int(std::lround(double(requested) * ft->units_per_EM / span)) : int(requested);
    }
    s->em = std::max(1, em);
    // The metrics read below belong to the face's current size, so this must come first.
    FT_Set_Pixel_Sizes(ft, 0, FT_UInt(s->em));
    FontMetrics& m = s->metrics;
    m.ascent = Round26(ft->size->metrics.ascender);
    m.descent = -Round26(ft->size->metrics.descender);
    // Rounding can miss the requested cell by a pixel, and the descent absorbs the difference:
    // ascent 26 and descent 7 for a cell of 32 make the descent 6. FreeType's descender is
    // negative, hence the sign change above.
    if (requested > 0 && m.ascent + m.descent != requested) m.descent = int(requested) - m.ascent;
    m.descent = std::max(0, m.descent);
    // The part of the cell that exceeds the em: a cell of 32 with an em of 27 leaves 5.
    m.internalLeading = std::max(0, m.ascent + m.descent - s->em);
    m.externalLeading = std::max(0, Round26(ft->size->metrics.height) - m.ascent - m.descent);
    m.maxCharWidth = Round26(ft->size->metrics.max_advance);
    // The advance of the letter x stands for the average width; a font that can't load it, or
    // gives no width, gets half the em.
    if (FT_Load_Char(ft, 'x', FT_LOAD_DEFAULT) == 0) m.aveCharWidth = Round26(ft->glyph->advance.x);
    if (m.aveCharWidth <= 0) m.aveCharWidth = std::max(1, s->em / 2);

    // Taken before the push, so the id is the index of the new entry.
    int id = int(m_sized.size());
    m_sized.push_back(std::move(s));
    m_byRequest[key] = id;
    return id;
}

bool FontEngine::Metrics(int font, FontMetrics& out) {
    std::lock_guard guard(m_lock);
    if (font < 0 || std::size_t(font) >= m_sized.size()) return false;
    out = m_sized[std::size_t(font)]->metrics;
    return true;
}

std::u16string FontEngine::FaceName(int font) {
    std::lock_guard guard(m_lock);
    if (font < 0 || std::size_t(font) >= m_sized.size()) return {};
    return m_sized[std::size_t(font)]->family;
}

int FontEngine::Weight(int font) {
    std::lock_guard guard(m_lock);
    if (font < 0 || std::size_t(font) >= m_sized.size()) return 0;
    return m_sized[std::size_t(font)]->weight;
}

bool FontEngine::LoadFallbacks(Sized& s) {
    // The list is built once for each sized font, and an empty result also counts, so a failed
    // sort isn't repeated.
    if (s.fallbacksListed) return !s.fallbacks.empty();
    if (!m_config) return false;
    s.fallbacksListed = true;
    auto* config = static_cast<FcConfig*>(m_config);
    FcPattern* pat = MakePattern(config, s.request, s.named, s.bold, s.italic, s.korean);
    FcResult result;
    // Trimmed: only fonts that add characters to those before them are listed.
    FcFontSet* set = FcFontSort(config, pat, FcTrue, nullptr, &result);
    FcPatternDestroy(pat);
    if (!set) return false;
    for (int i = 0; i < set->nfont; ++i) {
        FcChar8* file = nullptr;
        int index = 0;
        if (FcPatternGetString(set->fonts[i], FC_FILE, 0, &file) != FcResultMatch) continue;
        FcPatternGetInteger(set->fonts[i], FC_INDEX, 0, &index);
        // The path is copied because the strings go away with the font set below.
        s.fallbacks.emplace_back(reinterpret_cast<const char*>(file), index);
    }
    FcFontSetDestroy(set);
    return !s.fallbacks.empty();
}

bool FontEngine::GlyphFor(int font, char32_t ch, Glyph& out) {
    std::lock_guard guard(m_lock);
    if (font < 0 || std::size_t(font) >= m_sized.size()) return false;
    Sized& s = *m_sized[std::size_t(font)];
    auto cached = s.glyphs.find(ch);
    if (cached != s.glyphs.end()) {
        out = cached->second;
        return true;
    }
    FT_Face ft = s.primary->face;
    FT_UInt index = FT_Get_Char_Index(ft, FT_ULong(ch));
    // Index 0 is the font's missing-glyph shape. Control characters don't search for a fallback,
    // which spares them the costly sort.
    if (index == 0 && ch >= 0x20 && LoadFallbacks(s)) {
        for (const auto& [path, faceIndex] : s.fallbacks) {
            Face* f = LoadFace(path, faceIndex);
            if (!f) continue;
            FT_UInt i = FT_Get_Char_Index(f->face, FT_ULong(ch));
            // The first listed font that has the character wins. If none has it, ft and index stay
            // as they were and the main font draws its missing-glyph shape.
            if (i == 0) continue;
            ft = f->face;
            index = i;
            break;
        }
    }
    Glyph g;
    // Another size, or another font using this face as a fallback, may have set a different size
    // since.
    FT_Set_Pixel_Sizes(ft, 0, FT_UInt(s.em));
    // The hinting target has to suit the render mode below, or one-bit glyphs would be shaped for
    // grey levels.
    FT_Int32 flags = FT_LOAD_DEFAULT | (s.mono ? FT_LOAD_TARGET_MONO : FT_LOAD_TARGET_NORMAL);
    if (FT_Load_Glyph(ft, index, flags) == 0) {
        FT_GlyphSlot slot = ft->glyph;
        // Faces without a bold or italic style get one made from the outline.
        if (s.bold && !(ft->style_flags & FT_STYLE_FLAG_BOLD)) FT_GlyphSlot_Embolden(slot);
        if (s.italic && !(ft->style_flags & FT_STYLE_FLAG_ITALIC)) FT_GlyphSlot_Oblique(slot);
        if (FT_Render_Glyph(slot, s.mono ? FT_RENDER_MODE_MONO : FT_RENDER_MODE_NORMAL) == 0) {
            const FT_Bitmap& b = slot->bitmap;
            g.left = slot->bitmap_left;
            g.top = slot->bitmap_top;
            g.width = int(b.width);
            g.height = int(b.rows);
            g.coverage.resize(std::size_t(g.width) * std::size_t(g.height));
            for (int y = 0; y < g.height; ++y) {
                // Rows are stepped by pitch because FreeType may pad them beyond the glyph's
                // width.
                const unsigned char* row = b.buffer + std::ptrdiff_t(y) * b.pitch;
                for (int x = 0; x < g.width; ++x) {
                    // One-bit rows hold eight pixels a byte, leftmost in the highest bit: x 10 is
                    // byte 1, bit 5. They are widened to 0 or 255 so that callers see one coverage
                    // format.
                    std::uint8_t v = b.pixel_mode == FT_PIXEL_MODE_MONO ? ((row[x >> 3] >> (7 - (x & 7))) & 1 ? 255 : 0)
                                                                      : row[x];
                    g.coverage[std::size_t(y) * std::size_t(g.width) + std::size_t(x)] = v;
                }
            }
        }
        // Read after emboldening so that a widened advance counts, and set even when rendering
        // fails, so the text still moves on.
        g.advance = Round26(slot->advance.x);
    }
    // Keeps the cache from growing without limit; callers receive copies, so dropping entries
    // leaves nothing dangling.
    if (s.glyphs.size() > 4096) s.glyphs.clear();
    // A glyph that failed to load is stored as well, empty and without advance, and isn't tried
    // again while it stays cached.
    s.glyphs.emplace(ch, g);
    out = std::move(g);
    return true;
}

}  // namespace zp::gdi
