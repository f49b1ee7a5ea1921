// Entry points for text: output (TextOutW, ExtTextOutW, DrawTextW), measuring and font queries,
// drawn with the DC's font, text colour, background mode and alignment.
#include <algorithm>
#include <cmath>
#include <string>

#include "FontEngine.h"
#include "GdiState.h"
#include "Raster.h"

using namespace zp::gdi;

namespace {

// Turns UTF-16 strings into pixels or measurements for a device context. Each entry point takes
// the GDI lock, finds the DC, resolves its font and decodes the string to code points; the layout
// then works in device pixels, with one advance per code point in an array parallel to the text.
// DrawLine paints the result in a fixed order: background, blended glyphs, then underline and
// strikeout. Sizes handed back to callers are divided by the DC's scale to become logical units.
// The two full drawing routines refresh the window DC before they take the lock.
int FontOf(const DeviceContext& dc) {
    if (!dc.state.font) return -1;
    return FontEngine::Instance().Resolve(dc.state.font->font, dc.ScaleY());
}

// A DC's scale for turning device pixels back into logical units; a degenerate mapping counts as 1:1.
double UsableScale(double scale) { return scale > 0 ? scale : 1.0; }

// The DC's font with its metrics; -1 when the DC has no font that can be measured.
int MeasuredFontOf(const DeviceContext& dc, FontMetrics& m) {
    int font = FontOf(dc);
    return font >= 0 && FontEngine::Instance().Metrics(font, m) ? font : -1;
}

// Device pixel advances of each character (the caller's spacing, if given, is in logical units).
std::vector<int> Advances(const DeviceContext& dc, int font, const std::u32string& text, const INT* dx) {
    std::vector<int> adv(text.size());
    for (std::size_t i = 0; i < text.size(); ++i) {
        if (dx) {
            // Each spacing value is scaled and rounded on its own, so 5 units at scale 1.5 become
            // 8 pixels.
            adv[i] = int(std::lround(dx[i] * dc.ScaleX()));
        } else {
            Glyph g;
            adv[i] = FontEngine::Instance().GlyphFor(font, text[i], g) ? g.advance : 0;
        }
    }
    return adv;
}

int Sum(const std::vector<int>& v) {
    long long s = 0;
    for (int a : v) s += a;
    // The total is added up in 64 bits and held within 2^28 either way, so it fits an int and
    // leaves room for adding a pen position.
    return int(std::clamp<long long>(s, -(1 << 28), 1 << 28));
}

// Blends s over d by coverage a (0 to 255), one 8-bit channel at a time; adding 127 rounds to
// nearest. For d = 0, s = 255 and a = 128 the result is 32767 / 255 = 128. The alpha byte is not
// blended but is the OR of both.
std::uint32_t Mix(std::uint32_t d, std::uint32_t s, unsigned a) {
    std::uint32_t out = 0xFF000000u & (d | s);
    for (int sh = 0; sh < 24; sh += 8) {
        unsigned dc = (d >> sh) & 0xFF, sc = (s >> sh) & 0xFF;
        out |= ((sc * a + dc * (255 - a) + 127) / 255) << sh;
    }
    return out;
}

// Draws the glyphs with the pen starting at (x, baseline), device coordinates.
void DrawGlyphs(Canvas& c, int font, const std::u32string& text, const std::vector<int>& adv, int x, int baseline,
                std::uint32_t colour) {
    std::vector<std::uint32_t> row;
    int pen = x;
    for (std::size_t i = 0; i < text.size(); ++i) {
        Glyph g;
        if (FontEngine::Instance().GlyphFor(font, text[i], g) && g.width > 0 && g.height > 0) {
            // Rows grow downwards while g.top counts up from the baseline: baseline 100, top 12
            // and height 15 cover rows 88 to 102.
            RECT gr{pen + g.left, baseline - g.top, pen + g.left + g.width, baseline - g.top + g.height};
            for (const RECT& clip : c.Clip().Rects()) {
                RECT r = zp::Intersection(gr, clip);
                if (zp::IsEmptyRect(r)) continue;
                int n = r.right - r.left;
                row.resize(std::size_t(n));
                for (int y = r.top; y < r.bottom; ++y) {
                    c.Read(y, r.left, n, row.data());
                    // The coverage map holds one byte per pixel, g.width to a row. Offsetting by
                    // the clipped-away rows and columns keeps the map aligned with the screen when
                    // only part of the glyph is visible.
                    const std::uint8_t* cov =
                        &g.coverage[std::size_t(y - gr.top) * std::size_t(g.width) + std::size_t(r.left - gr.left)];
                    for (int k = 0; k < n; ++k)
                        if (cov[k]) row[std::size_t(k)] = Mix(row[std::size_t(k)], colour, cov[k]);
                    c.Write(y, r.left, n, row.data());
                }
                c.Touch(r);
            }
        }
        // The pen moves even when the glyph is missing, has no bitmap or is clipped away, so later
        // characters keep their places.
        pen += adv[i];
    }
}

// One line of text at a device pen position and baseline, with background and decorations.
void DrawLine(DeviceContext& dc, Canvas& c, int font, const FontMetrics& m, const std::u32string& text,
              const std::vector<int>& adv, int x, int baseline, bool opaque) {
    int width = Sum(adv);
    // The background must come first, because glyphs are blended with the pixels already there.
    // Caller-supplied spacing can be negative, hence the test for a positive width.
    if (opaque && width > 0)
        FillDevice(c, RECT{x, baseline - m.ascent, x + width, baseline + m.descent}, ArgbFromColorref(dc.state.bkColor));
    std::uint32_t colour = ArgbFromColorref(dc.state.textColor);
    DrawGlyphs(c, font, text, adv, x, baseline, colour);
    const LOGFONTW& lf = dc.state.font->font;
    // Decorations are a sixteenth of the line height thick, at least one pixel: ascent 26 and
    // descent 6 give 2.
    int thick = std::max(1, (m.ascent + m.descent) / 16);
    if (lf.lfUnderline) {
        int y = baseline + std::max(1, m.descent / 2);
        FillDevice(c, RECT{x, y, x + width, y + thick}, colour);
    }
    if (lf.lfStrikeOut) {
        int y = baseline - m.ascent / 3;
        FillDevice(c, RECT{x, y, x + width, y + thick}, colour);
    }
}

// Strips the '&' prefix markers of DrawTextW ("&&" stands for one '&').
std::u32string StripPrefixes(const std::u32string& s) {
    std::u32string out;
    for (std::size_t i = 0; i < s.size(); ++i) {
        if (s[i] == U'&') {
            // Only a doubled marker leaves a character behind; a lone one is dropped, also at the
            // end of the string. "&Cut && Paste" becomes "Cut & Paste".
            if (i + 1 < s.size() && s[i + 1] == U'&') out.push_back(U'&'), ++i;
            continue;
        }
        out.push_back(s[i]);
    }
    return out;
}

}  // namespace

