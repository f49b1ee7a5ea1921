// The handle of an object pointer that may be null, read without calling through the pointer.
#pragma once

#include "afxwin.h"

namespace zp::afx {

inline HWND HwndOf(const CWnd* p) noexcept { return p ? p->m_hWnd : nullptr; }
inline HDC HdcOf(const CDC* p) noexcept { return p ? p->m_hDC : nullptr; }
inline HGDIOBJ HandleOf(const CGdiObject* p) noexcept { return p ? p->m_hObject : nullptr; }

}  // namespace zp::afx
