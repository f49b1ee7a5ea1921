#include "subtitle/SamiDocument.h"

#include <algorithm>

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
    m_byClass.assign(m_classes.size() + 1, {});
    for (size_t i = 0; i < m_cues.size(); ++i) {
        const int cls = m_cues[i].m_strClass.empty() ? -1 : FindClass(m_cues[i].m_strClass);
        m_byClass[cls < 0 ? m_classes.size() : static_cast<size_t>(cls)].push_back(i);
    }
}

std::vector<size_t> CSamiDocument::ActiveCues(int classIndex, int64_t timeMs) const {
    std::vector<size_t> active;
    auto findIn = [&](const std::vector<size_t>& list) {
        // The last cue starting at or before timeMs; cues of one class never overlap.
        auto it = std::upper_bound(list.begin(), list.end(), timeMs,
                                   [&](int64_t t, size_t idx) { return t < m_cues[idx].m_llStartMs; });
        if (it == list.begin()) return;
        const size_t idx = *(it - 1);
        if (timeMs < m_cues[idx].m_llEndMs) active.push_back(idx);
    };
    if (m_byClass.empty()) return active;
    findIn(m_byClass.back());
    if (classIndex >= 0 && static_cast<size_t>(classIndex) < m_classes.size()) {
        findIn(m_byClass[static_cast<size_t>(classIndex)]);
    }
    std::sort(active.begin(), active.end());
    return active;
}

}  // namespace zp::subtitle
