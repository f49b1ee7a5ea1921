// CString: the class library's string of UTF-16 text (CStringW is the same class), and CStringA, its
// narrow UTF-8 companion. Indexes out of range are clamped, never trusted: Mid, Left and Right
// return what exists, GetAt and SetAt ignore positions past the end.
#pragma once

#include <concepts>
#include <cstdarg>
#include <string>
#include <type_traits>
#include <windows.h>
#include "zp/WideText.h"

class CStringA;

class ZP_EXPORT CString {
public:
    typedef WCHAR XCHAR;
    typedef WCHAR* PXSTR;
    typedef const WCHAR* PCXSTR;

    CString() = default;
    CString(const CString&) = default;
    CString(CString&&) noexcept = default;
    CString(LPCWSTR psz);                         // null gives an empty string
    CString(LPCWSTR pch, int nLength);            // exactly nLength units (clamped at 0)
    CString(LPCSTR psz);                          // UTF-8 text, converted to UTF-16
    CString(LPCSTR pch, int nLength);
    CString(WCHAR ch, int nRepeat = 1);
    CString(const CStringA& str);
    CString(const std::u16string& str) : m_str(str) {}
    // L"" text (UTF-32 here) is converted to UTF-16; null gives an empty string.
    CString(const wchar_t* psz) : m_str(zp::ToUtf16(psz)) {}
    CString(const wchar_t* pch, int nLength) : m_str(zp::ToUtf16(pch, nLength > 0 ? nLength : 0)) {}
    // A wchar_t character (only exactly that type: char and int arguments keep their meaning).
    template <std::same_as<wchar_t> C>
    CString(C ch, int nRepeat = 1)
    {
        for (int i = 0; i < nRepeat; ++i) zp::AppendUtf16(m_str, static_cast<char32_t>(ch));
    }
    ~CString() = default;

    CString& operator=(const CString&) = default;
    CString& operator=(CString&&) noexcept = default;
    CString& operator=(LPCWSTR psz);
    CString& operator=(LPCSTR psz);
    CString& operator=(WCHAR ch);
    CString& operator=(const wchar_t* psz)
    {
        m_str = zp::ToUtf16(psz);
        return *this;
    }
    template <std::same_as<wchar_t> C>
    CString& operator=(C ch)
    {
        return *this = CString(ch);
    }

    operator LPCWSTR() const noexcept { return m_str.c_str(); }
    LPCWSTR GetString() const noexcept { return m_str.c_str(); }
    const std::u16string& str() const noexcept { return m_str; }

    int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const noexcept { return m_str.empty(); }
    void Empty() noexcept { m_str.clear(); }
    // A position outside the string reads as 0.
    WCHAR GetAt(int nIndex) const noexcept;
    WCHAR operator[](int nIndex) const noexcept { return GetAt(nIndex); }
    // A position outside the string is ignored.
    void SetAt(int nIndex, WCHAR ch) noexcept;

    CString& operator+=(const CString& str);
    CString& operator+=(LPCWSTR psz);
    CString& operator+=(LPCSTR psz);
    CString& operator+=(WCHAR ch);
    CString& operator+=(char ch) { return *this += static_cast<WCHAR>(static_cast<unsigned char>(ch)); }
    void Append(LPCWSTR psz) { *this += psz; }
    void Append(LPCWSTR pch, int nLength);
    void AppendChar(WCHAR ch) { *this += ch; }
    CString& operator+=(const wchar_t* psz)
    {
        m_str += zp::ToUtf16(psz);
        return *this;
    }
    template <std::same_as<wchar_t> C>
    CString& operator+=(C ch)
    {
        zp::AppendUtf16(m_str, static_cast<char32_t>(ch));
        return *this;
    }
    ZP_WIDE_TEXT_MEMBER(Append)

    // Comparisons: <0, 0 or >0 by UTF-16 code units; NoCase folds ASCII and Latin letters.
    int Compare(LPCWSTR psz) const noexcept;
    int CompareNoCase(LPCWSTR psz) const noexcept;
    int Collate(LPCWSTR psz) const noexcept;
    int CollateNoCase(LPCWSTR psz) const noexcept;
    ZP_WIDE_TEXT_MEMBER(Compare)
    ZP_WIDE_TEXT_MEMBER(CompareNoCase)
    ZP_WIDE_TEXT_MEMBER(Collate)
    ZP_WIDE_TEXT_MEMBER(CollateNoCase)

    CString& MakeLower();
    CString& MakeUpper();
    CString& MakeReverse();

    // Searches return the zero-based position or -1; a start past the end finds nothing.
    int Find(WCHAR ch, int iStart = 0) const noexcept;
    int Find(LPCWSTR pszSub, int iStart = 0) const noexcept;
    int ReverseFind(WCHAR ch) const noexcept;
    int FindOneOf(LPCWSTR pszCharSet) const noexcept;

