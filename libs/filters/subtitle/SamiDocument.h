// The cues and language classes read from one SAMI file, with the lookup of what shows at a time.
#pragma once

#include <cstdint>
#include <limits>
#include <optional>
#include <string>
#include <vector>

namespace zp::subtitle {

// Styling of one run of text, from <font color face size>, <b>, <i> and <u>.
struct SamiTextStyle {
    bool m_bBold = false;
    bool m_bItalic = false;
    bool m_bUnderline = false;
    std::optional<uint32_t> m_rgbColor;  // 0xRRGGBB
    std::u16string m_strFace;            // empty: the renderer's face
    int m_nSize = 0;                     // 0: the renderer's size; 1..7 HTML sizes; above 7 pixels

    bool operator==(const SamiTextStyle&) const = default;
};

// A run of text with one style; '\n' marks a line break.
struct SamiSpan {
    std::u16string m_strText;
    SamiTextStyle m_style;

    bool operator==(const SamiSpan&) const = default;
};

inline constexpr int64_t kSamiOpenEnd = std::numeric_limits<int64_t>::max();

struct SamiCue {
    int64_t m_llStartMs = 0;
    int64_t m_llEndMs = kSamiOpenEnd;  // exclusive; kSamiOpenEnd when nothing follows the cue
    std::u16string m_strClass;         // empty: shown whichever class is selected
    std::vector<SamiSpan> m_spans;

    // The cue's text without styling, lines separated by '\n'.
    std::u16string PlainText() const;
};

// A language class of the <STYLE> block, as ".KRCC { Name: Korean; lang: ko-KR; }".
struct SamiClass {
    std::u16string m_strClass;
    std::u16string m_strName;
    std::u16string m_strLanguage;

    bool operator==(const SamiClass&) const = default;
};

class CSamiDocument {
public:
    std::vector<SamiClass> m_classes;  // declaration order; classes only used in <P> follow
    std::vector<SamiCue> m_cues;       // sorted by start time (stable for equal times)
    std::vector<int64_t> m_syncTimes;  // every SYNC time read, sorted, including cue ends

    // Index of the class with this name (case-insensitive), or -1.
    int FindClass(std::u16string_view name) const;

    // The cues showing at timeMs for the class at classIndex (classless cues always count);
    // classIndex -1 means the classless cues only. Results are indices into m_cues, in order.
    std::vector<size_t> ActiveCues(int classIndex, int64_t timeMs) const;

    // True when the class at classIndex has cues of its own (classless cues do not count).
    bool ClassHasCues(int classIndex) const;

    // The class to show when `preferred` is asked for: `preferred` itself when it has cues; else
    // the first declared class with cues whose language is the system's (language and region
    // alike, then the language alone); else the first declared class with cues; else `preferred`
    // (0 when out of range). -1 without classes. systemLanguage is a tag such as "ko-KR" or "ko".
    int ChooseClass(int preferred, std::u16string_view systemLanguage) const;

    // Rebuilds the lookup tables; call after changing m_classes or m_cues.
    void BuildIndex();

private:

    // For each class (and one more slot for classless cues), the indices of its cues by start time.
    std::vector<std::vector<size_t>> m_byClass;
};

// The user's language as a tag ("ko-KR"), from LC_ALL, LC_MESSAGES or LANG, the first one set, as
// the C library takes them ("ko_KR.UTF-8" gives "ko-KR"); empty for "C", "POSIX" or none.
std::u16string SystemLanguageTag();

}  // namespace zp::subtitle
