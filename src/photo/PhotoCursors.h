// The photo window's two hand cursors as resources of this library, registered once and loaded
// through the class library's resource search.
#pragma once

#include "PhotoCursorImage.h"

class CPhotoCursors {
public:
    // Registers both cursors as resources of the module holding this code (once per process):
    // RT_GROUP_CURSOR 10000 and 10001 with their RT_CURSOR images.
    static void RegisterResources();
    // The module the resources are registered for.
    static HMODULE ResourceModule();

    // The cursor of an id: from the class library's resource search, else from this library's own
    // resources, else made directly from the drawn planes. Cached for the process; null only when
    // the system can make no cursor at all.
    static HCURSOR Load(UINT nID);
};
