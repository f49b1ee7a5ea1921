// The media object registry: enumeration by category with names, registration by tests,
// keyed objects, type filters and the enumerator's own operations.
#include <gtest/gtest.h>

#include <string>
#include <utility>
#include <vector>

#include "atlbase.h"
#include "dmo.h"
#include "dsound.h"
#include "uuids.h"

namespace {

// {6B1F7B7A-1E3C-4B51-9F0D-2C4A5E6F7081}: objects registered only by these tests.
constexpr GUID kTestDmoA = {0x6B1F7B7A, 0x1E3C, 0x4B51, {0x9F, 0x0D, 0x2C, 0x4A, 0x5E, 0x6F, 0x70, 0x81}};
constexpr GUID kTestDmoB = {0x6B1F7B7B, 0x1E3C, 0x4B51, {0x9F, 0x0D, 0x2C, 0x4A, 0x5E, 0x6F, 0x70, 0x81}};

// Collects what DMOEnum lists as pairs of CLSID and name, asking for one entry at a time. The
// defaults apply no flags and no type filter. A failed call is reported as a test failure, and
// without an enumerator the list comes back empty.
std::vector<std::pair<CLSID, std::u16string>> Enumerate(REFGUID category, DWORD flags = 0, DWORD cIn = 0,
                                                         const DMO_PARTIAL_MEDIATYPE* in = nullptr) {
    std::vector<std::pair<CLSID, std::u16string>> out;
    CComPtr<IEnumDMO> e;
    EXPECT_EQ(S_OK, DMOEnum(category, flags, cIn, in, 0, nullptr, &e));
    if (!e) return out;
    CLSID clsid;
    WCHAR* name = nullptr;
    DWORD fetched = 0;
    while (e->Next(1, &clsid, &name, &fetched) == S_OK && fetched == 1) {
        out.emplace_back(clsid, name);
        // The caller owns each returned name. The list has already made its own copy, so the
        // memory can be freed here.
        CoTaskMemFree(name);
    }
    return out;
}

// Both the ID and the name must match, so an object listed under another name counts as absent.
// The renaming test depends on this.
bool Lists(const std::vector<std::pair<CLSID, std::u16string>>& list, REFCLSID clsid, const std::u16string& name) {
    for (const auto& [c, n] : list)
        if (c == clsid && n == name) return true;
    return false;
}

class DmoEnumTest : public ::testing::Test {
protected:
    void TearDown() override {
        // Registrations outlive a test, so both IDs are removed from every category through
        // GUID_NULL. The results are ignored because a test may have registered only one of them,
        // or neither.
        DMOUnregister(kTestDmoA, GUID_NULL);
        DMOUnregister(kTestDmoB, GUID_NULL);
    }
};

TEST_F(DmoEnumTest, ParamEqIsListedUnderAudioEffects) {
    // The flag also lets keyed objects into the list, so the check holds whether or not this one
    // is keyed.
    const auto effects = Enumerate(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED);
    EXPECT_TRUE(Lists(effects, GUID_DSFX_STANDARD_PARAMEQ, u"ParamEq"));
    EXPECT_FALSE(Lists(Enumerate(DMOCATEGORY_VIDEO_EFFECT), GUID_DSFX_STANDARD_PARAMEQ, u"ParamEq"));
    // DMOGetName is given no size, so the buffer must have room for 80 characters, terminator
    // included.
    WCHAR name[80];
    ASSERT_EQ(S_OK, DMOGetName(GUID_DSFX_STANDARD_PARAMEQ, name));
    EXPECT_EQ(std::u16string(u"ParamEq"), std::u16string(name));
}

TEST_F(DmoEnumTest, RegisteredEntriesAppearByCategoryUntilUnregistered) {
    ASSERT_EQ(S_OK, DMORegister(u"Test Echo", kTestDmoA, DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(S_OK, DMORegister(u"Test Blur", kTestDmoB, DMOCATEGORY_VIDEO_EFFECT, 0, 0, nullptr, 0, nullptr));
    auto audio = Enumerate(DMOCATEGORY_AUDIO_EFFECT);
    EXPECT_TRUE(Lists(audio, kTestDmoA, u"Test Echo"));
    EXPECT_FALSE(Lists(audio, kTestDmoB, u"Test Blur"));
    // GUID_NULL as the category lists the objects of every category.
    auto all = Enumerate(GUID_NULL);
    EXPECT_TRUE(Lists(all, kTestDmoA, u"Test Echo"));
    EXPECT_TRUE(Lists(all, kTestDmoB, u"Test Blur"));
    // Registering again replaces the name.
    ASSERT_EQ(S_OK, DMORegister(u"Test Echo 2", kTestDmoA, DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr));
    // The earlier list is a copy and doesn't follow the registry, so it has to be read again.
    audio = Enumerate(DMOCATEGORY_AUDIO_EFFECT);
    EXPECT_TRUE(Lists(audio, kTestDmoA, u"Test Echo 2"));
    EXPECT_FALSE(Lists(audio, kTestDmoA, u"Test Echo"));
    // The first call removes the entry and returns S_OK; the second finds nothing left and returns
    // S_FALSE, which is still a success code.
    EXPECT_EQ(S_OK, DMOUnregister(kTestDmoA, DMOCATEGORY_AUDIO_EFFECT));
    EXPECT_EQ(S_FALSE, DMOUnregister(kTestDmoA, DMOCATEGORY_AUDIO_EFFECT));
    EXPECT_FALSE(Lists(Enumerate(DMOCATEGORY_AUDIO_EFFECT), kTestDmoA, u"Test Echo 2"));
}

TEST_F(DmoEnumTest, KeyedObjectsNeedTheFlagAndTypesFilter) {
    const DMO_PARTIAL_MEDIATYPE pcm{MEDIATYPE_Audio, MEDIASUBTYPE_PCM};
    // A GUID_NULL subtype stands for any subtype, so this filter asks for video of any kind.
    const DMO_PARTIAL_MEDIATYPE video{MEDIATYPE_Video, GUID_NULL};
    ASSERT_EQ(S_OK, DMORegister(u"Keyed", kTestDmoA, DMOCATEGORY_AUDIO_EFFECT, DMO_REGISTERF_IS_KEYED, 1, &pcm, 1, &pcm));
    EXPECT_FALSE(Lists(Enumerate(DMOCATEGORY_AUDIO_EFFECT), kTestDmoA, u"Keyed"));
    EXPECT_TRUE(Lists(Enumerate(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED), kTestDmoA, u"Keyed"));
    // Both filtered calls include keyed objects, so only the type decides: PCM matches the
    // registered input, while video differs in its major type.
    EXPECT_TRUE(Lists(Enumerate(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 1, &pcm), kTestDmoA, u"Keyed"));
    EXPECT_FALSE(Lists(Enumerate(DMOCATEGORY_AUDIO_EFFECT, DMO_ENUMF_INCLUDE_KEYED, 1, &video), kTestDmoA, u"Keyed"));
}

TEST_F(DmoEnumTest, LongNamesAreCutAndBadArgumentsRefused) {
    // Of the 120 characters 79 remain, which with the terminator fill the 80 of the buffer.
    const std::u16string longName(120, u'x');
    ASSERT_EQ(S_OK, DMORegister(longName.c_str(), kTestDmoA, DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr));
    WCHAR name[80];
    ASSERT_EQ(S_OK, DMOGetName(kTestDmoA, name));
    EXPECT_EQ(std::u16string(79, u'x'), std::u16string(name));
    // This test doesn't register kTestDmoB, and TearDown has removed it after earlier ones, so
    // there is no name to find.
    EXPECT_EQ(E_FAIL, DMOGetName(kTestDmoB, name));
    EXPECT_EQ(E_POINTER, DMOEnum(DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, DMOEnum(DMOCATEGORY_AUDIO_EFFECT, 0, 1, nullptr, 0, nullptr, nullptr));
    EXPECT_EQ(E_POINTER, DMORegister(nullptr, kTestDmoB, DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr));
    EXPECT_EQ(E_INVALIDARG, DMORegister(u"x", GUID_NULL, DMOCATEGORY_AUDIO_EFFECT, 0, 0, nullptr, 0, nullptr));
}

TEST_F(DmoEnumTest, EnumeratorSkipsResetsAndClones) {
    // The checks below expect exactly these two entries, in the order of registration, so the
    // category must hold no others.
    ASSERT_EQ(S_OK, DMORegister(u"First", kTestDmoA, DMOCATEGORY_AUDIO_CAPTURE_EFFECT, 0, 0, nullptr, 0, nullptr));
    ASSERT_EQ(S_OK, DMORegister(u"Second", kTestDmoB, DMOCATEGORY_AUDIO_CAPTURE_EFFECT, 0, 0, nullptr, 0, nullptr));
    CComPtr<IEnumDMO> e;
    ASSERT_EQ(S_OK, DMOEnum(DMOCATEGORY_AUDIO_CAPTURE_EFFECT, 0, 0, nullptr, 0, nullptr, &e));
    CLSID ids[3];
    WCHAR* names[3] = {};
    DWORD fetched = 0;
    // Asking for three when two exist gives S_FALSE, yet the two entries are valid and their names
    // must be freed. Only fetched tells how many there are.
    EXPECT_EQ(S_FALSE, e->Next(3, ids, names, &fetched));
    ASSERT_EQ(2u, fetched);
    EXPECT_EQ(kTestDmoA, ids[0]);
    EXPECT_EQ(std::u16string(u"Second"), std::u16string(names[1]));
    CoTaskMemFree(names[0]);
    CoTaskMemFree(names[1]);
    // The fetched count may be left out only when a single entry is asked for.
    EXPECT_EQ(E_INVALIDARG, e->Next(2, ids, nullptr, nullptr));
    // The enumerator stands at the end after the first Next. Reset takes it back to the start and
    // Skip passes "First".
    ASSERT_EQ(S_OK, e->Reset());
    ASSERT_EQ(S_OK, e->Skip(1));
    CComPtr<IEnumDMO> clone;
    // The clone takes over the current position, so its first entry is kTestDmoB.
    ASSERT_EQ(S_OK, e->Clone(&clone));
    ASSERT_EQ(S_OK, clone->Next(1, ids, nullptr, &fetched));  // names are optional
    EXPECT_EQ(kTestDmoB, ids[0]);
    // Reading from the clone doesn't move the original, which has one entry left, so skipping five
    // falls short and returns S_FALSE.
    EXPECT_EQ(S_FALSE, e->Skip(5));
}

}  // namespace
