// MultiByteToWideChar and WideCharToMultiByte: UTF-8, the ANSI code page setting and CP949.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "windows.h"
#include "zp/Settings.h"

namespace {

// Checks conversion between UTF-16 and byte strings by WideCharToMultiByte and
// MultiByteToWideChar. Two helpers first ask for the size without a target, then convert into a
// string of exactly that size; a failure or a differing count comes back as a marker text that no
// test expects. The fixture saves the ANSI code page setting, switches to UTF-8 and restores the
// old value, because CP_ACP and GetACP depend on it. Tests of tight buffers and bad arguments call
// the functions directly to see the raw result.
std::string ToBytes(UINT codePage, const std::u16string& text) {
    int size = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), nullptr, 0, nullptr, nullptr);
    if (size <= 0) return "<fail>";
    std::string out(static_cast<size_t>(size), '\0');
    int written = WideCharToMultiByte(codePage, 0, text.c_str(), static_cast<int>(text.size()), out.data(), size,
                                      nullptr, nullptr);
    return written == size ? out : "<short>";
}

// The length is passed explicitly, so the result carries no terminator. Empty input yields the
// failure marker, because a length of 0 is refused. Both calls get the same flags, or the two
// counts could differ.
std::u16string FromBytes(UINT codePage, const std::string& bytes, DWORD flags = 0) {
    int size = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), nullptr, 0);
    if (size <= 0) return u"<fail>";
    std::u16string out(static_cast<size_t>(size), u'\0');
    int written = MultiByteToWideChar(codePage, flags, bytes.data(), static_cast<int>(bytes.size()), out.data(), size);
    return written == size ? out : u"<short>";
}

class CodePageTest : public ::testing::Test {
protected:
    void SetUp() override {
        // Saved before anything can fail: TearDown runs even when the assertion below stops SetUp,
        // and then restores this value.
        m_acp = zp::settings::GetAnsiCodePage();
        ASSERT_TRUE(zp::settings::SetAnsiCodePage(CP_UTF8));
    }
    void TearDown() override { zp::settings::SetAnsiCodePage(m_acp); }
    UINT m_acp = CP_UTF8;
};

// Each pair is checked in both directions, so only text that survives the code page without loss
// belongs here.
struct RoundTrip {
    UINT codePage;
    const char16_t* text;
    const char* bytes;
};

TEST_F(CodePageTest, ConvertsBothWays) {
    const RoundTrip cases[] = {
        {CP_UTF8, u"plain ascii", "plain ascii"},
        {CP_UTF8, u"한글 자막", "\xED\x95\x9C\xEA\xB8\x80 \xEC\x9E\x90\xEB\xA7\x89"},
        {CP_UTF8, u"\U0001F3B5", "\xF0\x9F\x8E\xB5"},
        {CP_UTF8, u"é", "\xC3\xA9"},
        {CP_ACP, u"한", "\xED\x95\x9C"},  // the ANSI code page is UTF-8 by default
        {949, u"한글", "\xC7\xD1\xB1\xDB"},
        {949, u"A가", "A\xB0\xA1"},
        {1252, u"é€", "\xE9\x80"},
    };
    for (const RoundTrip& c : cases) {
        // Adds the code page and the bytes to a failure message, which would otherwise not tell
        // which row failed.
        SCOPED_TRACE(c.codePage);
        SCOPED_TRACE(c.bytes);
        EXPECT_EQ(ToBytes(c.codePage, c.text), c.bytes);
        EXPECT_EQ(FromBytes(c.codePage, c.bytes), c.text);
    }
}

TEST_F(CodePageTest, AnsiCodePageFollowsTheSetting) {
    EXPECT_EQ(GetACP(), static_cast<UINT>(CP_UTF8));
    ASSERT_TRUE(zp::settings::SetAnsiCodePage(949));
    EXPECT_EQ(GetACP(), 949u);
    EXPECT_EQ(ToBytes(CP_ACP, u"한글"), "\xC7\xD1\xB1\xDB");
    EXPECT_EQ(FromBytes(CP_ACP, "\xC7\xD1\xB1\xDB"), u"한글");
    EXPECT_FALSE(zp::settings::SetAnsiCodePage(12345));  // unknown code pages are refused
    EXPECT_EQ(GetACP(), 949u);
    EXPECT_FALSE(IsValidCodePage(12345));
    EXPECT_TRUE(IsValidCodePage(949));
}

TEST_F(CodePageTest, TerminatorCountsWhenLengthIsMinusOne) {
    char bytes[16];
    // With -1 the input runs to its terminator, which is converted and counted as well: 'a', 'b'
    // and the zero make 3.
    int n = WideCharToMultiByte(CP_UTF8, 0, u"ab", -1, bytes, sizeof bytes, nullptr, nullptr);
    EXPECT_EQ(n, 3);
    EXPECT_EQ(bytes[2], 0);
    WCHAR wide[16];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "한", -1, wide, 16), 2);
    EXPECT_EQ(wide[0], u'한');
    EXPECT_EQ(wide[1], 0);
}

