// CString and CStringA: construction, comparison, searching and editing.
#include "afxstr.h"

#include <algorithm>
#include <cstring>

namespace {

// Implements text strings over a standard UTF-16 string, converting narrow text from UTF-8 on the
// way in and back in ToUtf8. Lengths and indexes count 16-bit units, so a character outside the
// basic plane takes two. Null pointers mostly act as empty text, and out-of-range positions are
// clamped, ignored or answered with -1 or 0 instead of throwing. The editing methods change the
// string in place, while Mid, Left, Right, the Span methods and Tokenize return new strings.
// Callers who write through GetBuffer must finish with ReleaseBuffer to set the true length.
std::size_t WideLength(LPCWSTR psz)
{
    std::size_t n = 0;
    if (psz)
        while (psz[n])
            ++n;
    return n;
}

// Lower case for the letters the library meets: ASCII, Latin-1, Greek and Cyrillic capitals.
WCHAR FoldLower(WCHAR c)
{
    if (c >= u'A' && c <= u'Z')
        return c + 32;
    // These ranges keep capitals 32 below their small letters: 0xC0 becomes 0xE0. The
    // multiplication sign 0xD7 and the unassigned 0x3A2 lie inside the ranges but have no small
    // form.
    if ((c >= 0xC0 && c <= 0xDE && c != 0xD7) || (c >= 0x391 && c <= 0x3AB && c != 0x3A2) ||
        (c >= 0x410 && c <= 0x42F))
        return c + 32;
    // This Cyrillic row is 80 away from its small letters, so 0x401 becomes 0x451.
    if (c >= 0x400 && c <= 0x40F)
        return c + 80;
    return c;
}

WCHAR FoldUpper(WCHAR c)
{
    if (c >= u'a' && c <= u'z')
        return c - 32;
    // Leaves out the division sign 0xF7 and the final sigma 0x3C2, whose place 32 below holds no
    // letter. The final sigma therefore stays as it is.
    if ((c >= 0xE0 && c <= 0xFE && c != 0xF7) || (c >= 0x3B1 && c <= 0x3CB && c != 0x3C2) ||
        (c >= 0x430 && c <= 0x44F))
        return c - 32;
    if (c >= 0x450 && c <= 0x45F)
        return c - 80;
    return c;
}

bool IsSpace(WCHAR c)
{
    // Covers the control characters from tab to carriage return, plus the ideographic space 0x3000
    // and the no-break space 0xA0.
    return c == u' ' || (c >= 0x09 && c <= 0x0D) || c == 0x3000 || c == 0xA0;
}

// A null set contains nothing. With one, SpanIncluding returns empty text, SpanExcluding returns
// the whole string and the trims change nothing.
bool InSet(WCHAR c, LPCWSTR set)
{
    if (!set)
        return false;
    for (; *set; ++set)
        if (*set == c)
            return true;
    return false;
}

int Sign(int v) { return v < 0 ? -1 : (v > 0 ? 1 : 0); }

}  // namespace

CString::CString(LPCWSTR psz) : m_str(psz ? psz : u"") {}

CString::CString(LPCWSTR pch, int nLength)
{
    // A null pointer or a length of zero or less leaves the string empty.
    if (pch && nLength > 0)
        m_str.assign(pch, static_cast<std::size_t>(nLength));
}

CString::CString(LPCSTR psz)
{
    if (psz)
        m_str = zp::afx::Utf8ToUtf16(psz, std::strlen(psz));
}

CString::CString(LPCSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_str = zp::afx::Utf8ToUtf16(pch, static_cast<std::size_t>(nLength));
}

CString::CString(WCHAR ch, int nRepeat)
{
    if (nRepeat > 0)
        m_str.assign(static_cast<std::size_t>(nRepeat), ch);
}

// Passes the length along, so the source is not measured up to its first zero byte.
CString::CString(const CStringA& str) : CString(str.GetString(), str.GetLength()) {}

CString& CString::operator=(LPCWSTR psz)
{
    // Assigning from our own buffer is allowed: assign copies before it releases.
    if (psz)
        m_str.assign(psz);
    else
        m_str.clear();
    return *this;
}

CString& CString::operator=(LPCSTR psz)
{
    m_str = psz ? zp::afx::Utf8ToUtf16(psz, std::strlen(psz)) : std::u16string();
    return *this;
}

CString& CString::operator=(WCHAR ch)
{
    m_str.assign(1, ch);
    return *this;
}

