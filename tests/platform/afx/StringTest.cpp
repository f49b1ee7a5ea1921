// CString: formatting, comparison, searching, slicing, editing and the direct buffer.
#include <afx.h>
#include <zp/Resources.h>
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

namespace {

// Checks CString one group of operations at a time: formatting, comparing, searching, slicing,
// editing, direct buffer access, conversion, the string table and Replace. The larger tests keep
// their cases in a table and walk it with one loop, so a row that fails names itself and the rest
// still run. U8 turns results into UTF-8 for the failure messages, and some checks compare that
// UTF-8 text directly. StringBlock builds the raw bytes that the resource test registers before
// LoadString and Format look up their ids.
std::string U8(const CString& s) { return s.ToUtf8(); }

struct FormatCase {
    const char* name;
    std::function<CString()> make;
    const char16_t* expected;
};

// Turns one Format call into an expression, so a table row can hold it in a lambda. The arguments
// are taken by value: literals arrive as plain pointers, and a CString arrives as a copy that
// lives until Format has returned.
CString Fmt(LPCWSTR f, auto... args)
{
    CString s;
    s.Format(f, args...);
    return s;
}

TEST(CStringFormat, ConversionsWidthsAndPrecision)
{
    const CString word(u"리모컨");
    // Each row keeps a callable, not a finished text, so Format runs inside the loop below. Some
    // rows pin finer rules: the sign counts toward the width, so %03d of -5 is "-05"; a width is a
    // minimum, so %2x of 0x1234 stays "1234"; and 0.25 lies exactly halfway, so %.1f rounds it to
    // the even digit and gives "0.2".
    const FormatCase cases[] = {
        {"plain int", [] { return Fmt(u"%d", 42); }, u"42"},
        {"negative int", [] { return Fmt(u"%d", -7); }, u"-7"},
        {"int min", [] { return Fmt(u"%d", static_cast<int>(0x80000000u)); }, u"-2147483648"},
        {"unsigned wraps negative", [] { return Fmt(u"%u", -1); }, u"4294967295"},
        {"hex lower", [] { return Fmt(u"%x", 0xBEEFu); }, u"beef"},
        {"hex upper", [] { return Fmt(u"%X", 0xBEEFu); }, u"BEEF"},
        {"hex 08X", [] { return Fmt(u"%08X", 0x3026u); }, u"00003026"},
        {"HRESULT style", [] { return Fmt(u"HR : %X", static_cast<HRESULT>(0x80004005)); }, u"HR : 80004005"},
        {"hex 2x pads with spaces", [] { return Fmt(u"%2x", 5u); }, u" 5"},
        {"hex 2x wider value", [] { return Fmt(u"%2x", 0x1234u); }, u"1234"},
        {"02d", [] { return Fmt(u"%02d:%02d", 3, 45); }, u"03:45"},
        {"02d negative", [] { return Fmt(u"%03d", -5); }, u"-05"},
        {"left aligned", [] { return Fmt(u"[%-5d]", 12); }, u"[12   ]"},
        {"star width", [] { return Fmt(u"[%*d]", 4, 7); }, u"[   7]"},
        {"plus flag", [] { return Fmt(u"%+d", 9); }, u"+9"},
        {"wide string", [] { return Fmt(u"<%s>", u"abc"); }, u"<abc>"},
        {"string width", [] { return Fmt(u"[%6s]", u"ab"); }, u"[    ab]"},
        {"string left width", [] { return Fmt(u"[%-4s]", u"ab"); }, u"[ab  ]"},
        {"string precision", [] { return Fmt(u"%.2s", u"abcdef"); }, u"ab"},
        {"Hangul string", [word] { return Fmt(u"%s.mmf", word); }, u"리모컨.mmf"},
        {"null string", [] { return Fmt(u"%s", static_cast<LPCWSTR>(nullptr)); }, u"(null)"},
        {"narrow string", [] { return Fmt(u"%S", "utf8 \xEC\x9E\x90"); }, u"utf8 자"},
        {"narrow hs", [] { return Fmt(u"%hs", "ab"); }, u"ab"},
        {"char", [] { return Fmt(u"%c%c", u'O', u'K'); }, u"OK"},
        {"Hangul char", [] { return Fmt(u"%c", static_cast<WCHAR>(0xD55C)); }, u"한"},
        {"char width", [] { return Fmt(u"[%3c]", u'x'); }, u"[  x]"},
        {"float default", [] { return Fmt(u"%f", 1.5); }, u"1.500000"},
        {"float precision", [] { return Fmt(u"%.2f", 3.14159); }, u"3.14"},
        {"float width", [] { return Fmt(u"[%8.3f]", -2.5); }, u"[  -2.500]"},
        {"float from float", [] { return Fmt(u"%.1f", 0.25f); }, u"0.2"},
        {"percent", [] { return Fmt(u"100%%"); }, u"100%"},
        {"int64", [] { return Fmt(u"%I64d", static_cast<LONGLONG>(-12345678901LL)); }, u"-12345678901"},
        {"lld", [] { return Fmt(u"%lld", 600000000LL * 10); }, u"6000000000"},
        {"long is 32 bits", [] { return Fmt(u"%ld", static_cast<LONG>(-3)); }, u"-3"},
        {"mixed", [] { return Fmt(u"%d/%s/%X/%c", 1, u"two", 0x3u, u'4'); }, u"1/two/3/4"},
        {"unknown conversion kept", [] { return Fmt(u"%y"); }, u"%y"},
        {"trailing percent kept", [] { return Fmt(u"50%"); }, u"50%"},
    };
    for (const auto& c : cases) {
        // Made once and kept, so the comparison and the failure message show the same result.
        CString got = c.make();
        EXPECT_EQ(got, CString(c.expected)) << c.name << ": got \"" << U8(got) << "\"";
    }
}

TEST(CStringFormat, CStringArgumentsAndAppend)
{
    CString name(u"clip");
    CString s;
    // The CString object itself is passed for %s, without a cast to a pointer.
    s.Format(u"%s_%d", name, 3);
    EXPECT_EQ(s, CString(u"clip_3"));
    // The width and zero flag apply to the new piece alone: 0xAB becomes "00ab" and goes behind
    // the "clip_3" already there.
    s.AppendFormat(u"+%04x", 0xABu);
    EXPECT_EQ(s, CString(u"clip_3+00ab"));
    // Format replaces, it does not append.
    s.Format(u"%d", 1);
    EXPECT_EQ(s, CString(u"1"));
    // A null format gives an empty string.
    s.Format(static_cast<LPCWSTR>(nullptr));
    EXPECT_TRUE(s.IsEmpty());
}

TEST(CStringFormat, LongOutputIsNotCut)
{
    CString s;
    // The width of 300 puts 299 spaces before the digit, so '1' sits at index 299, and "|end" adds
    // four more units for a length of 304.
    s.Format(u"%300d|%s", 1, u"end");
    // Stops the test on a wrong length, because GetAt(299) below needs that index to exist.
    ASSERT_EQ(s.GetLength(), 300 + 4);
    EXPECT_EQ(s.Right(4), CString(u"|end"));
    EXPECT_EQ(s.GetAt(299), u'1');
}

TEST(CStringCompare, CaseAndOrder)
{
    // The two numbers are the exact results expected, -1, 0 or 1, not just their sign. For "abc"
    // against "ABC", 'a' (0x61) is above 'A' (0x41), so Compare gives 1 while CompareNoCase gives
    // 0. The É row shows that case folding reaches beyond ASCII.
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int compare;
        int noCase;
    } cases[] = {
        {u"abc", u"abc", 0, 0},   {u"abc", u"ABC", 1, 0},     {u"ABC", u"abd", -1, -1},
        {u"ab", u"abc", -1, -1},  {u"abc", u"ab", 1, 1},      {u"", u"", 0, 0},
        {u".MMF", u".mmf", -1, 0}, {u"É", u"é", -1, 0}, {u"가", u"나", -1, -1},
    };
    for (const auto& c : cases) {
        CString a(c.a);
        EXPECT_EQ(a.Compare(c.b), c.compare) << U8(a) << " vs " << U8(CString(c.b));
        EXPECT_EQ(a.CompareNoCase(c.b), c.noCase) << U8(a) << " vs " << U8(CString(c.b));
    }
    // A null argument compares like an empty string: "x" is greater than it, and an empty CString
    // equals it.
    EXPECT_EQ(CString(u"x").Compare(nullptr), 1);
    EXPECT_EQ(CString().Compare(nullptr), 0);
}

