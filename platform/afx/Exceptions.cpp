// The class library's exceptions (thrown as pointers) and its diagnostic output.
#include "afx.h"

#include <cstdarg>
#include <cstdio>

// Supplies the exception objects, the helpers that throw them and the text shown for them. The
// throw helpers allocate with new, so a handler catches a pointer and ends it with Delete.
// ReportError asks the virtual GetErrorMessage for the text and shows it in a message box; both
// versions of GetErrorMessage finish in CopyMessage, which cuts the text to the caller's buffer.
IMPLEMENT_DYNAMIC(CException, CObject)
IMPLEMENT_DYNAMIC(CMemoryException, CException)
IMPLEMENT_DYNAMIC(CNotSupportedException, CException)
IMPLEMENT_DYNAMIC(CInvalidArgException, CException)
IMPLEMENT_DYNAMIC(CResourceException, CException)
IMPLEMENT_DYNAMIC(CFileException, CException)

namespace {

BOOL CopyMessage(LPCWSTR text, LPWSTR lpszError, UINT nMaxError)
{
    if (!lpszError || nMaxError == 0)
        return FALSE;
    UINT i = 0;
    // One place is held back for the terminator: with nMaxError 4, "Out of memory." becomes "Out"
    // and a null. A cut text still returns TRUE.
    for (; text[i] && i + 1 < nMaxError; ++i)
        lpszError[i] = text[i];
    lpszError[i] = 0;
    return TRUE;
}

}  // namespace

void CException::Delete()
{
    // An object with m_bAutoDelete clear is left alone, so handlers can call this without knowing
    // how it was made. The pointer must not be used afterwards.
    if (m_bAutoDelete)
        delete this;
}

BOOL CException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    LPCWSTR text = u"An unexpected error occurred.";
    // IsKindOf also accepts derived classes, so a class derived from one of these gets its base's
    // text unless it overrides this method.
    if (IsKindOf(RUNTIME_CLASS(CMemoryException)))
        text = u"Out of memory.";
    else if (IsKindOf(RUNTIME_CLASS(CNotSupportedException)))
        text = u"The operation is not supported.";
    else if (IsKindOf(RUNTIME_CLASS(CInvalidArgException)))
        text = u"An invalid argument was encountered.";
    else if (IsKindOf(RUNTIME_CLASS(CResourceException)))
        text = u"A required resource was unavailable.";
    return CopyMessage(text, lpszError, nMaxError);
}

int CException::ReportError(UINT nType, UINT)
{
    WCHAR text[512] = {};
    GetErrorMessage(text, 512);
    return ::MessageBoxW(nullptr, text, nullptr, nType ? nType : MB_OK);
}

BOOL CFileException::GetErrorMessage(LPWSTR lpszError, UINT nMaxError, PUINT pnHelpContext) const
{
    if (pnHelpContext)
        *pnHelpContext = 0;
    static const char16_t* const kCauses[] = {
        u"No error occurred",
        u"An unspecified error occurred",
        u"The file was not found",
        u"The path is invalid",
        u"Too many files are open",
        u"Access to the file was denied",
        u"The file handle is invalid",
        u"The current folder cannot be removed",
        u"The folder is full",
        u"The file position could not be set",
        u"A hardware I/O error occurred",
        u"A sharing violation occurred",
        u"A locking violation occurred",
        u"The disk is full",
        u"The end of the file was reached",
    };
    // The cause is an index into kCauses, so the table must keep the order of the enumeration. A
    // value outside it becomes genericException. Cause 2 with the name a.txt gives "The file was
    // not found: a.txt."
    int cause = (m_cause >= 0 && m_cause <= endOfFile) ? m_cause : genericException;
    CString text(kCauses[cause]);
    if (!m_strFileName.IsEmpty())
        text += u": " + m_strFileName;
    text += u'.';
    return CopyMessage(text, lpszError, nMaxError);
}

void AFXAPI AfxThrowMemoryException() { throw new CMemoryException; }
void AFXAPI AfxThrowNotSupportedException() { throw new CNotSupportedException; }
void AFXAPI AfxThrowInvalidArgException() { throw new CInvalidArgException; }
void AFXAPI AfxThrowResourceException() { throw new CResourceException; }

void AFXAPI AfxThrowFileException(int cause, LONG lOsError, LPCWSTR lpszFileName)
{
    throw new CFileException(cause, lOsError, lpszFileName);
}

void AFX_CDECL AfxTrace(LPCWSTR lpszFormat, ...)
{
    if (!lpszFormat)
        return;
    va_list args;
    va_start(args, lpszFormat);
    // The text is built in a CString, which grows as needed, so a long message is not cut to a
    // fixed buffer.
    CString text;
    text.FormatV(lpszFormat, args);
    va_end(args);
    ::OutputDebugStringW(text);
}

// Reports the failure and returns, so execution goes on after the failed assertion.
void AfxAssertFailedLine(const char* lpszFileName, int nLine)
{
    std::fprintf(stderr, "zp_afx: assertion failed at %s:%d\n", lpszFileName ? lpszFileName : "?", nLine);
}
