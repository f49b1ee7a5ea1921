// How much slower this build runs than a plain one, for tests that bound a duration: sanitizer
// builds run several times slower, and scripts/sanitize.sh says by how much (ZP_TEST_TIME_SCALE).
#pragma once

#include <cstdlib>

namespace zp::test {

inline double TimeScale() {
    const char* scale = std::getenv("ZP_TEST_TIME_SCALE");
    const double v = scale ? std::atof(scale) : 1.0;
    return v >= 1.0 ? v : 1.0;
}

}  // namespace zp::test