TEST(CStringCase, LowerAndUpper)
{
    CString ext(u".MiDi");
    EXPECT_EQ(ext.MakeLower(), CString(u".midi"));
    CString mixed(u"Pmd Ä 한");
    // Only "md" changes here: Ä is already upper case and 한 has no case.
    EXPECT_EQ(mixed.MakeUpper(), CString(u"PMD Ä 한"));
    CString latin(u"ÄÖÜ");
    EXPECT_EQ(latin.MakeLower(), CString(u"äöü"));
}

TEST(CStringSearch, FindAndReverseFind)
{
    // Positions used below: the backslashes are at 2 and 8, "media" starts at 3, the dots are at
    // 13 and 18, and "mmf" starts at 19.
    CString path(u"C:\\media\\song.tone.mmf");
    EXPECT_EQ(path.Find(u'\\'), 2);
    EXPECT_EQ(path.Find(u'\\', 3), 8);
    EXPECT_EQ(path.Find(u"media"), 3);
    // The search starts at 20, one unit after "mmf" begins, so the match is missed.
    EXPECT_EQ(path.Find(u"mmf", 20), -1);
    EXPECT_EQ(path.Find(u'z'), -1);
    // A start outside the text finds nothing. It is not clamped: 'C' is at index 0, yet a start of
    // -1 gives -1 as well.
    EXPECT_EQ(path.Find(u'C', 100), -1);
    EXPECT_EQ(path.Find(u'C', -1), -1);
    EXPECT_EQ(path.Find(static_cast<LPCWSTR>(nullptr)), -1);
    // The last dot wins, which is why the file extension is found here and not ".tone" at 13.
    EXPECT_EQ(path.ReverseFind(u'.'), 18);
    EXPECT_EQ(path.ReverseFind(u'/'), -1);
    EXPECT_EQ(CString().ReverseFind(u'.'), -1);
}