WCHAR CString::GetAt(int nIndex) const noexcept
{
    // Reading outside the text gives 0, which cannot be told apart from a 0 stored in it.
    if (nIndex < 0 || nIndex >= GetLength())
        return 0;
    return m_str[static_cast<std::size_t>(nIndex)];
}

void CString::SetAt(int nIndex, WCHAR ch) noexcept
{
    if (nIndex >= 0 && nIndex < GetLength())
        m_str[static_cast<std::size_t>(nIndex)] = ch;
}

CString& CString::operator+=(const CString& str)
{
    m_str += str.m_str;
    return *this;
}

CString& CString::operator+=(LPCWSTR psz)
{
    if (psz)
        m_str.append(psz);
    return *this;
}

CString& CString::operator+=(LPCSTR psz)
{
    if (psz)
        m_str += zp::afx::Utf8ToUtf16(psz, std::strlen(psz));
    return *this;
}

CString& CString::operator+=(WCHAR ch)
{
    m_str.push_back(ch);
    return *this;
}

void CString::Append(LPCWSTR pch, int nLength)
{
    if (pch && nLength > 0)
        m_str.append(pch, static_cast<std::size_t>(nLength));
}

int CString::Compare(LPCWSTR psz) const noexcept
{
    // Orders by 16-bit unit values, with no regard to language. Sign reduces the result to -1, 0
    // or 1.
    return Sign(m_str.compare(psz ? psz : u""));
}

int CString::CompareNoCase(LPCWSTR psz) const noexcept
{
    if (!psz)
        psz = u"";
    std::size_t i = 0;
    for (;; ++i) {
        // The end of this string reads as 0, like the terminator of psz, so a shorter text sorts
        // first. The loop returns at the latest when psz reaches its terminator, so it never reads
        // beyond it.
        WCHAR a = i < m_str.size() ? FoldLower(m_str[i]) : 0;
        WCHAR b = FoldLower(psz[i]);
        if (a != b)
            return a < b ? -1 : 1;
        if (!a)
            return 0;
    }
}

// Collation is the plain unit-by-unit comparison; no locale rules apply.
int CString::Collate(LPCWSTR psz) const noexcept { return Compare(psz); }
int CString::CollateNoCase(LPCWSTR psz) const noexcept { return CompareNoCase(psz); }

CString& CString::MakeLower()
{
    for (auto& c : m_str)
        c = FoldLower(c);
    return *this;
}

CString& CString::MakeUpper()
{
    for (auto& c : m_str)
        c = FoldUpper(c);
    return *this;
}

CString& CString::MakeReverse()
{
    std::reverse(m_str.begin(), m_str.end());
    return *this;
}

int CString::Find(WCHAR ch, int iStart) const noexcept
{
    if (iStart < 0 || iStart >= GetLength())
        return -1;
    auto pos = m_str.find(ch, static_cast<std::size_t>(iStart));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::Find(LPCWSTR pszSub, int iStart) const noexcept
{
    // A start equal to the length is accepted here, unlike in the single-character search, so
    // empty text can be found at the very end.
    if (!pszSub || iStart < 0 || iStart > GetLength())
        return -1;
    auto pos = m_str.find(pszSub, static_cast<std::size_t>(iStart));
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::ReverseFind(WCHAR ch) const noexcept
{
    auto pos = m_str.rfind(ch);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

int CString::FindOneOf(LPCWSTR pszCharSet) const noexcept
{
    if (!pszCharSet || !*pszCharSet)
        return -1;
    auto pos = m_str.find_first_of(pszCharSet);
    return pos == std::u16string::npos ? -1 : static_cast<int>(pos);
}

// The full length is more than can remain after iFirst; the other overload cuts it down.
CString CString::Mid(int iFirst) const { return Mid(iFirst, GetLength()); }

CString CString::Mid(int iFirst, int nCount) const
{
    // The start must be clamped first because the limit for the count depends on it. For "abcdef",
    // Mid(4, 10) keeps start 4, cuts the count to 2 and returns "ef".
    iFirst = std::clamp(iFirst, 0, GetLength());
    nCount = std::clamp(nCount, 0, GetLength() - iFirst);
    return CString(m_str.substr(static_cast<std::size_t>(iFirst), static_cast<std::size_t>(nCount)));
}

CString CString::Left(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_str.substr(0, static_cast<std::size_t>(nCount)));
}

CString CString::Right(int nCount) const
{
    nCount = std::clamp(nCount, 0, GetLength());
    return CString(m_str.substr(m_str.size() - static_cast<std::size_t>(nCount)));
}

CString CString::SpanIncluding(LPCWSTR pszCharSet) const
{
    std::size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], pszCharSet))
        ++n;
    return CString(m_str.substr(0, n));
}

