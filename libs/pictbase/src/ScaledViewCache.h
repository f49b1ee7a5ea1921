// The scaled pixels of the last views drawn, as 32-bit DIB sections, so that painting the same
// view again is a single copy.
#pragma once

#include <vector>

#include "windef.h"
#include "wingdi.h"

namespace zp::pict {

class ScaledViewCache {
public:
    struct Key {
        RECT src{};
        int width = 0;
        int height = 0;
        int flag = 0;
        COLORREF background = 0;     // what a transparent picture is composed over
        int phaseX = 0, phaseY = 0;  // where the view lies on the checkerboard's pattern
        bool operator==(const Key& o) const;
    };

    ScaledViewCache() = default;
    ~ScaledViewCache();
    ScaledViewCache(const ScaledViewCache&) = delete;
    ScaledViewCache& operator=(const ScaledViewCache&) = delete;

    // The bitmap for a key, or null; a hit becomes the most recent entry.
    HBITMAP Find(const Key& key);
    // A new top-down 32-bit DIB section of the key's size, kept under the key (the oldest entry
    // goes when the cache is full). bits receives its pixels. Null when it cannot be created.
    HBITMAP Create(const Key& key, void** bits);
    void Clear();

private:
    struct Entry {
        Key key;
        HBITMAP bitmap = nullptr;
    };
    static constexpr std::size_t kEntries = 2;  // a view is often painted with both flags in turn
    std::vector<Entry> m_entries;  // most recent last
};

}  // namespace zp::pict
