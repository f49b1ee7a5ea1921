/*
 * Answers which cues show at a given time and which language class should be shown. BuildIndex
 * sorts cue indices into one list per class plus a last list for cues without a known class, and
 * the lookups read only those lists. It must therefore run again after the classes or cues change.
 * ActiveCues searches the lists by time, while ChooseClass matches language tags, such as the one
 * SystemLanguageTag takes from the environment.
 */
#include "subtitle/SamiDocument.h"

#include <algorithm>
#include <cstdlib>

namespace zp::subtitle {
namespace {

char16_t FoldAscii(char16_t c) { return (c >= u'A' && c <= u'Z') ? char16_t(c + 32) : c; }

bool EqualsNoCase(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        if (FoldAscii(a[i]) != FoldAscii(b[i])) return false;
    }
    return true;
}

// The language subtag of a tag: "ko" of "ko-KR" (or of "ko_KR").
std::u16string_view PrimaryLanguage(std::u16string_view tag) {
    const size_t cut = tag.find_first_of(u"-_");
    return cut == std::u16string_view::npos ? tag : tag.substr(0, cut);
}

// Compares whole tags without regard to ASCII case, with '_' equal to '-', so "ko_kr" matches
// "ko-KR" but "ko" does not.
bool SameTag(std::u16string_view a, std::u16string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        const char16_t x = a[i] == u'_' ? u'-' : FoldAscii(a[i]);
        const char16_t y = b[i] == u'_' ? u'-' : FoldAscii(b[i]);
        if (x != y) return false;
    }
    return true;
}

}  // namespace

std::u16string SamiCue::PlainText() const {
    std::u16string text;
    for (const SamiSpan& span : m_spans) text += span.m_strText;
    return text;
}

int CSamiDocument::FindClass(std::u16string_view name) const {
    for (size_t i = 0; i < m_classes.size(); ++i) {
        if (EqualsNoCase(m_classes[i].m_strClass, name)) return static_cast<int>(i);
    }
    return -1;
}

void CSamiDocument::BuildIndex() {
    // Sized to the classes plus one. Indices are added in rising order, so each list is sorted by
    // start time as long as m_cues is, and the binary search in ActiveCues depends on that.
    m_byClass.assign(m_classes.size() + 1, {});
    for (size_t i = 0; i < m_cues.size(); ++i) {
        const int cls = m_cues[i].m_strClass.empty() ? -1 : FindClass(m_cues[i].m_strClass);
        // A cue whose class is not in m_classes goes to the last slot and so shows with every
        // class.
        m_byClass[cls < 0 ? m_classes.size() : static_cast<size_t>(cls)].push_back(i);
    }
}

bool CSamiDocument::ClassHasCues(int classIndex) const {
    // The second bound covers an index that has not been built yet, or is older than the class
    // list.
    return classIndex >= 0 && static_cast<size_t>(classIndex) < m_classes.size() &&
           static_cast<size_t>(classIndex) < m_byClass.size() && !m_byClass[static_cast<size_t>(classIndex)].empty();
}

int CSamiDocument::ChooseClass(int preferred, std::u16string_view systemLanguage) const {
    const int count = static_cast<int>(m_classes.size());
    if (count == 0) return -1;
    if (preferred < 0 || preferred >= count) preferred = 0;
    if (ClassHasCues(preferred)) return preferred;
    // Gives the first class in declaration order that has cues and whose language passes the test,
    // or -1.
    auto firstWithCues = [&](auto&& accepts) {
        for (int i = 0; i < count; ++i) {
            if (ClassHasCues(i) && accepts(m_classes[static_cast<size_t>(i)].m_strLanguage)) return i;
        }
        return -1;
    };
    const std::u16string_view systemPrimary = PrimaryLanguage(systemLanguage);
    int chosen = -1;
    if (!systemLanguage.empty()) {
        // The exact tag goes first. With classes "ko-KP" and "ko-KR" and the system at "ko-KR",
        // the second is taken; with the system at "ko" neither is equal, and the next pass takes
        // the first.
        chosen = firstWithCues([&](std::u16string_view lang) { return SameTag(lang, systemLanguage); });
        if (chosen < 0)
            chosen = firstWithCues([&](std::u16string_view lang) {
                return !lang.empty() && SameTag(PrimaryLanguage(lang), systemPrimary);
            });
    }
    if (chosen < 0) chosen = firstWithCues([](std::u16string_view) { return true; });
    // When no class has cues, the index asked for is kept, so the result is still a valid class.
    return chosen < 0 ? preferred : chosen;
}

std::u16string SystemLanguageTag() {
    const char* value = nullptr;
    // The first variable that is not empty decides alone: LC_ALL=C gives no language even when
    // LANG names one.
    for (const char* name : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char* v = std::getenv(name);
        if (v && *v) {
            value = v;
            break;
        }
    }
    if (!value) return {};
    std::string locale(value);
    // Cuts the encoding and the modifier: "ca_ES@valencia" leaves "ca_ES". Without either, the
    // whole value stays.
    locale = locale.substr(0, locale.find_first_of(".@"));
    if (locale.empty() || locale == "C" || locale == "POSIX") return {};
    std::u16string tag;
    for (char c : locale) {
        // A tag is ASCII letters, digits and separators; anything else means no usable language.
        const bool ok = (c >= 'a' && c <= 'z') || (c >= 'A' && c <= 'Z') || (c >= '0' && c <= '9') || c == '_' || c == '-';
        if (!ok) return {};
        tag.push_back(c == '_' ? u'-' : static_cast<char16_t>(c));
    }
    return tag;
}

std::vector<size_t> CSamiDocument::ActiveCues(int classIndex, int64_t timeMs) const {
    std::vector<size_t> active;
    auto findIn = [&](const std::vector<size_t>& list) {
        // The last cue starting at or before timeMs; cues of one class never overlap.
        auto it = std::upper_bound(list.begin(), list.end(), timeMs,
                                   [&](int64_t t, size_t idx) { return t < m_cues[idx].m_llStartMs; });
        // Nothing in this list has started yet, and stepping back from begin() would leave the
        // list.
        if (it == list.begin()) return;
        const size_t idx = *(it - 1);
        // The end is exclusive. For a cue from 1000 to 3000, time 2999 finds it and 3000 does not.
        if (timeMs < m_cues[idx].m_llEndMs) active.push_back(idx);
    };
    if (m_byClass.empty()) return active;
    // Classless cues count for each class, so their list is always searched.
    findIn(m_byClass.back());
    if (classIndex >= 0 && static_cast<size_t>(classIndex) < m_classes.size()) {
        findIn(m_byClass[static_cast<size_t>(classIndex)]);
    }
    // The classless hit was added first, so sorting puts the results back in document order.
    std::sort(active.begin(), active.end());
    return active;
}

}  // namespace zp::subtitle
