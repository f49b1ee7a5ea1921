/*
 * Formats a message as a JSON object and prints it as one line, with Quote escaping the name. The
 * extra text goes in unescaped, so callers must quote their own strings.
 */
#include "EventLog.h"

#include <cstdio>

std::string CEventLog::Quote(const std::string& text) {
    std::string out = "\"";
    // Unsigned, so bytes from 0x80 up are copied unchanged and not taken for control characters.
    for (unsigned char c : text) {
        switch (c) {
        case '"': out += "\\\""; break;
        case '\\': out += "\\\\"; break;
        case '\n': out += "\\n"; break;
        case '\r': out += "\\r"; break;
        case '\t': out += "\\t"; break;
        default:
            if (c < 0x20) {
                char buf[8];
                std::snprintf(buf, sizeof buf, "\\u%04x", c);
                out += buf;
            } else {
                out += static_cast<char>(c);
            }
        }
    }
    return out + "\"";
}

void CEventLog::Write(const char* name, UINT message, WPARAM wParam, LPARAM lParam, const std::string& extra) {
    if (!m_bEnabled) return;
    std::printf("{\"message\":%s,\"id\":%u,\"wParam\":%llu,\"lParam\":%lld%s%s}\n", Quote(name).c_str(), message,
                static_cast<unsigned long long>(wParam), static_cast<long long>(lParam), extra.empty() ? "" : ",",
                extra.c_str());
    // Flushed per line so a program reading a pipe gets each event immediately.
    std::fflush(stdout);
}