TEST(CStringSlice, MidLeftRightClampOutOfRange)
{
    CString s(u"abcdef");
    // The slices are taken while the table is built, all from the same unchanged "abcdef". A
    // negative start moves to 0 and keeps its count, so Mid(-3,2) gives "ab", and a negative count
    // gives an empty string. A count past the end stops at the end: Mid(4,10) has only "ef" left
    // to give.
    struct Case {
        const char* name;
        CString got;
        const char16_t* expected;
    } cases[] = {
        {"Mid(2)", s.Mid(2), u"cdef"},        {"Mid(2,3)", s.Mid(2, 3), u"cde"},
        {"Mid(4,10)", s.Mid(4, 10), u"ef"},   {"Mid(10)", s.Mid(10), u""},
        {"Mid(-3,2)", s.Mid(-3, 2), u"ab"},   {"Mid(1,-1)", s.Mid(1, -1), u""},
        {"Left(2)", s.Left(2), u"ab"},        {"Left(99)", s.Left(99), u"abcdef"},
        {"Left(-1)", s.Left(-1), u""},        {"Right(2)", s.Right(2), u"ef"},
        {"Right(99)", s.Right(99), u"abcdef"}, {"Right(-4)", s.Right(-4), u""},
    };
    for (const auto& c : cases)
        EXPECT_EQ(c.got, CString(c.expected)) << c.name << " gave " << U8(c.got);
}

TEST(CStringEdit, InsertConcatenateAndLength)
{
    CString s(u"ac");
    // Insert returns the new length, not a position: 2 units plus 1 is 3, and the two units of
    // ">>" below make it 5.
    EXPECT_EQ(s.Insert(1, u'b'), 3);
    EXPECT_EQ(s, CString(u"abc"));
    EXPECT_EQ(s.Insert(0, u">>"), 5);
    EXPECT_EQ(s.Insert(99, u"<"), 6);  // past the end appends
    EXPECT_EQ(s.Insert(-5, u"["), 7);  // before the start prepends
    EXPECT_EQ(s, CString(u"[>>abc<"));
    // Inserting the string into itself copies first.
    CString self(u"xy");
    // The source pointer leads into the very buffer being edited, so shifting the tail first would
    // change the text still to be inserted. The result is 'x', then "xy", then 'y'.
    self.Insert(1, self.GetString());
    EXPECT_EQ(self, CString(u"xxyy"));

    CString a(u"영상");
    // One chain joins UTF-16 text, a CString, a single char16_t and a narrow literal. The lengths
    // add up to 2 + 1 + 2 + 1 + 3 = 9, each Hangul syllable being one unit.
    CString joined = a + u"_" + CString(u"01") + u'.' + "avi";
    EXPECT_EQ(joined, CString(u"영상_01.avi"));
    EXPECT_EQ(joined.GetLength(), 9);
    joined += u"!";
    EXPECT_EQ(joined.GetLength(), 10);
    EXPECT_EQ(CString(u"\U0001F600").GetLength(), 2);  // UTF-16 units, not characters
}

