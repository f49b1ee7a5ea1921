// How many cores the process may run on: its affinity mask (taskset, a container's cpuset), not
// the machine's count, so that decoding and scaling threads do not outnumber the cores they get.
#pragma once

namespace zp::dshow {

// The number of cores in the calling process's affinity mask, at least 1.
int ProcessCores();

}  // namespace zp::dshow