CString CString::SpanExcluding(LPCWSTR pszCharSet) const
{
    std::size_t n = 0;
    while (n < m_str.size() && !InSet(m_str[n], pszCharSet))
        ++n;
    return CString(m_str.substr(0, n));
}

// Returns one token per call and moves iStart past it; iStart becomes -1 when no token is left.
// Test iStart and not the returned text. With "a,,b" and ",", the calls return "a" with iStart 2,
// then "b" with iStart 4, then empty text with -1.
CString CString::Tokenize(LPCWSTR pszTokens, int& iStart) const
{
    if (iStart < 0 || iStart >= GetLength()) {
        iStart = -1;
        return CString();
    }
    // With no delimiters the whole rest is one token, and the next call ends the sequence.
    if (!pszTokens || !*pszTokens) {
        CString rest = Mid(iStart);
        iStart = GetLength();
        return rest;
    }
    // Skips a whole run of delimiters, so empty tokens are never returned.
    std::size_t from = m_str.find_first_not_of(pszTokens, static_cast<std::size_t>(iStart));
    if (from == std::u16string::npos) {
        iStart = -1;
        return CString();
    }
    std::size_t to = m_str.find_first_of(pszTokens, from);
    if (to == std::u16string::npos)
        to = m_str.size();
    // Steps over the delimiter that ended the token. A token reaching the end leaves iStart at the
    // length, so it is still delivered and only the following call reports -1.
    iStart = static_cast<int>(to == m_str.size() ? to : to + 1);
    return CString(m_str.substr(from, to - from));
}

int CString::Insert(int iIndex, WCHAR ch)
{
    // Positions outside the text mean its start or its end, so an insertion is never refused for
    // its index.
    iIndex = std::clamp(iIndex, 0, GetLength());
    m_str.insert(m_str.begin() + iIndex, ch);
    return GetLength();
}

int CString::Insert(int iIndex, LPCWSTR psz)
{
    iIndex = std::clamp(iIndex, 0, GetLength());
    if (psz) {
        std::u16string copy(psz);  // the text may come from this string
        m_str.insert(static_cast<std::size_t>(iIndex), copy);
    }
    return GetLength();
}

int CString::Delete(int iIndex, int nCount)
{
    // A negative index moves to 0 without shortening the count: Delete(-2, 3) removes the first
    // three units.
    if (iIndex < 0)
        iIndex = 0;
    if (iIndex < GetLength() && nCount > 0)
        m_str.erase(static_cast<std::size_t>(iIndex),
                    static_cast<std::size_t>(std::min(nCount, GetLength() - iIndex)));
    return GetLength();
}

int CString::Replace(WCHAR chOld, WCHAR chNew)
{
    int n = 0;
    for (auto& c : m_str)
        if (c == chOld) {
            c = chNew;
            ++n;
        }
    return n;
}

int CString::Replace(LPCWSTR pszOld, LPCWSTR pszNew)
{
    // Empty search text would match at every position without moving forward, so it is refused.
    if (!pszOld || !*pszOld)
        return 0;
    std::u16string from(pszOld), to(pszNew ? pszNew : u"");
    int n = 0;
    std::u16string out;
    std::size_t pos = 0;
    // Builds the result separately and continues behind each match, so inserted text is never
    // searched again. Replacing "aa" with "b" in "aaa" matches once at 0, then copies the last
    // "a", giving "ba" and a count of 1.
    for (;;) {
        std::size_t hit = m_str.find(from, pos);
        if (hit == std::u16string::npos)
            break;
        out.append(m_str, pos, hit - pos);
        out += to;
        pos = hit + from.size();
        ++n;
    }
    // Without a match the string keeps its buffer and out is dropped.
    if (n) {
        out.append(m_str, pos, std::u16string::npos);
        m_str.swap(out);
    }
    return n;
}

int CString::Remove(WCHAR chRemove)
{
    // Moves the kept units to the front in order; the leftover tail gives the count and is then
    // cut off.
    auto end = std::remove(m_str.begin(), m_str.end(), chRemove);
    int n = static_cast<int>(m_str.end() - end);
    m_str.erase(end, m_str.end());
    return n;
}