TEST(CStringBuffer, GetBufferAndReleaseBuffer)
{
    CString s(u"old");
    // Gives direct write access with room for 16 units. The pointer is used only until
    // ReleaseBuffer, and a fresh one is fetched for each later edit.
    LPWSTR p = s.GetBuffer(16);
    const char16_t text[] = u"written";
    // Copies until the terminator of text. At that point the condition itself writes a 0 into p
    // and yields false, so the copy is terminated without a separate statement.
    for (int i = 0; text[i] || (p[i] = 0, false); ++i)
        p[i] = text[i];
    // Without a length, ReleaseBuffer takes the text up to the first 0, so the terminator written
    // above is what makes the length 7.
    s.ReleaseBuffer();
    EXPECT_EQ(s, CString(u"written"));
    EXPECT_EQ(s.GetLength(), 7);

    // Asking for less room than the text already has does not lose the text: the "ri" of "written"
    // is still there after the first unit is overwritten.
    p = s.GetBuffer(4);
    p[0] = u'W';
    // With a length given, no terminator is searched for: the first three units stay and the rest
    // is dropped.
    s.ReleaseBuffer(3);
    EXPECT_EQ(s, CString(u"Wri"));

    // A length past the buffer is cut to the buffer.
    p = s.GetBuffer(5);
    s.ReleaseBuffer(1000);
    // Only an upper bound is checked, since the units behind "Wri" were never written and their
    // content is not fixed.
    EXPECT_LE(s.GetLength(), 5);
    EXPECT_EQ(s.Left(3), CString(u"Wri"));
}

TEST(CStringConvert, Utf8RoundTripAndBadInput)
{
    CString k(u"파일 이름.jpg");
    EXPECT_EQ(CString(k.ToUtf8().c_str()), k);
    // Bad UTF-8 becomes U+FFFD instead of being dropped or read past.
    CString bad("a\xFF" "b");
    // The byte 0xFF can never occur in UTF-8, so it alone is replaced and the 'b' after it
    // survives. The source literal is split in two because "\xFFb" would be read as one longer hex
    // escape.
    EXPECT_EQ(bad, CString(u"a\uFFFDb"));
    // 0xE2 opens a three-byte sequence, but the count of 3 ends the input after its second byte.
    // Decoding must stop there and mark the piece as bad.
    CString truncated("x\xE2\x82", 3);
    EXPECT_EQ(truncated.GetAt(0), u'x');
    EXPECT_EQ(truncated.GetAt(1), 0xFFFD);
    EXPECT_EQ(CString(static_cast<LPCSTR>(nullptr)).GetLength(), 0);
    EXPECT_EQ(CString(static_cast<LPCWSTR>(nullptr)).GetLength(), 0);
}

}  // namespace

