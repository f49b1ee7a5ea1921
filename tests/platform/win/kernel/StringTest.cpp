// The system's string helpers on UTF-16: lstrcpynW, lstrcmpiW, wsprintfW and the case functions.
#include <gtest/gtest.h>

#include <cstdint>
#include <functional>
#include <string>

#include "windows.h"
#include "zp/crt.h"

namespace {

// Runs the UTF-16 string helpers over tables of inputs and expected results, with null arguments
// and limits checked beside the tables. Lengths count UTF-16 units, so a Hangul syllable counts as
// one. The copy and length-limit tests first fill their buffers with '#', which makes a write past
// the allowed end visible. The expected values are exact, including the -1, 0 and 1 of lstrcmpiW
// and the return counts of wsprintfW.
TEST(StringTest, LstrcpynCopiesAtMostOneLessAndTerminates) {
    struct Case {
        const char16_t* source;
        int max;
        const char16_t* expected;
    };
    // The size includes the terminating zero: "hello" needs 6, a size of 5 leaves "hell", and a
    // size of 1 leaves room for the zero alone.
    const Case cases[] = {
        {u"hello", 10, u"hello"},
        {u"hello", 6, u"hello"},
        {u"hello", 5, u"hell"},
        {u"hello", 1, u""},
        {u"한글자막", 3, u"한글"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.max);
        WCHAR buffer[16];
        // The largest size in the table is 10, so buffer[c.max] below stays inside the 16 units
        // and still holds this filler.
        for (auto& ch : buffer) ch = u'#';
        EXPECT_EQ(lstrcpynW(buffer, c.source, c.max), buffer);
        EXPECT_EQ(std::u16string(buffer), c.expected);
        EXPECT_EQ(buffer[c.max], u'#');  // nothing written past the given size
    }
    WCHAR buffer[4] = {u'x', 0};
    EXPECT_EQ(lstrcpynW(nullptr, u"a", 4), nullptr);
    EXPECT_EQ(lstrcpynW(buffer, nullptr, 4), nullptr);
}

TEST(StringTest, LstrcmpiIgnoresCase) {
    struct Case {
        const char16_t* a;
        const char16_t* b;
        int sign;
    };
    // The accented and Greek rows need case folding beyond ASCII. A text that is the beginning of
    // the other sorts first, as "ab" does before "abc".
    const Case cases[] = {
        {u".AVI", u".avi", 0},
        {u".Smi", u".SMI", 0},
        {u"ÉCOLE", u"école", 0},
        {u"ΑΒΓ", u"αβγ", 0},
        {u"abc", u"abd", -1},
        {u"abd", u"ABC", 1},
        {u"ab", u"abc", -1},
        {u"", u"", 0},
        {u"한글", u"한글", 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(zp::Utf16ToUtf8(c.a) + " vs " + zp::Utf16ToUtf8(c.b));
        EXPECT_EQ(lstrcmpiW(c.a, c.b), c.sign);
    }
    // Null sorts before a text and equals another null.
    EXPECT_EQ(lstrcmpiW(nullptr, u"a"), -1);
    EXPECT_EQ(lstrcmpiW(u"a", nullptr), 1);
    EXPECT_EQ(lstrcmpiW(nullptr, nullptr), 0);
}

TEST(StringTest, WsprintfFormats) {
    struct Case {
        const char* what;
        // wsprintfW takes variable arguments, so each row wraps its own call and receives just the
        // output buffer.
        std::function<int(WCHAR*)> format;
        const char16_t* expected;
    };
    // In the width row, %05d counts the sign within the width, so -12 becomes -0012. In the
    // precision row, %6.2s first cuts "xyz" to "xy" and then pads it with four spaces. In the
    // sizes row, %hd keeps the low 16 bits: 70000 - 65536 = 4464.
    const Case cases[] = {
        {"widths", [](WCHAR* o) { return wsprintfW(o, u"%d|%5d|%-5d|%05d", 42, -7, 3, -12); },
         u"42|   -7|3    |-0012"},
        {"unsigned and hex",
         [](WCHAR* o) { return wsprintfW(o, u"%u %x %X %08X %#x", 4000000000u, 255u, 255u, 0xBEEFu, 16u); },
         u"4000000000 ff FF 0000BEEF 0x10"},
        {"wide strings and chars", [](WCHAR* o) { return wsprintfW(o, u"%s=%ls [%c]", u"이름", u"값", u'가'); },
         u"이름=값 [가]"},
        {"narrow strings", [](WCHAR* o) { return wsprintfW(o, u"%hs and %S", "narrow", "also"); },
         u"narrow and also"},
        {"precision", [](WCHAR* o) { return wsprintfW(o, u"%.3s|%6.2s|", u"abcdef", u"xyz"); }, u"abc|    xy|"},
        {"percent and null",
         [](WCHAR* o) { return wsprintfW(o, u"100%% %s", static_cast<const WCHAR*>(nullptr)); }, u"100% (null)"},
        {"sizes", [](WCHAR* o) { return wsprintfW(o, u"%ld %hd", static_cast<LONG>(-5), 70000); }, u"-5 4464"},
        {"minimum int", [](WCHAR* o) { return wsprintfW(o, u"%d", INT32_MIN); }, u"-2147483648"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        WCHAR out[1100];
        int n = c.format(out);
        EXPECT_EQ(std::u16string(out), c.expected);
        // The returned count leaves out the terminating zero.
        EXPECT_EQ(n, static_cast<int>(std::u16string(c.expected).size()));
    }
}

TEST(StringTest, WsprintfStopsAt1024Characters) {
    WCHAR out[2048];
    for (auto& c : out) c = u'#';
    // Longer than the limit of 1024 units, which includes the zero: 1023 characters are kept, the
    // zero lands at index 1023 and index 1024 keeps its filler.
    std::u16string big(1500, u'z');
    int n = wsprintfW(out, u"%s", big.c_str());
    EXPECT_EQ(n, 1023);
    EXPECT_EQ(out[1023], 0);
    EXPECT_EQ(out[1024], u'#');
    EXPECT_EQ(wsprintfW(nullptr, u"x"), -1);
}

TEST(StringTest, CaseConversion) {
    WCHAR text[] = u"Movie ÉTÉ Ωmega 한글";
    // Converts in place, so the text has to be a writable array. Hangul has no case and stays as
    // it is.
    CharLowerW(text);
    EXPECT_EQ(std::u16string(text), u"movie été ωmega 한글");
    CharUpperW(text);
    EXPECT_EQ(std::u16string(text), u"MOVIE ÉTÉ ΩMEGA 한글");
    EXPECT_EQ(_wcsicmp(u"Clip.MP4", u"clip.mp4"), 0);
    // Three units end before the differing x and y; the count of 4 in the next line takes them in.
    EXPECT_EQ(_wcsnicmp(u"ABCx", u"abcy", 3), 0);
    EXPECT_NE(_wcsnicmp(u"ABCx", u"abcy", 4), 0);
    EXPECT_EQ(lstrlenW(u"한글"), 2);
    EXPECT_EQ(lstrlenW(nullptr), 0);
    EXPECT_EQ(MulDiv(7, 3, 2), 11);    // 10.5 rounds away from zero
    EXPECT_EQ(MulDiv(-7, 3, 2), -11);
    // -1 reports a zero divisor as well as a result that does not fit.
    EXPECT_EQ(MulDiv(1, 1, 0), -1);
    EXPECT_EQ(MulDiv(0x7FFFFFFF, 2, 1), -1);  // overflow
    // 5 / -2 is -2.5, which rounds away from zero to -3.
    EXPECT_EQ(MulDiv(5, 1, -2), -3);
}

}  // namespace