extern "C" {

// Draws one line without breaking it. The reference point is converted to device pixels first,
// then shifted by the text's width and the font's metrics according to the alignment flags.
BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString, UINT c,
                        const INT* lpDx) {
    // A null string is accepted with a count of zero, which lets a caller use ETO_OPAQUE just to
    // fill a rectangle.
    if (c > 0 && !lpString) return FALSE;
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    Canvas canvas(*dc);
    RECT box{0, 0, 0, 0};
    if (lprect) box = dc->ToDevice(*lprect);
    // This fill has to stay ahead of the return for empty text below.
    if ((options & ETO_OPAQUE) && lprect) FillDevice(canvas, box, ArgbFromColorref(dc->state.bkColor));
    if (c == 0) return TRUE;
    FontMetrics m;
    int font = MeasuredFontOf(*dc, m);
    if (font < 0) return FALSE;
    std::u32string text = DecodeUtf16(lpString, int(std::min<UINT>(c, 1u << 20)));
    std::vector<int> adv = Advances(*dc, font, text, lpDx);
    int width = Sum(adv);
    UINT align = dc->state.textAlign;
    // With TA_UPDATECP the x and y arguments are ignored and the text starts at the DC's current
    // position.
    POINT at = (align & TA_UPDATECP) ? dc->state.position : POINT{x, y};
    POINT p = dc->ToDevice(at);
    // TA_CENTER contains the TA_RIGHT bit, so it is compared as a whole mask and tested first;
    // otherwise centred text would be taken for right-aligned.
    if ((align & TA_CENTER) == TA_CENTER) p.x -= width / 2;
    else if (align & TA_RIGHT) p.x -= width;
    int baseline;
    // TA_BASELINE likewise contains the TA_BOTTOM bit and must be tested first. With y = 100,
    // ascent 26 and descent 6, the baseline lands at 100 for TA_BASELINE, 94 for TA_BOTTOM and 126
    // for top alignment.
    if ((align & TA_BASELINE) == TA_BASELINE) baseline = p.y;
    else if (align & TA_BOTTOM) baseline = p.y - m.descent;
    else baseline = p.y + m.ascent;
    if ((options & ETO_CLIPPED) && lprect) canvas.RestrictClip(box);
    bool opaque = dc->state.bkMode == OPAQUE && !(options & ETO_OPAQUE);
    DrawLine(*dc, canvas, font, m, text, adv, p.x, baseline, opaque);
    if (align & TA_UPDATECP) {
        // The current position moves past the text (in logical units) unless it was centred.
        double sx = dc->ScaleX();
        LONG w = LONG(std::lround(width / (sx > 0 ? sx : 1.0)));
        // Right-aligned text moves the position left, so the next string ends where this one
        // begins.
        if ((align & TA_CENTER) == TA_CENTER) w = 0;
        else if (align & TA_RIGHT) w = -w;
        dc->state.position.x += w;
    }
    return TRUE;
}

BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c) {
    // Rejected before the cast to UINT, where -1 would turn into a huge count.
    if (c < 0) return FALSE;
    return ExtTextOutW(hdc, x, y, 0, nullptr, lpString, UINT(c), nullptr);
}

BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl) {
    if (!psizl || c < 0 || (c > 0 && !lpString)) return FALSE;
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    FontMetrics m;
    int font = MeasuredFontOf(*dc, m);
    if (font < 0) return FALSE;
    std::u32string text = DecodeUtf16(lpString, c);
    // Advances are summed in device pixels and converted once, so rounding does not build up per
    // character. The height comes from the font alone: an empty string measures zero wide but a
    // full line high.
    int width = Sum(Advances(*dc, font, text, nullptr));
    double sx = UsableScale(dc->ScaleX()), sy = UsableScale(dc->ScaleY());
    psizl->cx = LONG(std::lround(width / sx));
    psizl->cy = LONG(std::lround((m.ascent + m.descent) / sy));
    return TRUE;
}

BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm) {
    if (!lptm) return FALSE;
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return FALSE;
    FontMetrics m;
    int font = MeasuredFontOf(*dc, m);
    if (font < 0) return FALSE;
    double sy = UsableScale(dc->ScaleY()), sx = UsableScale(dc->ScaleX());
    auto ly = [&](int v) { return LONG(std::lround(v / sy)); };
    auto lx = [&](int v) { return LONG(std::lround(v / sx)); };
    const LOGFONTW& lf = dc->state.font->font;
    *lptm = TEXTMETRICW{};
    lptm->tmAscent = ly(m.ascent);
    lptm->tmDescent = ly(m.descent);
    // Adds the rounded parts so that height always equals ascent plus descent. At scale 1.5, 13
    // and 4 pixels give 9 + 3 = 12, while rounding 17 / 1.5 directly would give 11.
    lptm->tmHeight = lptm->tmAscent + lptm->tmDescent;
    lptm->tmInternalLeading = ly(m.internalLeading);
    lptm->tmExternalLeading = ly(m.externalLeading);
    lptm->tmAveCharWidth = lx(m.aveCharWidth);
    lptm->tmMaxCharWidth = lx(m.maxCharWidth);
    // The weight is that of the resolved font, whereas the italic, underline and strikeout fields
    // below repeat what the LOGFONT asked for.
    lptm->tmWeight = FontEngine::Instance().Weight(font);
    lptm->tmDigitizedAspectX = 96;
    lptm->tmDigitizedAspectY = 96;
    lptm->tmFirstChar = 0x20;
    lptm->tmLastChar = 0xFFFC;
    lptm->tmDefaultChar = 0x1F;
    lptm->tmBreakChar = 0x20;
    lptm->tmItalic = lf.lfItalic;
    lptm->tmUnderlined = lf.lfUnderline;
    lptm->tmStruckOut = lf.lfStrikeOut;
    // Low bit set means variable pitch (the system's naming is inverted); outline font.
    lptm->tmPitchAndFamily = BYTE((lf.lfPitchAndFamily & 0xF0) | 0x01 | 0x04);
    lptm->tmCharSet = lf.lfCharSet;
    return TRUE;
}

