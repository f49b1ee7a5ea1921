// L"" literals (32-bit wchar_t here) in CString: every operation gives the same UTF-16 text as
// the u"" form, Format takes wchar_t text for %s and %ls, and char and int arguments keep their
// meaning beside the wchar_t forms.
#include <afx.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>

namespace {

// Checks CString's wchar_t overloads against expected texts written as u"" literals. The tables
// hold callables that build a CString, and the loops compare its str() with the expected text.
// Comparisons and searches are checked directly, null arguments against their UTF-16 counterparts.
// The last test fixes the sizes all this rests on: wchar_t has 32 bits and WCHAR 16, so one
// wchar_t may become two units.
struct LiteralCase {
    const char* name;
    std::function<CString()> make;
    const char16_t* expected;
};

// Applies an edit to a fresh "abcabc" and returns the string. Replace and Insert return a number,
// so a row could not use their result as its text.
CString Built(auto edit)
{
    CString s(u"abcabc");
    edit(s);
    return s;
}

TEST(WideLiteralTest, CStringOperationsMatchTheirUtf16Forms)
{
    // The rows that use it capture it by reference, which works because they run before this test
    // returns.
    const wchar_t* variable = L"var";  // not a literal: a wchar_t pointer of the program's own
    // One row for each operation that takes wide text. Appending L'\U0001F600' adds one wchar_t
    // but two UTF-16 units. The char rows guard against 'b' or u'c' being drawn to a wide overload
    // and taken as something else. In the last row, the lone surrogate 0xD800 and 0x110000, which
    // is past the last code point, become one U+FFFD each.
    const LiteralCase cases[] = {
        {"construct", [] { return CString(L"Hangul 한글"); }, u"Hangul 한글"},
        {"construct beyond the BMP", [] { return CString(L"a\U0001F600b"); }, u"a\U0001F600b"},
        {"construct counted", [] { return CString(L"abcdef", 3); }, u"abc"},
        {"construct from a pointer", [&] { return CString(variable); }, u"var"},
        {"construct null", [] { return CString(static_cast<const wchar_t*>(nullptr)); }, u""},
        {"repeated character", [] { return CString(L'ж', 3); }, u"жжж"},
        {"assign", [] { CString s(u"x"); s = L"assigned"; return s; }, u"assigned"},
        {"assign character", [] { CString s(u"x"); s = L'y'; return s; }, u"y"},
        {"append", [] { CString s(u"a"); s += L"bc"; s += L'd'; s += L'\U0001F600'; return s; }, u"abcd\U0001F600"},
        {"Append", [] { CString s(u"a"); s.Append(L"bc"); return s; }, u"abc"},
        {"plus", [] { return CString(u"a") + L"b" + L'c'; }, u"abc"},
        {"plus on the left", [] { return L"a" + CString(u"b"); }, u"ab"},
        {"char append keeps meaning", [] { CString s(u"a"); s += 'b'; s += u'c'; return s; }, u"abc"},
        {"char repeat keeps meaning", [] { return CString(u'-', 2) + CString(L'=', 2); }, u"--=="},
        {"Replace text", [] { return Built([](CString& s) { s.Replace(L"bc", L"X"); }); }, u"aXaX"},
        {"Replace mixed", [] { return Built([](CString& s) { s.Replace(L"a", u"_"); }); }, u"_bc_bc"},
        {"Replace character", [] { return Built([](CString& s) { s.Replace(L'c', L'C'); }); }, u"abCabC"},
        {"Insert", [] { return Built([](CString& s) { s.Insert(3, L"|"); }); }, u"abc|abc"},
        {"Trim set", [] { CString s(u"<<x>>"); s.Trim(L"<>"); return s; }, u"x"},
        {"TrimLeft character", [] { CString s(u"..x"); s.TrimLeft(L'.'); return s; }, u"x"},
        {"SetString", [] { CString s; s.SetString(L"set"); return s; }, u"set"},
        {"invalid code points", [] { return CString(std::wstring{L'a', wchar_t(0xD800), wchar_t(0x110000)}.c_str()); },
         u"a\uFFFD\uFFFD"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.make().str(), std::u16string(c.expected)) << c.name;
}

TEST(WideLiteralTest, CStringComparesAndSearchesWideLiterals)
{
    // Positions used below: 'A' is at 0, 'b' at 1, 'c' at 2 and 한 at 3.
    const CString s(u"Abc한");
    EXPECT_TRUE(s == L"Abc한");
    // The literal stands on the left here, which needs an operator outside the class, as the other
    // operand is no CString.
    EXPECT_TRUE(L"Abc한" == s);
    EXPECT_FALSE(s != L"Abc한");
    EXPECT_TRUE(s != L"Abd");
    // The first difference is at index 2, where 'c' is below 'd'; the Hangul syllable after it is
    // not reached.
    EXPECT_TRUE(s < L"Abd");
    EXPECT_TRUE(L"Ab" < s);
    EXPECT_EQ(s.Compare(L"Abc한"), 0);
    EXPECT_LT(s.Compare(L"Abd"), 0);
    EXPECT_EQ(s.CompareNoCase(L"aBC한"), 0);
    EXPECT_EQ(s.Find(L"c한"), 2);
    // The search starts behind the only 'c', so it finds nothing.
    EXPECT_EQ(s.Find(L"c", 3), -1);
    EXPECT_EQ(s.Find(L'한'), 3);
    // The argument is a set of characters, not a text: x and y do not occur, so the 'c' at 2 is
    // the first hit.
    EXPECT_EQ(s.FindOneOf(L"xyc"), 2);
    EXPECT_EQ(s.SpanIncluding(L"Ab").str(), u"Ab");
    // Tokenize reads its start position from this variable and also updates it, so it must be a
    // real int set to 0 before the first call.
    int pos = 0;
    EXPECT_EQ(CString(u"a,b").Tokenize(L",", pos).str(), u"a");
    // nullptr keeps meaning the UTF-16 form (the wchar_t overloads take only wchar_t text).
    EXPECT_EQ(CString() == nullptr, CString().Compare(static_cast<LPCWSTR>(nullptr)) == 0);
    // Both sides go through the code under test, so this checks that the operator agrees with
    // Compare, without fixing what null means.
    EXPECT_EQ(s != nullptr, s.Compare(static_cast<LPCWSTR>(nullptr)) != 0);
    // The casts choose the overload. A null of either character type must give the same result.
    EXPECT_EQ(s.Find(static_cast<LPCWSTR>(nullptr)), s.Find(static_cast<const wchar_t*>(nullptr)));
}

TEST(WideLiteralTest, FormatTakesWideTextForPercentSAndPercentLs)
{
    const wchar_t* variable = L"var";
    const CString text(u"cs");
    // The format and its arguments can each be wide or UTF-16, in any mix. Widths are applied
    // after conversion: %5s of L"ab" gets three spaces in front, and %-4s of L"c" gets three
    // behind.
    const LiteralCase cases[] = {
        {"wide format", [] { CString s; s.Format(L"%d-%x", 42, 255u); return s; }, u"42-ff"},
        {"%s and %ls take L\"\"", [] { CString s; s.Format(u"%s|%ls", L"wide", L"ls"); return s; }, u"wide|ls"},
        {"u\"\", L\"\" and CString mixed",
         [&] { CString s; s.Format(L"%s %s %s %s", u"u16", L"w", text, variable); return s; }, u"u16 w cs var"},
        {"beyond the BMP", [] { CString s; s.Format(u"[%s]", L"\U0001F600"); return s; }, u"[\U0001F600]"},
        {"width applies to the UTF-16 text", [] { CString s; s.Format(u"%5s|%-4s|", L"ab", L"c"); return s; },
         u"   ab|c   |"},
        {"wide character", [] { CString s; s.Format(u"%c%c", L'한', u'x'); return s; }, u"한x"},
        {"null as the UTF-16 form",
         [] {
             // Formats a null of each character type and compares the two results. On a mismatch
             // the row returns w, so the failure message shows the text the wide form really gave.
             CString w, u;
             w.Format(u"%s", static_cast<const wchar_t*>(nullptr));
             u.Format(u"%s", static_cast<LPCWSTR>(nullptr));
             return w == u ? CString(u"same") : w;
         },
         u"same"},
        {"AppendFormat", [] { CString s(u">"); s.AppendFormat(L"%s%d", L"n", 1); return s; }, u">n1"},
    };
    for (const auto& c : cases) EXPECT_EQ(c.make().str(), std::u16string(c.expected)) << c.name;
}

TEST(WideLiteralTest, StdWstringStaysUtf32)
{
    // The platform keeps the compiler's 32-bit wchar_t, so the C library's wide functions and
    // std::wstring work on it; CString converts at the boundary.
    static_assert(sizeof(wchar_t) == 4);
    // With two bytes a WCHAR holds one UTF-16 unit, so wide text cannot be passed on by casting
    // the pointer and has to be converted.
    static_assert(sizeof(WCHAR) == 2);
    std::wstring w = L"x\U0001F600";
    // Each code point takes one wchar_t, so the emoji counts once here and in wcslen, but twice in
    // the CString below.
    EXPECT_EQ(w.size(), 2u);
    EXPECT_EQ(wcslen(w.c_str()), 2u);
    CString s(w.c_str());
    EXPECT_EQ(s.GetLength(), 3);  // a surrogate pair in UTF-16
    EXPECT_EQ(s.str(), u"x\U0001F600");
}

}  // namespace
