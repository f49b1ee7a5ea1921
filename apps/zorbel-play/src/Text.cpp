/*
 * Converts strings between UTF-16 and UTF-8 by measuring first, then filling a buffer of that
 * size.
 */
#include "Text.h"

std::string Utf8(const CString& s) {
    std::string out;
    // The length -1 counts the terminating null too, so 1 means empty and 0 failure.
    int n = WideCharToMultiByte(CP_UTF8, 0, s, -1, nullptr, 0, nullptr, nullptr);
    if (n <= 1) return out;
    out.resize(static_cast<size_t>(n));
    WideCharToMultiByte(CP_UTF8, 0, s, -1, out.data(), n, nullptr, nullptr);
    out.resize(static_cast<size_t>(n - 1));
    return out;
}

CString Wide(const std::string& s) {
    CString out;
    int n = MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, nullptr, 0);
    if (n <= 1) return out;
    LPWSTR p = out.GetBuffer(n);
    MultiByteToWideChar(CP_UTF8, 0, s.c_str(), -1, p, n);
    out.ReleaseBuffer();
    return out;
}
