/*
 * Turns the cues active at a given time into one libass event, has libass lay it out, and blends
 * the resulting images onto the caller's frame. Control calls only record state and raise
 * m_bDirty; the track and the images are rebuilt later, inside Render, when the frame size, the
 * cues or that flag demand it. One mutex guards this state, and the private helpers rely on Render
 * already holding it. The images are kept between frames, so an unchanged cue costs only a blend.
 */
#include "subtitle/SubtitleRenderer.h"

#include <ass/ass.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "subtitle/AssImageBlender.h"
#include "subtitle/SamiTextDecoder.h"

namespace zp::subtitle {
namespace {

// libass reports font matching and parsing details; only its errors matter to us.
void AssMessage(int level, const char* fmt, va_list args, void*) {
    // libass counts levels upwards from 0 for fatal, so 0 and 1 are printed and warnings onwards
    // are dropped.
    if (level > 1) return;
    std::fputs("libass: ", stderr);
    std::vfprintf(stderr, fmt, args);
    std::fputc('\n', stderr);
}

// A 1080-line frame gives 67 pixels; below 192 lines the floor of 12 takes over.
int DefaultFontHeight(int frameHeight) { return std::max(12, frameHeight / 16); }

// SAMI's HTML sizes 1..7 scale the base height; larger values are pixel heights.
int SpanFontHeight(int size, int base) {
    // Size 3 is the base height itself. With a base of 67, size 4 gives 67 * 120 / 100 = 80, while
    // size 20 is taken as 20 pixels. The result 0 means no size was given, and BuildEvent then
    // writes no size tag.
    static constexpr int kPercent[7] = {60, 80, 100, 120, 150, 200, 300};
    if (size <= 0) return 0;
    if (size <= 7) return std::max(1, base * kPercent[size - 1] / 100);
    return size;
}

std::string AssColor(uint32_t rgb) {
    char text[16];
    // ASS writes colours blue first, while the input has red in its high byte: 0xFF8000 becomes
    // &H0080FF&.
    std::snprintf(text, sizeof text, "&H%02X%02X%02X&", rgb & 0xFF, (rgb >> 8) & 0xFF, (rgb >> 16) & 0xFF);
    return text;
}

// Names and text go into override blocks; characters that would end or open one are removed
// from names and escaped in text.
std::string SanitizeFace(const std::string& face) {
    std::string out;
    for (char c : face) {
        // The comma and line breaks matter for the Style line in ResetTrack, where they would end
        // the font field or the line.
        if (c != '\\' && c != '{' && c != '}' && c != ',' && c != '\n' && c != '\r') out.push_back(c);
    }
    return out;
}

std::string EscapeText(const std::string& text) {
    std::string out;
    out.reserve(text.size() + 8);
    for (char c : text) {
        switch (c) {
        case '\n': out += "\\N"; break;
        case '{': out += "\\{"; break;
        case '}': out += "\\}"; break;
        // A word joiner after the backslash keeps "\N", "\h" and "\n" in the text literal.
        case '\\': out += "\\\xE2\x81\xA0"; break;
        default: out.push_back(c);
        }
    }
    return out;
}

}  // namespace

// Each early return leaves m_pRenderer null, the one thing IsReady and Render test to know that
// setup failed.
CSubtitleRenderer::CSubtitleRenderer() {
    m_pLibrary = ass_library_init();
    if (!m_pLibrary) return;
    ass_set_message_cb(m_pLibrary, AssMessage, nullptr);
    ass_set_extract_fonts(m_pLibrary, 0);
    m_pRenderer = ass_renderer_init(m_pLibrary);
    if (!m_pRenderer) return;
    ass_set_shaper(m_pRenderer, ASS_SHAPING_COMPLEX);
    ass_set_hinting(m_pRenderer, ASS_HINTING_NONE);
    // The fontconfig scan happens here, once; faces missing a glyph fall back through fontconfig.
    ass_set_fonts(m_pRenderer, nullptr, SubtitleStyle::kDefaultFace, ASS_FONTPROVIDER_FONTCONFIG, nullptr, 1);
}

// The track and the renderer were made from the library, so the library must go last.
CSubtitleRenderer::~CSubtitleRenderer() {
    if (m_pTrack) ass_free_track(m_pTrack);
    if (m_pRenderer) ass_renderer_done(m_pRenderer);
    if (m_pLibrary) ass_library_done(m_pLibrary);
}

bool CSubtitleRenderer::IsReady() const { return m_pRenderer != nullptr; }

void CSubtitleRenderer::SetDocument(std::shared_ptr<const CSamiDocument> document) {
    std::lock_guard lock(m_mutex);
    m_pDocument = std::move(document);
    m_nClass = m_pDocument ? m_pDocument->ChooseClass(0, SystemLanguageTag()) : -1;
    m_bDirty = true;
}

std::shared_ptr<const CSamiDocument> CSubtitleRenderer::Document() const {
    std::lock_guard lock(m_mutex);
    return m_pDocument;
}

bool CSubtitleRenderer::SelectClass(int classIndex) {
    std::lock_guard lock(m_mutex);
    if (!m_pDocument || classIndex < 0 || static_cast<size_t>(classIndex) >= m_pDocument->m_classes.size()) {
        return false;
    }
    // Choosing the class already shown leaves the images valid and costs no new layout.
    if (m_nClass != classIndex) {
        m_nClass = classIndex;
        m_bDirty = true;
    }
    return true;
}

bool CSubtitleRenderer::SelectClassWithCues(int classIndex) {
    std::lock_guard lock(m_mutex);
    if (!m_pDocument || classIndex < 0 || static_cast<size_t>(classIndex) >= m_pDocument->m_classes.size()) {
        return false;
    }
    // The comparison uses the class the document settled on, not the one asked for, since the two
    // can differ.
    const int chosen = m_pDocument->ChooseClass(classIndex, SystemLanguageTag());
    if (m_nClass != chosen) {
        m_nClass = chosen;
        m_bDirty = true;
    }
    return true;
}

int CSubtitleRenderer::SelectedClass() const {
    std::lock_guard lock(m_mutex);
    return m_nClass;
}

void CSubtitleRenderer::SetStyle(const SubtitleStyle& style) {
    std::lock_guard lock(m_mutex);
    // Setting an equal style again keeps the track and the images. Otherwise the size is zeroed
    // below, which no frame accepted by Render can match, so the next one drawn goes through
    // ResetTrack.
    if (m_style == style) return;
    m_style = style;
    // The style lives in the track header, so the track is made again at the next frame.
    m_nWidth = m_nHeight = 0;
    m_bDirty = true;
}

SubtitleStyle CSubtitleRenderer::Style() const {
    std::lock_guard lock(m_mutex);
    return m_style;
}

void CSubtitleRenderer::Show(bool show) {
    std::lock_guard lock(m_mutex);
    m_bShow = show;
}

bool CSubtitleRenderer::IsShown() const {
    std::lock_guard lock(m_mutex);
    return m_bShow;
}

uint64_t CSubtitleRenderer::LayoutPasses() const {
    std::lock_guard lock(m_mutex);
    return m_nLayoutPasses;
}

void CSubtitleRenderer::ResetTrack(int width, int height) {
    if (m_pTrack) ass_free_track(m_pTrack);
    // The old images must not outlive their track. If no new track can be made, Render draws
    // nothing and tries again at the next frame that has cues.
    m_pImages = nullptr;
    m_pTrack = ass_new_track(m_pLibrary);
    if (!m_pTrack) return;
    const std::string face = SanitizeFace(m_style.m_strFace.empty() ? SubtitleStyle::kDefaultFace : m_style.m_strFace);
    const int fontHeight = m_style.m_nFontHeightPx > 0 ? m_style.m_nFontHeightPx : DefaultFontHeight(height);
    const int margin = m_style.m_nBottomMarginPx >= 0 ? m_style.m_nBottomMarginPx : height / 20;
    const int outline = std::max(0, m_style.m_nOutlinePx);
    // ASS style fields write true as -1.
    const int bold = m_style.m_nWeight >= 600 ? -1 : 0;
    char header[1024];
    // PlayResX and PlayResY equal the frame size, so font height, outline and margins are all in
    // frame pixels. With default settings a 1920x1080 frame gets side margins of 96 and a bottom
    // margin of 54.
    std::snprintf(header, sizeof header,
                  "[Script Info]\nScriptType: v4.00+\nPlayResX: %d\nPlayResY: %d\n"
                  "ScaledBorderAndShadow: yes\nWrapStyle: 0\n\n"
                  "[V4+ Styles]\nFormat: Name, Fontname, Fontsize, PrimaryColour, SecondaryColour, "
                  "OutlineColour, BackColour, Bold, Italic, Underline, StrikeOut, ScaleX, ScaleY, "
                  "Spacing, Angle, BorderStyle, Outline, Shadow, Alignment, MarginL, MarginR, MarginV, Encoding\n"
                  "Style: Default,%s,%d,&H00%02X%02X%02X,&H00FFFFFF,&H00000000,&H80000000,%d,0,0,0,"
                  "100,100,0,0,1,%d,0,2,%d,%d,%d,1\n\n"
                  "[Events]\nFormat: Layer, Start, End, Style, Name, MarginL, MarginR, MarginV, Effect, Text\n",
                  width, height, face.c_str(), fontHeight, m_style.m_byBlue, m_style.m_byGreen, m_style.m_byRed,
                  bold, outline, width / 20, width / 20, margin);
    ass_process_codec_private(m_pTrack, header, static_cast<int>(std::strlen(header)));
}

void CSubtitleRenderer::BuildEvent(const std::vector<size_t>& cues) {
    // Earlier events must go first, or the old text would show together with the new, as all
    // events cover the same time.
    ass_flush_events(m_pTrack);
    const int base = m_style.m_nFontHeightPx > 0 ? m_style.m_nFontHeightPx : DefaultFontHeight(m_nHeight);
    std::string text;
    for (size_t n = 0; n < cues.size(); ++n) {
        if (n > 0) text += "\\N";
        for (const SamiSpan& span : m_pDocument->m_cues[cues[n]].m_spans) {
            const SamiTextStyle& s = span.m_style;
            // \r returns to the Default style, so nothing set by one span leaks into the next. A
            // bold span in 0xFF8000 starts with {\r\c&H0080FF&\b1}.
            text += "{\\r";
            if (s.m_rgbColor) text += "\\c" + AssColor(*s.m_rgbColor);
            if (!s.m_strFace.empty()) text += "\\fn" + SanitizeFace(Utf16ToUtf8(s.m_strFace));
            if (int fs = SpanFontHeight(s.m_nSize, base); fs > 0) text += "\\fs" + std::to_string(fs);
            if (s.m_bBold) text += "\\b1";
            if (s.m_bItalic) text += "\\i1";
            if (s.m_bUnderline) text += "\\u1";
            text += "}";
            text += EscapeText(Utf16ToUtf8(span.m_strText));
        }
    }
    const int id = ass_alloc_event(m_pTrack);
    if (id < 0) return;
    ASS_Event& event = m_pTrack->events[id];
    event.Start = 0;
    // The event starts at 0 and lasts a year, and Render always asks libass for time 0. Cue timing
    // is thus decided by ActiveCues alone.
    event.Duration = 1000LL * 3600 * 24 * 365;
    event.ReadOrder = 0;
    event.Layer = 0;
    event.Style = m_pTrack->default_style;
    // libass releases event text with free when events are flushed or the track is freed, so it
    // needs its own malloc'd copy.
    event.Text = strdup(text.c_str());
}

bool CSubtitleRenderer::Render(const SubtitleFrame& frame, int64_t timeMs) {
    std::lock_guard lock(m_mutex);
    if (!m_bShow || !m_pDocument || !m_pRenderer) return false;
    if (frame.m_nWidth <= 0 || frame.m_nHeight <= 0 || frame.m_planes[0] == nullptr) return false;
    std::vector<size_t> cues = m_pDocument->ActiveCues(m_nClass, timeMs);
    // Leaving here keeps m_shownCues and the images, so the same cue returning after a gap needs
    // no new layout.
    if (cues.empty()) return false;

    if (frame.m_nWidth != m_nWidth || frame.m_nHeight != m_nHeight || !m_pTrack) {
        m_nWidth = frame.m_nWidth;
        m_nHeight = frame.m_nHeight;
        ass_set_frame_size(m_pRenderer, m_nWidth, m_nHeight);
        ass_set_storage_size(m_pRenderer, m_nWidth, m_nHeight);
        ResetTrack(m_nWidth, m_nHeight);
        // The cue indices may be the same as before, so only this flag forces the new, empty track
        // to be filled.
        m_bDirty = true;
    }
    if (!m_pTrack) return false;
    // A cue that stays up for 50 frames is laid out at the first and only blended at the other 49.
    if (m_bDirty || cues != m_shownCues) {
        BuildEvent(cues);
        int changed = 0;
        m_pImages = ass_render_frame(m_pRenderer, m_pTrack, 0, &changed);
        m_shownCues = std::move(cues);
        m_bDirty = false;
        ++m_nLayoutPasses;
    }
    // Cues that produce no images end here; they are already recorded as shown, so they are not
    // laid out again each frame.
    if (!m_pImages) return false;
    // Each frame brings its own pixels, so blending is repeated even when the images are reused.
    // The lock is still held, which keeps control calls from changing state midway.
    BlendAssImages(m_pImages, frame);
    return true;
}

}  // namespace zp::subtitle