TEST_F(CodePageTest, SmallBufferFailsWithInsufficientBuffer) {
    char bytes[2];
    // Cleared first, so that an error left over from an earlier call cannot satisfy the check.
    SetLastError(0);
    // The syllable needs three bytes in UTF-8 and the buffer has two.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"한", 1, bytes, sizeof bytes, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
    WCHAR wide[1];
    SetLastError(0);
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "ab", 2, wide, 1), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INSUFFICIENT_BUFFER));
}

TEST_F(CodePageTest, SmallBufferKeepsWholeCharactersAndTerminates) {
    // A caller that ignores the failure still finds a terminated string of whole characters.
    char bytes[6];
    // The filler makes sure that a terminator found later was written by the call and was not
    // there by chance.
    std::memset(bytes, 'x', sizeof bytes);
    // The whole text needs 1 + 3 + 3 + 1 = 8 bytes. After "a" and one syllable 4 of the 6 are
    // used; the next would end at 7, so the terminator follows the first syllable.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"a한글", -1, bytes, sizeof bytes, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(bytes), "a\xED\x95\x9C");
    ASSERT_TRUE(zp::settings::SetAnsiCodePage(949));
    std::memset(bytes, 'x', sizeof bytes);
    // Only 5 of the 6 bytes are offered. A second two-byte syllable would fill all 5 and leave no
    // room for the terminator, so the text stops after 3.
    EXPECT_EQ(WideCharToMultiByte(CP_ACP, 0, u"a한글자", -1, bytes, 5, nullptr, nullptr), 0);
    EXPECT_EQ(std::string(bytes), "a\xC7\xD1");
    WCHAR wide[3];
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, 0, "a\xF0\x9F\x8E\xB5", -1, wide, 3), 0);
    EXPECT_EQ(std::u16string(wide), u"a");  // the pair does not fit with the terminator
}

TEST_F(CodePageTest, InvalidInput) {
    // Broken UTF-8: replaced by U+FFFD, or refused with MB_ERR_INVALID_CHARS.
    EXPECT_EQ(FromBytes(CP_UTF8, "a\xC3"), u"a\uFFFD");
    // How many replacement characters come back is left open; the result must only be non-empty
    // and hold nothing else. The helper's failure marker would fail the loop as well.
    std::u16string surrogate = FromBytes(CP_UTF8, "\xED\xA0\x80");  // an encoded surrogate is not UTF-8
    ASSERT_FALSE(surrogate.empty());
    for (char16_t c : surrogate) EXPECT_EQ(c, u'\uFFFD');
    SetLastError(0);
    WCHAR wide[8];
    // The byte 0xFF never occurs in UTF-8, so under this flag the whole call fails although the
    // "a" before it is valid.
    EXPECT_EQ(MultiByteToWideChar(CP_UTF8, MB_ERR_INVALID_CHARS, "a\xFF", 2, wide, 8), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // A lone surrogate cannot become UTF-8 under WC_ERR_INVALID_CHARS.
    const WCHAR lone[] = {0xD800, u'x'};
    char bytes[8];
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, WC_ERR_INVALID_CHARS, lone, 2, bytes, 8, nullptr, nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_NO_UNICODE_TRANSLATION));
    // A character CP949 does not have becomes the default character.
    BOOL usedDefault = FALSE;
    // U+0E01 is a Thai letter; it turns into the given "?" and sets usedDefault, while the "x"
    // after it converts as usual.
    int n = WideCharToMultiByte(949, 0, u"\u0E01x", 2, bytes, 8, "?", &usedDefault);
    ASSERT_GT(n, 0);
    EXPECT_EQ(std::string(bytes, static_cast<size_t>(n)), "?x");
    EXPECT_TRUE(usedDefault);
    // UTF-8 has no default character.
    EXPECT_EQ(WideCharToMultiByte(CP_UTF8, 0, u"x", 1, bytes, 8, "?", nullptr), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_PARAMETER));
}

TEST_F(CodePageTest, BadArguments) {
    WCHAR wide[4];
    char bytes[4];
    struct Case {
        const char* what;
        int result;
    };
    // The calls run while the array is being filled, so the loop below only compares stored
    // results. Each of them must be 0, the failure value of both functions.
    const Case cases[] = {
        {"null source", MultiByteToWideChar(CP_UTF8, 0, nullptr, 2, wide, 4)},
        {"zero length", MultiByteToWideChar(CP_UTF8, 0, "ab", 0, wide, 4)},
        {"null target with size", MultiByteToWideChar(CP_UTF8, 0, "ab", 2, nullptr, 4)},
        {"negative target size", MultiByteToWideChar(CP_UTF8, 0, "ab", 2, wide, -1)},
        {"null wide source", WideCharToMultiByte(CP_UTF8, 0, nullptr, 2, bytes, 4, nullptr, nullptr)},
        {"null byte target with size", WideCharToMultiByte(CP_UTF8, 0, u"ab", 2, nullptr, 4, nullptr, nullptr)},
        {"unknown code page", MultiByteToWideChar(12345, 0, "ab", 2, wide, 4)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(c.result, 0);
    }
}

}  // namespace
