// The player base's trace sink: one printf-style line per call (UTF-8 text).
//
// Off by default. The environment setting ZP_PLAYER_TRACE turns it on: "1" or "stderr" writes the
// lines to the standard error stream, any other value is a file the lines are appended to; unset,
// empty, "0" or "off" leaves it off. A TraceCapture object (tests) receives every line while it
// lives, whatever the setting says.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "MovieBaseApi.h"

MOVIEBASE_API void Dump2Notepad(const char* pszFormat, ...) __attribute__((format(printf, 1, 2)));

namespace zp::moviebase {

// Reads ZP_PLAYER_TRACE again (it is read once, at the first trace line, otherwise).
MOVIEBASE_API void ReloadTraceSetting();

// Collects the trace lines written while it exists, without their line ends; several may be alive.
class MOVIEBASE_API TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    TraceCapture(const TraceCapture&) = delete;
    TraceCapture& operator=(const TraceCapture&) = delete;

    std::vector<std::string> Lines() const;
    void Clear();
    // Called by the sink for every line.
    void Add(const std::string& line);

private:
    mutable std::mutex m_lock;
    std::vector<std::string> m_lines;
};

}  // namespace zp::moviebase