    CString Mid(int iFirst) const;
    CString Mid(int iFirst, int nCount) const;
    CString Left(int nCount) const;
    CString Right(int nCount) const;
    CString SpanIncluding(LPCWSTR pszCharSet) const;
    CString SpanExcluding(LPCWSTR pszCharSet) const;
    CString Tokenize(LPCWSTR pszTokens, int& iStart) const;
    ZP_WIDE_TEXT_MEMBER(Find)
    ZP_WIDE_TEXT_MEMBER(FindOneOf)
    ZP_WIDE_TEXT_MEMBER(SpanIncluding)
    ZP_WIDE_TEXT_MEMBER(SpanExcluding)
    ZP_WIDE_TEXT_MEMBER(Tokenize)

    // Editing returns the new length; positions are clamped into the string.
    int Insert(int iIndex, WCHAR ch);
    int Insert(int iIndex, LPCWSTR psz);
    int Delete(int iIndex, int nCount = 1);
    int Replace(WCHAR chOld, WCHAR chNew);
    int Replace(LPCWSTR pszOld, LPCWSTR pszNew);
    int Remove(WCHAR chRemove);
    CString& Trim();
    CString& Trim(WCHAR chTarget);
    CString& Trim(LPCWSTR pszTargets);
    CString& TrimLeft();
    CString& TrimLeft(WCHAR chTarget);
    CString& TrimLeft(LPCWSTR pszTargets);
    CString& TrimRight();
    CString& TrimRight(WCHAR chTarget);
    CString& TrimRight(LPCWSTR pszTargets);
    ZP_WIDE_TEXT_MEMBER(Insert)
    ZP_WIDE_TEXT_MEMBER(Replace)
    ZP_WIDE_TEXT_MEMBER(Trim)
    ZP_WIDE_TEXT_MEMBER(TrimLeft)
    ZP_WIDE_TEXT_MEMBER(TrimRight)

    // Direct access: the buffer holds at least nMinBufferLength units plus a terminator until
    // ReleaseBuffer, which sets the length (-1: up to the first 0, within the buffer).
    LPWSTR GetBuffer();
    LPWSTR GetBuffer(int nMinBufferLength);
    LPWSTR GetBufferSetLength(int nLength);
    void ReleaseBuffer(int nNewLength = -1);
    void ReleaseBufferSetLength(int nNewLength) { ReleaseBuffer(nNewLength); }
    LPWSTR LockBuffer() { return GetBuffer(); }
    void UnlockBuffer() noexcept {}
    void FreeExtra() { m_str.shrink_to_fit(); }
    void Preallocate(int nLength);
    void Truncate(int nNewLength);
    void SetString(LPCWSTR psz) { *this = psz; }
    void SetString(LPCWSTR pch, int nLength) { *this = CString(pch, nLength); }
    void SetString(const wchar_t* psz) { *this = psz; }
    void SetString(const wchar_t* pch, int nLength) { *this = CString(pch, nLength); }

    // printf-style formatting over UTF-16: %s and %ls are wide text, %S and %hs narrow (UTF-8)
    // text. CString arguments may be passed directly; they are handed on as their text pointer.
    // The format and wide-text arguments may be L"" text too: it is converted to UTF-16 for the
    // call, so %s takes u"", L"" and CString alike.
    template <typename... Args>
    void Format(LPCWSTR pszFormat, const Args&... args)
    {
        FormatImpl(pszFormat, PassArg(Hold(args))...);
    }
    template <typename... Args>
    void Format(const wchar_t* pszFormat, const Args&... args)
    {
        FormatImpl(zp::WideText(pszFormat), PassArg(Hold(args))...);
    }
    template <typename... Args>
    void Format(UINT nFormatID, const Args&... args)
    {
        CString fmt;
        if (fmt.LoadString(nFormatID))
            FormatImpl(fmt, PassArg(Hold(args))...);
        else
            Empty();
    }
    template <typename... Args>
    void AppendFormat(LPCWSTR pszFormat, const Args&... args)
    {
        AppendFormatImpl(pszFormat, PassArg(Hold(args))...);
    }
    template <typename... Args>
    void AppendFormat(const wchar_t* pszFormat, const Args&... args)
    {
        AppendFormatImpl(zp::WideText(pszFormat), PassArg(Hold(args))...);
    }
    void FormatV(LPCWSTR pszFormat, va_list args);
    void AppendFormatV(LPCWSTR pszFormat, va_list args);

    // Loads a string from the application's string-table resources (or an extension module's).
    BOOL LoadString(UINT nID);
    BOOL LoadString(HINSTANCE hInstance, UINT nID);

    // The text as UTF-8, for the operating system.
    std::string ToUtf8() const;

    friend CString operator+(const CString& a, const CString& b);
    friend CString operator+(const CString& a, LPCWSTR b);
    friend CString operator+(LPCWSTR a, const CString& b);
    friend CString operator+(const CString& a, WCHAR b);
    friend CString operator+(WCHAR a, const CString& b);
    friend CString operator+(const CString& a, LPCSTR b);
    friend CString operator+(LPCSTR a, const CString& b);

