// --events: one JSON object per line on stdout for every message the library sends the application.
#pragma once

#include <afxwin.h>

#include <string>

class CEventLog {
public:
    void Enable(bool bEnable) { m_bEnabled = bEnable; }
    bool IsEnabled() const { return m_bEnabled; }
    // name: the message's name; extra: further "key":value pairs, already JSON, or empty.
    void Write(const char* name, UINT message, WPARAM wParam, LPARAM lParam, const std::string& extra = {});

    static std::string Quote(const std::string& text);

private:
    bool m_bEnabled = false;
};
