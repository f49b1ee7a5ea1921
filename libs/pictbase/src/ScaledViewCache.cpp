/*
 * Keeps bitmaps in a list ordered from least to most recently used and owns their handles. Find
 * should come before Create, which does not look for an equal key and would add a duplicate. A
 * returned handle is valid until its entry is evicted or Clear runs; callers must not delete it.
 */
#include "ScaledViewCache.h"

#include <algorithm>

namespace zp::pict {

bool ScaledViewCache::Key::operator==(const Key& o) const {
    return src.left == o.src.left && src.top == o.src.top && src.right == o.src.right && src.bottom == o.src.bottom &&
           width == o.width && height == o.height && flag == o.flag && background == o.background &&
           phaseX == o.phaseX && phaseY == o.phaseY;
}

ScaledViewCache::~ScaledViewCache() { Clear(); }

HBITMAP ScaledViewCache::Find(const Key& key) {
    auto it = std::find_if(m_entries.begin(), m_entries.end(), [&](const Entry& e) { return e.key == key; });
    if (it == m_entries.end()) return nullptr;
    // Copied out first, since erase invalidates the iterator.
    Entry hit = *it;
    m_entries.erase(it);
    m_entries.push_back(hit);
    return hit.bitmap;
}

HBITMAP ScaledViewCache::Create(const Key& key, void** bits) {
    *bits = nullptr;
    BITMAPINFO bmi{};
    bmi.bmiHeader.biSize = sizeof(BITMAPINFOHEADER);
    bmi.bmiHeader.biWidth = key.width;
    bmi.bmiHeader.biHeight = -key.height;  // rows top to bottom
    bmi.bmiHeader.biPlanes = 1;
    bmi.bmiHeader.biBitCount = 32;
    bmi.bmiHeader.biCompression = BI_RGB;
    HBITMAP bitmap = CreateDIBSection(nullptr, &bmi, DIB_RGB_COLORS, bits, nullptr, 0);
    if (!bitmap || !*bits) {
        if (bitmap) DeleteObject(bitmap);
        *bits = nullptr;
        return nullptr;
    }
    // Evicting only once the new section exists keeps the cached views when creation fails. With
    // A, B held, finding A gives B, A, so creating C deletes B.
    if (m_entries.size() >= kEntries) {
        DeleteObject(m_entries.front().bitmap);
        m_entries.erase(m_entries.begin());
    }
    m_entries.push_back({key, bitmap});
    return bitmap;
}

void ScaledViewCache::Clear() {
    for (Entry& e : m_entries) DeleteObject(e.bitmap);
    m_entries.clear();
}

}  // namespace zp::pict