namespace {

// A string-table block as the system stores it: sixteen counted UTF-16 strings.
std::vector<BYTE> StringBlock(const std::vector<std::u16string>& strings)
{
    std::vector<BYTE> out;
    // Writes all sixteen entries even when fewer strings are given. An entry has no id of its own
    // and is found by its position, so unused slots still need their zero length.
    for (std::size_t i = 0; i < 16; ++i) {
        std::u16string s = i < strings.size() ? strings[i] : std::u16string();
        // The count is in UTF-16 units, not bytes, and goes low byte first like the units after
        // it: "zero" starts with 04 00 7A 00.
        out.push_back(static_cast<BYTE>(s.size() & 0xFF));
        out.push_back(static_cast<BYTE>(s.size() >> 8));
        for (char16_t c : s) {
            out.push_back(static_cast<BYTE>(c & 0xFF));
            out.push_back(static_cast<BYTE>(c >> 8));
        }
    }
    return out;
}

TEST(CStringResource, LoadStringFromTheStringTable)
{
    // Ids 32..47 live in block 3.
    auto block = StringBlock({u"zero", u"재생 %d초", u"", u"third"});
    // A string id splits into block id / 16 + 1 and slot id % 16. Id 35 gives block 3, slot 3,
    // which is "third".
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_STRING, MAKEINTRESOURCEW(3), block.data(), block.size()));
    CString s;
    EXPECT_TRUE(s.LoadString(32));
    EXPECT_EQ(s, CString(u"zero"));
    EXPECT_TRUE(s.LoadString(35));
    EXPECT_EQ(s, CString(u"third"));
    s = u"kept";
    EXPECT_FALSE(s.LoadString(34));  // an empty entry is no string
    // Slot 15 was filled up by StringBlock with a zero length, so it fails like the empty entry
    // above, while id 9000 falls into a block this test never registers.
    EXPECT_FALSE(s.LoadString(47));
    EXPECT_FALSE(s.LoadString(9000));
    EXPECT_EQ(s, CString(u"kept"));  // a failed load leaves the text alone
    // The unsigned argument picks the overload that takes its format from the string table: id 33
    // is slot 1, whose %d receives 12.
    s.Format(33u, 12);
    EXPECT_EQ(s, CString(u"재생 12초"));

    // A block cut short is read only as far as it goes.
    std::vector<BYTE> cut = {5, 0, 'a', 0};
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_STRING, MAKEINTRESOURCEW(4), cut.data(), cut.size()));
    // The first entry claims 5 units but only one follows, so it is refused whole instead of
    // yielding "a". Id 49 would start behind it, past the end of the data.
    EXPECT_FALSE(s.LoadString(48));
    EXPECT_FALSE(s.LoadString(49));
}

}  // namespace

namespace {

// Replace scans left to right without overlaps and never looks into what it put in; it returns the
// number of replacements.
TEST(CStringReplace, CountsAndNonOverlappingScan)
{
    // In "aaa" the first "aa" is taken at 0 and the scan goes on at 2, where a single 'a' is left,
    // giving "ba". Replacing "a" by "aa" ends after two steps because inserted text is skipped. An
    // empty search text matches nowhere, so it changes nothing.
    struct Case {
        const char16_t* text;
        const char16_t* from;
        const char16_t* to;
        const char16_t* expected;
        int count;
    } cases[] = {
        {u"aaa", u"aa", u"b", u"ba", 1},
        {u"aaaa", u"aa", u"b", u"bb", 2},
        {u"aa", u"a", u"aa", u"aaaa", 2},
        {u"abcabc", u"bc", u"", u"aa", 2},
        {u"abc", u"abc", u"xyz!", u"xyz!", 1},
        {u"abc", u"abcd", u"x", u"abc", 0},
        {u"abc", u"", u"x", u"abc", 0},
        {u"리모컨 리모컨", u"모", u"-", u"리-컨 리-컨", 2},
        {u"", u"a", u"b", u"", 0},
    };
    for (const Case& c : cases) {
        // Replace edits the string in place, so each row starts from a fresh copy.
        CString s(c.text);
        EXPECT_EQ(s.Replace(c.from, c.to), c.count) << U8(CString(c.text)) << " / " << U8(CString(c.from));
        EXPECT_EQ(U8(s), U8(CString(c.expected))) << U8(CString(c.text)) << " / " << U8(CString(c.from));
    }
    // A null replacement removes; the character form counts too.
    CString s(u"a-b-c");
    // The null pointer acts as an empty replacement, and both removed dashes are counted.
    EXPECT_EQ(s.Replace(u"-", nullptr), 2);
    EXPECT_EQ(U8(s), "abc");
    CString t(u"a-b-c");
    EXPECT_EQ(t.Replace(u'-', u'+'), 2);
    EXPECT_EQ(U8(t), "a+b+c");
    EXPECT_EQ(t.Replace(u'x', u'+'), 0);
}

}  // namespace
