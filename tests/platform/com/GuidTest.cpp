// GUIDs in their registry form and back.
#include <gtest/gtest.h>

#include <string>

#include "objbase.h"

namespace {

DEFINE_GUID(CLSID_Sample, 0x11FB3571, 0xB10A, 0x45F2, 0x93, 0x09, 0x2F, 0x62, 0x05, 0x35, 0xE8, 0x78);

TEST(GuidTest, StringFromGuidAndBack) {
    // 32 hex digits, 4 hyphens and 2 braces make 38 characters, and the terminator makes 39. The
    // returned count includes the terminator.
    WCHAR text[39];
    EXPECT_EQ(StringFromGUID2(CLSID_Sample, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{11FB3571-B10A-45F2-9309-2F620535E878}");
    GUID parsed;
    EXPECT_EQ(CLSIDFromString(text, &parsed), S_OK);
    EXPECT_TRUE(IsEqualGUID(parsed, CLSID_Sample));
    EXPECT_EQ(CLSIDFromString(u"{11fb3571-b10a-45f2-9309-2f620535e878}", &parsed), S_OK);  // any case
    EXPECT_TRUE(IsEqualGUID(parsed, CLSID_Sample));

    // StringFromCLSID allocates the text itself, and the caller has to free it with CoTaskMemFree.
    LPOLESTR allocated = nullptr;
    ASSERT_EQ(StringFromCLSID(CLSID_Sample, &allocated), S_OK);
    EXPECT_EQ(std::u16string(allocated), u"{11FB3571-B10A-45F2-9309-2F620535E878}");
    CoTaskMemFree(allocated);
    EXPECT_EQ(StringFromGUID2(GUID_NULL, text, 39), 39);
    EXPECT_EQ(std::u16string(text), u"{00000000-0000-0000-0000-000000000000}");
}

TEST(GuidTest, BadInput) {
    // One element short of what the text needs. The result is then 0 and not a shortened string.
    WCHAR text[38];
    EXPECT_EQ(StringFromGUID2(CLSID_Sample, text, 38), 0);  // no room for the terminator
    EXPECT_EQ(StringFromGUID2(CLSID_Sample, nullptr, 39), 0);
    const char16_t* bad[] = {
        u"11FB3571-B10A-45F2-9309-2F620535E878",     // no braces
        u"{11FB3571-B10A-45F2-9309-2F620535E87}",    // short
        u"{11FB3571-B10A-45F2-9309-2F620535E8788}",  // long
        u"{11FB3571+B10A-45F2-9309-2F620535E878}",   // wrong separator
        u"{11FB3571-B10A-45F2-9309-2F620535E87G}",   // not hex
        u"{",
    };
    for (const char16_t* s : bad) {
        SCOPED_TRACE(std::string(s, s + 1));
        GUID g;
        EXPECT_EQ(CLSIDFromString(s, &g), CO_E_CLASSSTRING);
        // For IIDFromString only failure is required, not a particular code.
        EXPECT_TRUE(FAILED(IIDFromString(s, &g)));
    }
    // The text is valid here, so the null output pointer is what gets refused.
    EXPECT_EQ(CLSIDFromString(u"{11FB3571-B10A-45F2-9309-2F620535E878}", nullptr), E_INVALIDARG);
}

TEST(GuidTest, CreatedGuidsAreVersionFourAndDiffer) {
    GUID a, b;
    ASSERT_EQ(CoCreateGuid(&a), S_OK);
    ASSERT_EQ(CoCreateGuid(&b), S_OK);
    EXPECT_FALSE(IsEqualGUID(a, b));
    // The top four bits of Data3 hold the version.
    EXPECT_EQ(a.Data3 >> 12, 4);
    // The top two bits of this byte must be 10, so it lies between 0x80 and 0xBF.
    EXPECT_EQ(a.Data4[0] & 0xC0, 0x80);
    EXPECT_EQ(CoCreateGuid(nullptr), E_INVALIDARG);
}

}  // namespace