int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName) {
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    int font = FontOf(*dc);
    std::u16string name = font >= 0 ? FontEngine::Instance().FaceName(font) : std::u16string();
    // A null buffer asks for the size needed, terminator included.
    if (!lpName) return int(name.size()) + 1;
    if (c <= 0) return 0;
    // Keeps one place for the terminator: a five-letter name with c = 4 copies three letters and
    // returns 4.
    int n = std::min(int(name.size()), c - 1);
    std::copy_n(name.begin(), n, lpName);
    lpName[n] = 0;
    return n + 1;
}

// Works in three steps: split the text into lines, measure them, then either report the size
// (DT_CALCRECT) or draw line by line. Wrapping, measuring and drawing all take widths from
// advanceOf, so they agree with each other.
int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format) {
    if (!lprc || (!lpchText && cchText != 0)) return 0;
    int len = cchText;
    if (len < 0) {
        len = 0;
        while (lpchText[len]) ++len;
    }
    RefreshWindowDC(hdc);
    GdiLock lock(GdiMutex());
    auto dc = FindDC(hdc);
    if (!dc) return 0;
    FontMetrics m;
    int font = MeasuredFontOf(*dc, m);
    if (font < 0) return 0;
    std::u32string text = DecodeUtf16(lpchText, len);
    if (!(format & DT_NOPREFIX)) text = StripPrefixes(text);
    RECT area = dc->ToDevice(*lprc);
    int areaW = area.right - area.left;
    int lineH = m.ascent + m.descent + ((format & DT_EXTERNALLEADING) ? m.externalLeading : 0);
    Glyph space;
    FontEngine::Instance().GlyphFor(font, U' ', space);
    // Tab stops lie eight average widths apart; the minimum of 1 keeps the modulo in advanceOf
    // from dividing by zero.
    int tab = std::max(1, m.aveCharWidth * 8);

    // Breaks the text into lines: at line ends (unless single line) and, with DT_WORDBREAK, at the
    // last blank before the line would be wider than the rectangle.
    std::vector<std::u32string> lines;
    bool single = format & DT_SINGLELINE;
    std::u32string cur;
    int curW = 0;
    auto advanceOf = [&](char32_t ch, int penX) {
        // A tab's width depends on where it starts: with stops every 56 pixels, a tab at 60 is 52
        // wide and reaches 112, and one exactly on a stop takes the full 56.
        if (ch == U'\t' && (format & DT_EXPANDTABS)) return tab - (penX % tab);
        Glyph g;
        return FontEngine::Instance().GlyphFor(font, ch, g) ? g.advance : 0;
    };
    for (std::size_t i = 0; i < text.size(); ++i) {
        char32_t ch = text[i];
        if (!single && (ch == U'\r' || ch == U'\n')) {
            // A CR LF pair counts as one line end.
            if (ch == U'\r' && i + 1 < text.size() && text[i + 1] == U'\n') ++i;
            lines.push_back(cur);
            cur.clear();
            curW = 0;
            continue;
        }
        if (single && (ch == U'\r' || ch == U'\n')) ch = U' ';
        int a = advanceOf(ch, curW);
        // Blanks never force a break, so they may hang over the edge. Requiring a non-empty line
        // puts at least one character on each, even in a rectangle narrower than a glyph.
        if ((format & DT_WORDBREAK) && !single && curW + a > areaW && !cur.empty() && ch != U' ') {
            std::size_t brk = cur.find_last_of(U' ');
            // The unfinished word moves down and the blank before it is dropped: if the last "o"
            // of "one two" does not fit, "one" is stored and "tw" starts the next line. Without a
            // blank the word is split before ch.
            if (brk != std::u32string::npos) {
                std::u32string rest = cur.substr(brk + 1);
                cur.erase(brk);
                lines.push_back(cur);
                cur = rest;
            } else {
                lines.push_back(cur);
                cur.clear();
            }
            curW = 0;
            // Measured afresh from the line's start, because tab widths change with the pen
            // position.
            for (char32_t r : cur) curW += advanceOf(r, curW);
            a = advanceOf(ch, curW);
        }
        cur.push_back(ch);
        curW += a;
    }
    // The last line is stored even if empty, so empty text still counts as one line high.
    lines.push_back(cur);

    auto lineAdvances = [&](const std::u32string& s) {
        std::vector<int> adv(s.size());
        int pen = 0;
        for (std::size_t i = 0; i < s.size(); ++i) pen += adv[i] = advanceOf(s[i], pen);
        return adv;
    };
    int maxW = 0;
    for (const auto& l : lines) maxW = std::max(maxW, Sum(lineAdvances(l)));
    int totalH = lineH * int(lines.size());
    double sy = UsableScale(dc->ScaleY()), sx = UsableScale(dc->ScaleX());
    int logicalH = int(std::lround(totalH / sy));
    if (format & DT_CALCRECT) {
        // Wrapped text keeps the caller's right edge, since that width decided the breaks;
        // otherwise the edge moves to fit the widest line.
        if (!(format & DT_WORDBREAK) || single) lprc->right = lprc->left + LONG(std::lround(maxW / sx));
        lprc->bottom = lprc->top + logicalH;
        return logicalH;
    }
    int top = area.top;
    // Vertical placement applies to single-line text only. A 40-pixel area with a 32-pixel line
    // leaves 4 pixels above it.
    if (single && (format & DT_VCENTER)) top = area.top + (area.bottom - area.top - lineH) / 2;
    else if (single && (format & DT_BOTTOM)) top = area.bottom - lineH;
    Canvas canvas(*dc);
    if (!(format & DT_NOCLIP)) canvas.RestrictClip(area);
    bool opaque = dc->state.bkMode == OPAQUE;
    for (auto& line : lines) {
        std::vector<int> adv = lineAdvances(line);
        int w = Sum(adv);
        if ((format & DT_END_ELLIPSIS) && w > areaW && !line.empty()) {
            // Cuts the line so that it ends in "..." inside the rectangle.
            std::vector<int> dots = lineAdvances(U"...");
            int dotsW = Sum(dots);
            // With 10-pixel characters, 12 pixels of dots and a 50-pixel area, six characters are
            // cut to three: 30 + 12 fits, 40 + 12 does not. The text may shrink to nothing,
            // leaving just the dots.
            while (!line.empty() && Sum(adv) + dotsW > areaW) {
                line.pop_back();
                adv.pop_back();
            }
            line += U"...";
            adv.insert(adv.end(), dots.begin(), dots.end());
            w = Sum(adv);
        }
        int x = area.left;
        if (format & DT_CENTER) x = area.left + (areaW - w) / 2;
        else if (format & DT_RIGHT) x = area.right - w;
        // Tabs and line ends draw as blanks.
        std::u32string shown = line;
        // Characters are replaced one for one, so adv still matches by index and a tab's blank
        // keeps the tab's width.
        for (auto& ch : shown)
            if (ch == U'\t' || ch == U'\r' || ch == U'\n') ch = U' ';
        DrawLine(*dc, canvas, font, m, shown, adv, x, top + m.ascent, opaque);
        top += lineH;
    }
    return logicalH;
}

}  // extern "C"
