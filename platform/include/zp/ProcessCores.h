// How many cores the process may run on: its affinity mask (taskset, a container's cpuset), not the
// machine's count, so that decoding, scaling and synthesis threads do not outnumber the cores they
// get.
#pragma once

#include "../windef.h"

namespace zp {

// The number of cores in the calling process's affinity mask, at least 1.
ZP_EXPORT int ProcessCores();

}  // namespace zp
