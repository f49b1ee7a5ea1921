// Conversions between the command line's UTF-8 and the library's UTF-16 strings.
#pragma once

#include <afx.h>

#include <string>

std::string Utf8(const CString& s);
CString Wide(const std::string& s);