// Trimming the right end first leaves fewer units to move when the left end is erased.
CString& CString::Trim() { return TrimRight().TrimLeft(); }
CString& CString::Trim(WCHAR chTarget) { return TrimRight(chTarget).TrimLeft(chTarget); }
CString& CString::Trim(LPCWSTR pszTargets) { return TrimRight(pszTargets).TrimLeft(pszTargets); }

CString& CString::TrimLeft()
{
    std::size_t n = 0;
    while (n < m_str.size() && IsSpace(m_str[n]))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(WCHAR chTarget)
{
    std::size_t n = 0;
    while (n < m_str.size() && m_str[n] == chTarget)
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimLeft(LPCWSTR pszTargets)
{
    std::size_t n = 0;
    while (n < m_str.size() && InSet(m_str[n], pszTargets))
        ++n;
    m_str.erase(0, n);
    return *this;
}

CString& CString::TrimRight()
{
    while (!m_str.empty() && IsSpace(m_str.back()))
        m_str.pop_back();
    return *this;
}

CString& CString::TrimRight(WCHAR chTarget)
{
    while (!m_str.empty() && m_str.back() == chTarget)
        m_str.pop_back();
    return *this;
}

CString& CString::TrimRight(LPCWSTR pszTargets)
{
    while (!m_str.empty() && InSet(m_str.back(), pszTargets))
        m_str.pop_back();
    return *this;
}

// Points into the string's own storage, so any later change to the string may make it invalid.
LPWSTR CString::GetBuffer() { return m_str.data(); }

LPWSTR CString::GetBuffer(int nMinBufferLength)
{
    // Really lengthens the string, filling with zeros, and never shortens it. After GetBuffer(260)
    // and writing "abc", GetLength still says 260 until ReleaseBuffer() cuts it to 3.
    if (nMinBufferLength > GetLength())
        m_str.resize(static_cast<std::size_t>(nMinBufferLength), 0);
    return m_str.data();
}

LPWSTR CString::GetBufferSetLength(int nLength)
{
    // Sets the length exactly, cutting longer text; a negative length counts as 0.
    m_str.resize(static_cast<std::size_t>(std::max(nLength, 0)), 0);
    return m_str.data();
}

void CString::ReleaseBuffer(int nNewLength)
{
    // -1: the text ends at the first 0 the caller wrote, or at the end of the buffer.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::min(WideLength(m_str.c_str()), m_str.size()));
    // Can only shorten: a length beyond the buffer is limited to the current one.
    m_str.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}

void CString::Preallocate(int nLength)
{
    // Reserves room only; the length and text stay the same.
    if (nLength > 0)
        m_str.reserve(static_cast<std::size_t>(nLength));
}

void CString::Truncate(int nNewLength)
{
    if (nNewLength >= 0 && nNewLength < GetLength())
        m_str.resize(static_cast<std::size_t>(nNewLength));
}

std::string CString::ToUtf8() const { return zp::afx::Utf16ToUtf8(m_str.data(), m_str.size()); }

// All these overloads copy or convert the left operand and append the right one, leaving both
// unchanged. Narrow operands are read as UTF-8, and a null pointer adds nothing.
CString operator+(const CString& a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, LPCWSTR b)
{
    CString r(a);
    r += b;
    return r;
}
CString operator+(LPCWSTR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, WCHAR b)
{
    CString r(a);
    r += b;
    return r;
}
CString operator+(WCHAR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}
CString operator+(const CString& a, LPCSTR b)
{
    CString r(a);
    r += b;
    return r;
}
CString operator+(LPCSTR a, const CString& b)
{
    CString r(a);
    r += b;
    return r;
}

// Works like the wide version but counts bytes, so a character may need several. ReleaseBuffer
// must follow here too.
LPSTR CStringA::GetBuffer(int nMinBufferLength)
{
    if (nMinBufferLength > GetLength())
        m_str.resize(static_cast<std::size_t>(nMinBufferLength), 0);
    return m_str.data();
}

void CStringA::ReleaseBuffer(int nNewLength)
{
    // A negative length means the text ends at the first zero byte, or at the end of the buffer if
    // there is none.
    if (nNewLength < 0)
        nNewLength = static_cast<int>(std::min(std::strlen(m_str.c_str()), m_str.size()));
    m_str.resize(static_cast<std::size_t>(std::min(nNewLength, GetLength())));
}
