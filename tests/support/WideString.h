// UTF-8 text of a test (a path, a file name) as the library's CString.
#pragma once

#include <string>

#include <afxstr.h>
#include <zp/crt.h>

namespace zp::test {

inline CString Wide(const std::string& s) { return CString(zp::Utf8ToUtf16(s).c_str()); }

}  // namespace zp::test
