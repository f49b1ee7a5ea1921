// What the graph manager relies on from the classes it builds graphs with.
//
// Connect and Render use the COM class registry (zp/com/ClassRegistry.h): every class registered
// under CLSID_LegacyAmFilterCategory with a merit above MERIT_DO_NOT_USE is a candidate, highest
// merit first. Render tries renderers (filters without output pins, or that report
// AM_FILTER_MISC_FLAGS_IS_RENDERER) for a direct connection before it tries intermediate filters,
// so a renderer that takes the type directly wins over a converter in front of it.
#pragma once

#include "dshow.h"

namespace zp::dshow {

// The file source the graph creates for RenderFile and AddSourceFilter (FFmpeg demux and decode).
DEFINE_GUID(CLSID_ZpFileSource, 0xa748ca53, 0x29dc, 0x41a2, 0x95, 0xfb, 0x3c, 0xae, 0x56, 0x22, 0xa7, 0x5a);

// The category Connect and Render search.
inline constexpr const GUID& kFilterCategory = CLSID_LegacyAmFilterCategory;

// Registers the framework's classes (graph, system clock, file source, converters). They are
// registered when the library loads; calling this again re-registers any a test removed.
void RegisterFrameworkClasses();

}  // namespace zp::dshow