    friend bool operator==(const CString& a, const CString& b) noexcept { return a.m_str == b.m_str; }
    friend bool operator==(const CString& a, LPCWSTR b) noexcept { return a.Compare(b) == 0; }
    friend bool operator==(const CString& a, WCHAR b) noexcept { return a.m_str.size() == 1 && a.m_str[0] == b; }
    friend bool operator!=(const CString& a, const CString& b) noexcept { return !(a == b); }
    friend bool operator!=(const CString& a, LPCWSTR b) noexcept { return !(a == b); }
    friend bool operator<(const CString& a, const CString& b) noexcept { return a.m_str < b.m_str; }
    friend bool operator<(const CString& a, LPCWSTR b) noexcept { return a.Compare(b) < 0; }
    friend bool operator<(LPCWSTR a, const CString& b) noexcept { return b.Compare(a) > 0; }
    friend bool operator>(const CString& a, const CString& b) noexcept { return b < a; }
    friend bool operator<=(const CString& a, const CString& b) noexcept { return !(b < a); }
    friend bool operator>=(const CString& a, const CString& b) noexcept { return !(a < b); }
    friend CString operator+(const CString& a, const wchar_t* b) { return CString(a) += b; }
    friend CString operator+(const wchar_t* a, const CString& b) { return CString(a) += b; }
    template <std::same_as<wchar_t> C>
    friend CString operator+(const CString& a, C b)
    {
        return CString(a) += b;
    }
    template <std::same_as<wchar_t> C>
    friend CString operator+(C a, const CString& b)
    {
        return CString(a) += b;
    }
    // Templates, so that a comparison with nullptr still means the UTF-16 form.
    template <zp::WideChars W>
    friend bool operator==(const CString& a, const W& b)
    {
        return a.m_str == zp::ToUtf16(b);
    }
    template <zp::WideChars W>
    friend bool operator!=(const CString& a, const W& b)
    {
        return !(a == b);
    }
    template <zp::WideChars W>
    friend bool operator<(const CString& a, const W& b)
    {
        return a.m_str < zp::ToUtf16(b);
    }
    template <zp::WideChars W>
    friend bool operator<(const W& a, const CString& b)
    {
        return zp::ToUtf16(a) < b.m_str;
    }

private:
    static LPCWSTR PassArg(const CString& s) noexcept { return s.GetString(); }
    static LPCSTR PassArg(const CStringA& s) noexcept;
    static LPCWSTR PassArg(const zp::WideText& s) noexcept { return s.get(); }
    // Format's arguments are held for the call: wchar_t text as UTF-16, the rest as they are.
    template <zp::WideChars T>
    static zp::WideText Hold(const T& text)
    {
        return zp::WideText(text);
    }
    template <typename T>
        requires(!zp::WideChars<T>)
    static const T& Hold(const T& v) noexcept
    {
        return v;
    }
    template <typename T>
    static const T& PassArg(const T& v) noexcept
    {
        static_assert(std::is_trivially_copyable_v<T>, "only plain values can be formatted");
        return v;
    }
    void FormatImpl(LPCWSTR pszFormat, ...);
    void AppendFormatImpl(LPCWSTR pszFormat, ...);

    std::u16string m_str;
};

typedef CString CStringW;

// CStringA: narrow text (UTF-8), used where the system wants bytes.
class ZP_EXPORT CStringA {
public:
    CStringA() = default;
    CStringA(LPCSTR psz) : m_str(psz ? psz : "") {}
    CStringA(LPCSTR pch, int nLength) : m_str(pch && nLength > 0 ? std::string(pch, nLength) : std::string()) {}
    CStringA(const CString& str) : m_str(str.ToUtf8()) {}
    CStringA(LPCWSTR psz) : m_str(CString(psz).ToUtf8()) {}

    operator LPCSTR() const noexcept { return m_str.c_str(); }
    LPCSTR GetString() const noexcept { return m_str.c_str(); }
    const std::string& str() const noexcept { return m_str; }
    int GetLength() const noexcept { return static_cast<int>(m_str.size()); }
    BOOL IsEmpty() const noexcept { return m_str.empty(); }
    void Empty() noexcept { m_str.clear(); }
    CStringA& operator+=(LPCSTR psz)
    {
        if (psz)
            m_str += psz;
        return *this;
    }
    LPSTR GetBuffer(int nMinBufferLength);
    void ReleaseBuffer(int nNewLength = -1);
    friend bool operator==(const CStringA& a, const CStringA& b) noexcept { return a.m_str == b.m_str; }
    friend bool operator==(const CStringA& a, LPCSTR b) noexcept { return a.m_str == (b ? b : ""); }

private:
    std::string m_str;
};

inline LPCSTR CString::PassArg(const CStringA& s) noexcept { return s.GetString(); }

namespace zp::afx {
// UTF conversions used at the operating-system boundary (invalid sequences become U+FFFD).
ZP_EXPORT std::u16string Utf8ToUtf16(const char* psz, std::size_t nLength);
ZP_EXPORT std::string Utf16ToUtf8(const char16_t* psz, std::size_t nLength);
}  // namespace zp::afx
