/*
 * Turns SAMI markup into a document of language classes and timed cues. LoadFile reads the bytes,
 * Parse decodes them to UTF-16, and ParseText runs a SamiReader over the text. The reader walks
 * the text once: tags set the time, class and style, text collects in styled spans, and Flush
 * turns a finished element into a raw entry. A cue's end depends on the entries after it, so
 * Finish sorts the entries and works the ends out backwards. The reader's methods share the state
 * of the open element, which BeginElement resets.
 */
#include "subtitle/SamiParser.h"

#include <algorithm>
#include <array>
#include <cerrno>
#include <sys/stat.h>
#include <unistd.h>
#include <map>
#include <vector>

#include <zp/RegularFile.h>
#include <zp/WideText.h>

#include "subtitle/SamiTextDecoder.h"

namespace zp::subtitle {
namespace {

constexpr char16_t kNbsp = 0x00A0;
// Cap for times read from a file. It lies far below kSamiOpenEnd, so no start time can be taken
// for an open end.
constexpr int64_t kMaxTimeMs = 1'000'000'000'000'000LL;

// Folds ASCII letters only. Other characters, such as Korean in a class name, must match exactly.
char16_t Fold(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

std::u16string FoldString(std::u16string_view s) {
    std::u16string out(s);
    for (char16_t& c : out) c = Fold(c);
    return out;
}

bool IsSpace(char16_t c) { return c == u' ' || c == u'\t' || c == u'\r' || c == u'\n' || c == u'\f'; }
bool IsAsciiAlpha(char16_t c) { return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z'); }

bool StartsWithNoCase(std::u16string_view s, size_t pos, std::u16string_view prefix) {
    // The length test comes first, so a prefix that would run past the end is a plain mismatch and
    // the loop needs no bounds checks.
    if (pos + prefix.size() > s.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i) {
        if (Fold(s[pos + i]) != Fold(prefix[i])) return false;
    }
    return true;
}

size_t FindNoCase(std::u16string_view s, size_t from, std::u16string_view needle) {
    if (needle.empty() || s.size() < needle.size()) return std::u16string_view::npos;
    for (size_t i = from; i + needle.size() <= s.size(); ++i) {
        if (StartsWithNoCase(s, i, needle)) return i;
    }
    return std::u16string_view::npos;
}

std::u16string_view Trim(std::u16string_view s) {
    size_t b = 0, e = s.size();
    while (b < e && IsSpace(s[b])) ++b;
    while (e > b && IsSpace(s[e - 1])) --e;
    return s.substr(b, e - b);
}

std::u16string_view Unquote(std::u16string_view s) {
    s = Trim(s);
    // Quotes go only when both ends carry the same one, and the length test keeps a lone quote
    // from counting as both. Spaces inside the quotes stay.
    if (s.size() >= 2 && (s.front() == u'"' || s.front() == u'\'') && s.back() == s.front()) {
        s = s.substr(1, s.size() - 2);
    }
    return s;
}

struct Tag {
    bool m_bClosing = false;
    std::u16string m_strName;  // lower case
    std::vector<std::pair<std::u16string, std::u16string>> m_attributes;  // names lower case

    // Names are stored folded, so the argument must be lower case. The first of several equal
    // attributes wins, and the pointer is valid only as long as the tag.
    const std::u16string* Attribute(std::u16string_view name) const {
        for (const auto& [key, value] : m_attributes) {
            if (key == name) return &value;
        }
        return nullptr;
    }
};

// Splits the inside of "<...>" into a name and attributes (values quoted or not).
Tag ParseTag(std::u16string_view body) {
    Tag tag;
    size_t i = 0;
    while (i < body.size() && IsSpace(body[i])) ++i;
    if (i < body.size() && body[i] == u'/') {
        tag.m_bClosing = true;
        ++i;
    }
    // The name also stops at '/', so "br/" reads as "br".
    while (i < body.size() && !IsSpace(body[i]) && body[i] != u'/' && body[i] != u'>') {
        tag.m_strName.push_back(Fold(body[i]));
        ++i;
    }
    while (i < body.size()) {
        while (i < body.size() && (IsSpace(body[i]) || body[i] == u'/')) ++i;
        if (i >= body.size()) break;
        std::u16string name;
        while (i < body.size() && !IsSpace(body[i]) && body[i] != u'=' && body[i] != u'/') {
            name.push_back(Fold(body[i]));
            ++i;
        }
        while (i < body.size() && IsSpace(body[i])) ++i;
        std::u16string value;
        if (i < body.size() && body[i] == u'=') {
            ++i;
            while (i < body.size() && IsSpace(body[i])) ++i;
            if (i < body.size() && (body[i] == u'"' || body[i] == u'\'')) {
                // Inside quotes spaces and '=' belong to the value. A missing closing quote lets
                // the value run to the end of the tag.
                const char16_t quote = body[i++];
                while (i < body.size() && body[i] != quote) value.push_back(body[i++]);
                if (i < body.size()) ++i;
            } else {
                while (i < body.size() && !IsSpace(body[i])) value.push_back(body[i++]);
            }
        }
        // A stray '=' has no name, so its value is read and dropped. It is still consumed, which
        // keeps the loop moving forward.
        if (!name.empty()) tag.m_attributes.emplace_back(std::move(name), std::move(value));
    }
    return tag;
}

// Decodes the entity at text[pos] == '&' into out; returns the characters consumed (1 when it is
// not an entity we know, so the '&' stays literal).
size_t DecodeEntity(std::u16string_view text, size_t pos, std::u16string& out) {
    const size_t semi = text.find(u';', pos + 1);
    // The distance limit keeps a plain '&' from pairing with a semicolon much later in the text.
    // Only the '&' is consumed, so what follows is read as normal text.
    if (semi == std::u16string_view::npos || semi - pos > 12) {
        out.push_back(u'&');
        return 1;
    }
    const std::u16string name = FoldString(text.substr(pos + 1, semi - pos - 1));
    static const std::array<std::pair<std::u16string_view, char16_t>, 6> kNamed = {{
        {u"amp", u'&'}, {u"lt", u'<'}, {u"gt", u'>'}, {u"quot", u'"'}, {u"nbsp", kNbsp}, {u"apos", u'\''},
    }};
    for (const auto& [entity, ch] : kNamed) {
        if (name == entity) {
            out.push_back(ch);
            return semi - pos + 1;
        }
    }
    if (name.size() >= 2 && name[0] == u'#') {
        const bool hex = name[1] == u'x';
        uint32_t value = 0;
        size_t digits = 0;
        // For "&#x41;" the name is "#x41", so k starts at 2 and the value goes 4, then 4 * 16 + 1
        // = 65, the letter A. "&#65;" starts at 1 and counts in tens.
        for (size_t k = hex ? 2 : 1; k < name.size(); ++k) {
            const char16_t c = name[k];
            uint32_t d;
            if (c >= u'0' && c <= u'9') {
                d = c - u'0';
            } else if (hex && c >= u'a' && c <= u'f') {
                d = c - u'a' + 10;
            } else {
                // Any wrong digit voids the whole number, and the zero count sends it to the
                // literal '&' below.
                digits = 0;
                break;
            }
            value = value * (hex ? 16 : 10) + d;
            if (value > 0x10FFFF) value = 0x110000;  // stays out of range without overflowing
            ++digits;
        }
        if (digits > 0) {
            // &#0; is no character either: it reads as U+FFFD, like a surrogate or too large a value.
            zp::AppendUtf16(out, value == 0 ? U'\uFFFD' : static_cast<char32_t>(value));
            return semi - pos + 1;
        }
    }
    out.push_back(u'&');
    return 1;
}

std::optional<uint32_t> ParseColor(std::u16string_view value) {
    // Folding first lets the tables hold lower case only, and lets hexDigit test just a to f.
    std::u16string v = FoldString(Unquote(value));
    static const std::array<std::pair<std::u16string_view, uint32_t>, 19> kNames = {{
        {u"black", 0x000000}, {u"white", 0xFFFFFF}, {u"red", 0xFF0000}, {u"lime", 0x00FF00},
        {u"green", 0x008000}, {u"blue", 0x0000FF}, {u"yellow", 0xFFFF00}, {u"cyan", 0x00FFFF},
        {u"aqua", 0x00FFFF}, {u"magenta", 0xFF00FF}, {u"fuchsia", 0xFF00FF}, {u"gray", 0x808080},
        {u"grey", 0x808080}, {u"silver", 0xC0C0C0}, {u"maroon", 0x800000}, {u"navy", 0x000080},
        {u"olive", 0x808000}, {u"purple", 0x800080}, {u"orange", 0xFFA500},
    }};
    for (const auto& [name, rgb] : kNames) {
        if (v == name) return rgb;
    }
    // The '#' is optional, so "ff8800" and "#ff8800" give the same colour.
    if (!v.empty() && v[0] == u'#') v.erase(0, 1);
    auto hexDigit = [](char16_t c) -> int {
        if (c >= u'0' && c <= u'9') return c - u'0';
        if (c >= u'a' && c <= u'f') return c - u'a' + 10;
        return -1;
    };
    if (v.size() != 6 && v.size() != 3) return std::nullopt;
    uint32_t rgb = 0;
    for (char16_t c : v) {
        const int d = hexDigit(c);
        if (d < 0) return std::nullopt;
        // In the short form each digit is doubled, since d * 17 turns 0xF into 0xFF. "#f80"
        // becomes 0xFF, 0x88, 0x00, that is 0xFF8800. The long form shifts in one digit at a time.
        rgb = (rgb << (v.size() == 3 ? 8 : 4)) | static_cast<uint32_t>(v.size() == 3 ? d * 17 : d);
    }
    return rgb;
}

// Returns 0 when there is no number, which the caller takes as no change. Text after the digits is
// ignored, so "24px" is 24.
int ParseFontSize(std::u16string_view value) {
    std::u16string_view v = Unquote(value);
    if (v.empty()) return 0;
    int sign = 0;
    if (v[0] == u'+' || v[0] == u'-') {
        sign = v[0] == u'+' ? 1 : -1;
        v.remove_prefix(1);
    }
    int n = 0;
    size_t digits = 0;
    // Stopping once n reaches 10000 prevents overflow on long digit runs. The result is capped at
    // 1000 anyway.
    while (digits < v.size() && v[digits] >= u'0' && v[digits] <= u'9' && n < 10000) {
        n = n * 10 + (v[digits] - u'0');
        ++digits;
    }
    if (digits == 0) return 0;
    // Signed sizes count from HTML's normal size 3: "+2" gives 5, and "-5" gives -2, which is
    // raised to 1.
    if (sign != 0) return std::clamp(3 + sign * n, 1, 7);
    return std::min(n, 1000);
}

// Reads the leading digits, so "1500ms" is 1500. A missing value, or one that doesn't begin with a
// digit after an optional plus, gives nothing, and the SYNC then has no time.
std::optional<int64_t> ParseTime(const std::u16string* value) {
    if (!value) return std::nullopt;
    std::u16string_view v = Trim(*value);
    if (!v.empty() && v[0] == u'+') v.remove_prefix(1);
    int64_t ms = 0;
    size_t digits = 0;
    while (digits < v.size() && v[digits] >= u'0' && v[digits] <= u'9') {
        // Digits are added only while below the cap, so the largest value reached is under ten
        // times the cap and fits in 64 bits. The remaining digits are still counted.
        if (ms < kMaxTimeMs) ms = ms * 10 + (v[digits] - u'0');
        ++digits;
    }
    if (digits == 0) return std::nullopt;
    return std::min(ms, kMaxTimeMs);
}

// One <SYNC>/<P> element as read, before end times are known.
struct RawEntry {
    int64_t m_llStartMs = 0;
    std::u16string m_strClassKey;  // folded class name; empty for classless
    std::u16string m_strClass;
    std::vector<SamiSpan> m_spans;
    bool m_bEndMarker = false;   // blank text: ends the previous cue of its class
    bool m_bEndsAll = false;     // a SYNC with nothing in it: ends every class
};

// A non-breaking space counts as blank here, although AppendText keeps it as text. That makes "<P
// Class=KRCC>&nbsp;" an end marker. No spans at all is blank too.
bool IsBlank(const std::vector<SamiSpan>& spans) {
    for (const SamiSpan& span : spans) {
        for (char16_t c : span.m_strText) {
            if (!IsSpace(c) && c != kNbsp) return false;
        }
    }
    return true;
}

// Removes spaces at the ends of lines and of the cue, and drops spans left empty.
void TrimSpans(std::vector<SamiSpan>& spans) {
    // Leading spaces of each line are never appended; trailing ones are removed here.
    for (size_t s = 0; s < spans.size(); ++s) {
        std::u16string& text = spans[s].m_strText;
        // Runs from the back so that erasing a character leaves the positions still to be visited
        // unchanged.
        for (size_t i = text.size(); i-- > 0;) {
            if (text[i] != u' ') continue;
            // A space is trailing when only spaces follow it up to a line break or the end.
            bool trailing = true;
            // The look ahead crosses spans. In "<b>Hi </b><br>" the space and the line break lie
            // in different spans, so AppendRaw could not remove the space and it is found here.
            size_t ss = s, ii = i + 1;
            while (ss < spans.size()) {
                const std::u16string& t = spans[ss].m_strText;
                if (ii < t.size()) {
                    if (t[ii] == u'\n') break;
                    if (t[ii] != u' ') { trailing = false; break; }
                    ++ii;
                } else {
                    ++ss;
                    ii = 0;
                }
            }
            if (trailing) text.erase(i, 1);
        }
    }
    // Line breaks at the very end carry nothing.
    while (!spans.empty()) {
        std::u16string& text = spans.back().m_strText;
        while (!text.empty() && text.back() == u'\n') text.pop_back();
        if (!text.empty()) break;
        spans.pop_back();
    }
    // Spans emptied in the middle remain after the loop above, which only looks at the last one,
    // so they are removed here.
    std::erase_if(spans, [](const SamiSpan& span) { return span.m_strText.empty(); });
}

// Cuts the cue's text after `limit` UTF-16 units, keeping a surrogate pair whole (the cut moves
// before its first half) and dropping the spans after the cut.
void LimitSpans(std::vector<SamiSpan>& spans, size_t limit) {
    size_t used = 0;
    for (size_t s = 0; s < spans.size(); ++s) {
        std::u16string& text = spans[s].m_strText;
        if (used + text.size() <= limit) {
            used += text.size();
            continue;
        }
        // With a limit of 5 and spans "abc" and "defg", 3 units are used and 2 kept, so the cue
        // ends as "abcde" and later spans go.
        size_t keep = limit - used;
        if (keep > 0 && keep < text.size() && text[keep - 1] >= 0xD800 && text[keep - 1] <= 0xDBFF) --keep;
        text.resize(keep);
        spans.resize(s + 1);
        return;
    }
}

class SamiReader {
public:
    // Keeps only a view, so the text must outlive the reader. The document that Read returns owns
    // its strings.
    explicit SamiReader(std::u16string_view text) : m_text(text) {}

    // Each pass handles one piece, a text run, a comment or a tag, and moves pos past it. Meant
    // for one call per reader, because the entries and classes collect in its members.
    CSamiDocument Read() {
        size_t pos = 0;
        const size_t n = m_text.size();
        while (pos < n) {
            if (m_text[pos] != u'<') {
                size_t next = m_text.find(u'<', pos);
                if (next == std::u16string_view::npos) next = n;
                AppendText(m_text.substr(pos, next - pos));
                pos = next;
                continue;
            }
            if (StartsWithNoCase(m_text, pos, u"<!--")) {
                const size_t end = m_text.find(u"-->", pos + 4);
                // A comment that is never closed swallows the rest of the text.
                pos = end == std::u16string_view::npos ? n : end + 3;
                continue;
            }
            const char16_t after = pos + 1 < n ? m_text[pos + 1] : u' ';
            if (!IsAsciiAlpha(after) && after != u'/' && after != u'!') {
                AppendText(m_text.substr(pos, 1));  // a lone '<' is text
                ++pos;
                continue;
            }
            const size_t gt = m_text.find(u'>', pos + 1);
            if (gt == std::u16string_view::npos) break;  // an unterminated tag ends the file
            const Tag tag = ParseTag(m_text.substr(pos + 1, gt - pos - 1));
            pos = gt + 1;
            if (!tag.m_bClosing && tag.m_strName == u"style") {
                // The block is taken whole and handed to the rule reader, so its content never
                // reaches AppendText or HandleTag. Without an end tag it runs to the end of the
                // text.
                const size_t close = FindNoCase(m_text, pos, u"</style");
                const size_t cssEnd = close == std::u16string_view::npos ? n : close;
                ReadStyleBlock(m_text.substr(pos, cssEnd - pos));
                if (close == std::u16string_view::npos) {
                    pos = n;
                } else {
                    const size_t closeGt = m_text.find(u'>', close);
                    pos = closeGt == std::u16string_view::npos ? n : closeGt + 1;
                }
                continue;
            }
            HandleTag(tag);
        }
        // The last SYNC usually has no tag after it to end it, so its element is recorded here
        // before the times are worked out.
        Flush(true);
        return Finish();
    }

private:
    void HandleTag(const Tag& tag) {
        const std::u16string& name = tag.m_strName;
        if (name == u"sync" && !tag.m_bClosing) {
            // The previous SYNC is often left unclosed, so the next one ends it. This must come
            // before m_llSyncMs changes, because Flush stamps the entry with it.
            Flush(true);
            const std::optional<int64_t> start = ParseTime(tag.Attribute(u"start"));
            // A SYNC without a readable start leaves this false, and its text is dropped until the
            // next valid one.
            m_bInSync = start.has_value();
            m_llSyncMs = start.value_or(0);
            m_bSyncHadP = false;
            BeginElement(u"");
        } else if (name == u"sync" || name == u"body" || name == u"sami") {
            if (tag.m_bClosing) {
                Flush(true);
                m_bInSync = false;
            }
        } else if (name == u"p" && !tag.m_bClosing) {
            // Text standing before the first P of a SYNC is recorded here as a classless cue. A
            // closing P has no effect, so text after it still belongs to the element.
            Flush(false);
            m_bSyncHadP = true;
            const std::u16string* cls = tag.Attribute(u"class");
            BeginElement(cls ? std::u16string(Trim(*cls)) : std::u16string());
            // Set after BeginElement, which clears it.
            m_bElementIsP = true;
        } else if (name == u"br") {
            AppendRaw(u"\n");
        } else if (name == u"font") {
            if (tag.m_bClosing) {
                // The bottom style always stays, so m_styles.back() is valid even with more
                // closing tags than opening ones.
                if (m_styles.size() > 1) m_styles.pop_back();
                return;
            }
            // A nested font starts from the one around it, so a tag that sets only the colour
            // keeps the outer face and size.
            SamiTextStyle style = m_styles.back();
            if (const auto* color = tag.Attribute(u"color")) {
                if (auto rgb = ParseColor(*color)) style.m_rgbColor = rgb;
            }
            if (const auto* face = tag.Attribute(u"face")) {
                const std::u16string_view f = Unquote(*face);
                if (!f.empty()) style.m_strFace = std::u16string(f);
            }
            if (const auto* size = tag.Attribute(u"size")) {
                if (int s = ParseFontSize(*size); s > 0) style.m_nSize = s;
            }
            if (m_styles.size() < 64) m_styles.push_back(std::move(style));
        } else if (name == u"b" || name == u"strong") {
            Count(m_nBold, tag.m_bClosing);
        } else if (name == u"i" || name == u"em") {
            Count(m_nItalic, tag.m_bClosing);
        } else if (name == u"u") {
            Count(m_nUnderline, tag.m_bClosing);
        }
        // Every other tag is markup we do not show.
    }

    // Bold, italic and underline are counted apart from the font stack, so tags closed in a
    // crossed order still work. The count never goes below zero, so a stray closing tag cannot
    // cancel a later opening one.
    static void Count(int& counter, bool closing) {
        if (closing) {
            if (counter > 0) --counter;
        } else if (counter < 64) {
            ++counter;
        }
    }

    // Styles do not carry over from one element to the next: an unclosed font or bold ends here.
    void BeginElement(std::u16string cls) {
        m_strClass = std::move(cls);
        m_bElementIsP = false;
        m_spans.clear();
        m_nCueChars = 0;
        m_styles.assign(1, SamiTextStyle{});
        m_nBold = m_nItalic = m_nUnderline = 0;
    }

    SamiTextStyle CurrentStyle() const {
        SamiTextStyle style = m_styles.back();
        style.m_bBold = m_nBold > 0;
        style.m_bItalic = m_nItalic > 0;
        style.m_bUnderline = m_nUnderline > 0;
        return style;
    }

    // Returns the text to append to, opening a new span only when the style differs from the last
    // one. The reference holds only until m_spans changes again.
    std::u16string& CurrentSpanText() {
        SamiTextStyle style = CurrentStyle();
        if (m_spans.empty() || !(m_spans.back().m_style == style)) {
            m_spans.push_back(SamiSpan{std::u16string(), std::move(style)});
        }
        return m_spans.back().m_strText;
    }

    // Skips empty spans to find the last character written. A space counts as well, so "a <b> b"
    // keeps one space across the change of style.
    bool AtLineStart() const {
        for (auto it = m_spans.rbegin(); it != m_spans.rend(); ++it) {
            if (!it->m_strText.empty()) {
                const char16_t last = it->m_strText.back();
                return last == u'\n' || last == u' ';
            }
        }
        return true;
    }

    // Appends markup-free text: entities decoded, white space collapsed as in HTML.
    void AppendText(std::u16string_view raw) {
        // Text past a cue's limit is cut when the cue is recorded: no need to keep it meanwhile.
        if (!m_bInSync || m_nCueChars > CSamiParser::kMaxCueChars) return;
        // Entities are decoded before spaces are collapsed, so a "&#32;" folds like a typed space,
        // while "&nbsp;" is not in IsSpace and survives.
        std::u16string decoded;
        for (size_t i = 0; i < raw.size();) {
            if (raw[i] == u'&') {
                i += DecodeEntity(raw, i, decoded);
            } else {
                decoded.push_back(raw[i++]);
            }
        }
        std::u16string collapsed;
        bool pendingSpace = false;
        for (char16_t c : decoded) {
            if (IsSpace(c)) {
                // A run of white space is only noted here. One space is written when the next
                // character comes, unless it would start a line: "  Hi \n there" becomes "Hi
                // there".
                pendingSpace = true;
                continue;
            }
            if (pendingSpace) {
                const bool lineStart = collapsed.empty() ? AtLineStart() : collapsed.back() == u'\n';
                if (!lineStart) collapsed.push_back(u' ');
                pendingSpace = false;
            }
            collapsed.push_back(c);
        }
        // Keeps one space at the end, because the next run may go on after a tag, as in "one
        // <i>two</i>". TrimSpans removes it if nothing follows.
        if (pendingSpace && !(collapsed.empty() ? AtLineStart() : false)) collapsed.push_back(u' ');
        if (!collapsed.empty()) CurrentSpanText() += collapsed;
        m_nCueChars += collapsed.size();
    }

    void AppendRaw(std::u16string_view text) {
        if (!m_bInSync || m_nCueChars > CSamiParser::kMaxCueChars) return;
        std::u16string& out = CurrentSpanText();
        // A break replaces the space that precedes it.
        if (!out.empty() && out.back() == u' ') out.pop_back();
        out += text;
        m_nCueChars += text.size();
    }

    // Records the element read so far. atSyncEnd is true when the whole SYNC ends here.
    void Flush(bool atSyncEnd) {
        if (!m_bInSync) {
            // Nothing outside a valid SYNC has a time, so it is thrown away.
            m_spans.clear();
            m_nCueChars = 0;
            return;
        }
        RawEntry entry;
        entry.m_llStartMs = m_llSyncMs;
        entry.m_strClass = m_strClass;
        entry.m_strClassKey = FoldString(m_strClass);
        if (!IsBlank(m_spans)) {
            entry.m_spans = std::move(m_spans);
            // The limit is applied before trimming, since the cut itself can leave a space or a
            // line break at the end.
            LimitSpans(entry.m_spans, CSamiParser::kMaxCueChars);
            TrimSpans(entry.m_spans);
            // Blank elements take the branches below: a blank P ends its own class, and a SYNC
            // without any P ends all of them. White space before the first P is neither and leaves
            // no entry.
            m_entries.push_back(std::move(entry));
        } else if (m_bElementIsP) {
            entry.m_bEndMarker = true;
            m_entries.push_back(std::move(entry));
        } else if (atSyncEnd && !m_bSyncHadP) {
            entry.m_bEndMarker = true;
            entry.m_bEndsAll = true;
            m_entries.push_back(std::move(entry));
        }
        m_spans.clear();
        m_nCueChars = 0;
        m_bElementIsP = false;
        // After the last element the SYNC is over, so text up to the next one is ignored.
        if (atSyncEnd) m_bInSync = false;
    }

    void ReadStyleBlock(std::u16string_view css) {
        std::u16string text(css);
        // Comment wrappers and C comments are not rules.
        for (std::u16string_view marker : {std::u16string_view(u"<!--"), std::u16string_view(u"-->")}) {
            for (size_t at = text.find(marker); at != std::u16string::npos; at = text.find(marker, at)) {
                // Only the markers go, because style rules are often wrapped in them and must
                // still be read. Spaces of equal length keep the words on both sides apart.
                text.replace(at, marker.size(), std::u16string(marker.size(), u' '));
            }
        }
        for (size_t at = text.find(u"/*"); at != std::u16string::npos; at = text.find(u"/*", at)) {
            const size_t end = text.find(u"*/", at + 2);
            // An unclosed comment blanks everything to the end of the block.
            const size_t stop = end == std::u16string::npos ? text.size() : end + 2;
            text.replace(at, stop - at, std::u16string(stop - at, u' '));
        }
        size_t pos = 0;
        while (pos < text.size()) {
            const size_t open = text.find(u'{', pos);
            if (open == std::u16string::npos) break;
            const size_t close = text.find(u'}', open + 1);
            const size_t bodyEnd = close == std::u16string::npos ? text.size() : close;
            const std::u16string_view selectors = std::u16string_view(text).substr(pos, open - pos);
            const std::u16string_view body = std::u16string_view(text).substr(open + 1, bodyEnd - open - 1);
            pos = close == std::u16string::npos ? text.size() : close + 1;

            std::u16string name, lang;
            // The end is included so that a last declaration without a semicolon is read too. When
            // none is found, semi is the body's size and p moves one past it, which ends the loop.
            for (size_t p = 0; p <= body.size();) {
                size_t semi = body.find(u';', p);
                if (semi == std::u16string_view::npos) semi = body.size();
                const std::u16string_view decl = body.substr(p, semi - p);
                const size_t colon = decl.find(u':');
                if (colon != std::u16string_view::npos) {
                    const std::u16string prop = FoldString(Trim(decl.substr(0, colon)));
                    const std::u16string_view value = Unquote(decl.substr(colon + 1));
                    if (prop == u"name") name = std::u16string(value);
                    if (prop == u"lang") lang = std::u16string(value);
                }
                p = semi + 1;
            }
            for (size_t s = 0; s <= selectors.size();) {
                size_t comma = selectors.find(u',', s);
                if (comma == std::u16string_view::npos) comma = selectors.size();
                const std::u16string_view sel = Trim(selectors.substr(s, comma - s));
                s = comma + 1;
                // Only plain class selectors such as ".KRCC" declare a language; "P" or "#Source"
                // are passed over. A list like ".A, .B" gives each class the same name and
                // language.
                if (sel.size() < 2 || sel[0] != u'.') continue;
                AddClass(std::u16string(sel.substr(1)), name, lang);
            }
        }
    }

    void AddClass(const std::u16string& cls, const std::u16string& name, const std::u16string& lang) {
        const std::u16string key = FoldString(cls);
        // A class declared twice stays one entry at its first place and with its first spelling.
        // Later values replace earlier ones only when they are not empty.
        for (SamiClass& existing : m_classes) {
            if (FoldString(existing.m_strClass) == key) {
                if (!name.empty()) existing.m_strName = name;
                if (!lang.empty()) existing.m_strLanguage = lang;
                return;
            }
        }
        // Without a name of its own the class is listed under its selector, so the name is empty
        // only if the class is.
        m_classes.push_back(SamiClass{cls, name.empty() ? cls : name, lang});
    }

    CSamiDocument Finish() {
        // Classes used by <P> but never declared still get an entry of their own.
        for (const RawEntry& entry : m_entries) {
            // Blank entries are left out, so a class that only ever ends cues gets no entry.
            if (!entry.m_strClass.empty() && !entry.m_bEndMarker) {
                bool known = false;
                for (const SamiClass& c : m_classes) known = known || FoldString(c.m_strClass) == entry.m_strClassKey;
                if (!known) AddClass(entry.m_strClass, std::u16string(), std::u16string());
            }
        }
        // The sort must be stable: for two cues of one class at the same time, file order decides
        // which one stays.
        std::stable_sort(m_entries.begin(), m_entries.end(),
                         [](const RawEntry& a, const RawEntry& b) { return a.m_llStartMs < b.m_llStartMs; });

        CSamiDocument doc;
        doc.m_classes = m_classes;
        std::vector<SamiCue> cues;
        std::map<std::u16string, int64_t> nextStart;
        int64_t nextAll = kSamiOpenEnd;
        // Going backwards, the next start of each class is already known. With KRCC text at 1000,
        // a blank at 3000 and text at 5000, the last stays open, the blank stores 3000, and the
        // first gets 3000 as its end.
        for (size_t i = m_entries.size(); i-- > 0;) {
            RawEntry& entry = m_entries[i];
            doc.m_syncTimes.push_back(entry.m_llStartMs);
            if (entry.m_bEndsAll) {
                // Overwriting is right because the walk only meets equal or earlier times, so this
                // is always the nearest one after the cues still to come.
                nextAll = entry.m_llStartMs;
                continue;
            }
            if (!entry.m_bEndMarker) {
                SamiCue cue;
                cue.m_llStartMs = entry.m_llStartMs;
                auto it = nextStart.find(entry.m_strClassKey);
                cue.m_llEndMs = std::min(it == nextStart.end() ? kSamiOpenEnd : it->second, nextAll);
                const int cls = entry.m_strClass.empty() ? -1 : doc.FindClass(entry.m_strClass);
                // Takes the declared spelling, so "krcc" in a P is stored as "KRCC" if the style
                // block wrote it so.
                cue.m_strClass = cls >= 0 ? doc.m_classes[static_cast<size_t>(cls)].m_strClass : std::u16string();
                cue.m_spans = std::move(entry.m_spans);
                // Of two cues of one class at the same time, the earlier in the file would end
                // where it starts, so it is dropped and the later one shows.
                if (cue.m_llEndMs > cue.m_llStartMs) cues.push_back(std::move(cue));
            }
            // Cues and end markers alike close what came before them in their class.
            nextStart[entry.m_strClassKey] = entry.m_llStartMs;
        }
        // The cues were collected from the last to the first, and the index needs them by rising
        // start time.
        std::reverse(cues.begin(), cues.end());
        doc.m_cues = std::move(cues);
        std::sort(doc.m_syncTimes.begin(), doc.m_syncTimes.end());
        doc.m_syncTimes.erase(std::unique(doc.m_syncTimes.begin(), doc.m_syncTimes.end()), doc.m_syncTimes.end());
        // Must follow the final order of m_cues, because the index stores positions in it.
        doc.BuildIndex();
        return doc;
    }

    // A view of the caller's text.
    std::u16string_view m_text;
    bool m_bInSync = false;
    bool m_bSyncHadP = false;
    // Tells a blank P, which ends its class, from blank text that stands directly in the SYNC.
    bool m_bElementIsP = false;
    int64_t m_llSyncMs = 0;
    std::u16string m_strClass;
    std::vector<SamiSpan> m_spans;
    size_t m_nCueChars = 0;  // UTF-16 units appended to m_spans
    // The stack of open fonts, with the plain style at the bottom. It is never empty.
    std::vector<SamiTextStyle> m_styles{SamiTextStyle{}};
    int m_nBold = 0, m_nItalic = 0, m_nUnderline = 0;
    // In file order until Finish sorts them.
    std::vector<RawEntry> m_entries;
    std::vector<SamiClass> m_classes;
};

}  // namespace

CSamiDocument CSamiParser::ParseText(std::u16string_view text) { return SamiReader(text).Read(); }

// The languages the <STYLE> block's classes declare, read before the text is decoded: the block
// is ASCII in every encoding a file without a byte-order mark comes in, so its bytes are taken
// one character each. Nothing when the file has no </STYLE>.
std::vector<std::u16string> CSamiParser::DeclaredLanguages(std::span<const uint8_t> bytes) {
    static constexpr std::u16string_view kStyleEnd = u"</style";
    size_t end = std::u16string_view::npos;
    for (size_t i = 0; i + kStyleEnd.size() <= bytes.size(); ++i) {
        size_t k = 0;
        while (k < kStyleEnd.size() && Fold(char16_t(bytes[i + k])) == kStyleEnd[k]) ++k;
        if (k == kStyleEnd.size()) {
            // Includes the letters of the end tag, so the cut text still has the tag that closes
            // the block.
            end = i + k;
            break;
        }
    }
    std::vector<std::u16string> languages;
    if (end == std::u16string_view::npos) return languages;
    // Each byte becomes one character, which is right for ASCII. Other bytes turn into wrong
    // letters, but only the declared languages are used from this pass.
    std::u16string head(bytes.begin(), bytes.begin() + static_cast<std::ptrdiff_t>(end));
    head += u">";
    for (const SamiClass& cls : ParseText(head).m_classes) {
        // Classes that declare no language give no hint and are left out.
        if (!cls.m_strLanguage.empty()) languages.push_back(cls.m_strLanguage);
    }
    return languages;
}

CSamiDocument CSamiParser::Parse(std::span<const uint8_t> bytes) {
    // The classes' languages matter only for a file neither marked nor UTF-8.
    std::vector<std::u16string> languages;
    if (!HasSamiByteOrderMark(bytes) && !IsValidUtf8(bytes)) languages = DeclaredLanguages(bytes);
    // For a marked or UTF-8 file the language list is empty here, and the early pass over the
    // style block has been skipped.
    const SamiDecodedText decoded = DecodeSamiText(bytes, languages);
    return ParseText(decoded.m_strText);
}

std::optional<CSamiDocument> CSamiParser::LoadFile(const std::string& nativePath) {
    // Regular files only, opened without blocking: a FIFO, a device, a socket or a folder fails
    // here at once instead of blocking the caller or streaming without end.
    const int fd = zp::OpenRegularFileForRead(nativePath);
    if (fd < 0) return std::nullopt;
    std::optional<CSamiDocument> document;
    struct stat st {};
    // The size is checked before the buffer is allocated, so a file above kMaxFileBytes costs no
    // memory and gives no document.
    if (::fstat(fd, &st) == 0 && st.st_size >= 0 && static_cast<uint64_t>(st.st_size) <= kMaxFileBytes) {
        std::vector<uint8_t> bytes(static_cast<size_t>(st.st_size));
        size_t got = 0;
        // A read may return fewer bytes than asked for, so it is repeated until the buffer is
        // full. Bytes added to the file after fstat are not read.
        while (got < bytes.size()) {
            const ssize_t n = ::read(fd, bytes.data() + got, bytes.size() - got);
            // A signal that interrupts the read is no error, so it is tried again. Any other error
            // ends the loop like the end of the file does.
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            got += static_cast<size_t>(n);
        }
        // A file that shrank while it was read is parsed as far as it goes.
        bytes.resize(got);
        document = Parse(bytes);
    }
    ::close(fd);
    return document;
}

}  // namespace zp::subtitle
