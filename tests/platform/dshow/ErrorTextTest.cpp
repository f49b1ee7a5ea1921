// AMGetErrorTextW: text for the framework's codes, nothing for others, buffers respected.
#include <gtest/gtest.h>

#include <set>
#include <string>

#include "dshow.h"

namespace {

// Calls AMGetErrorTextW directly, with no graph, and checks its return value against the buffer it
// filled. The return is the number of characters written without the terminator, and zero stands
// for no text. The tests cover framework codes with a full-size buffer, codes or buffers that
// yield nothing, and a buffer too short for the sentence.
TEST(ErrorTextTest, FrameworkCodesHaveTheirOwnText) {
    const HRESULT codes[] = {VFW_E_INVALIDMEDIATYPE, VFW_E_NOT_CONNECTED,    VFW_E_ALREADY_CONNECTED,
                             VFW_E_NO_ACCEPTABLE_TYPES, VFW_E_CANNOT_CONNECT, VFW_E_CANNOT_RENDER,
                             VFW_E_NOT_FOUND,          VFW_E_WRONG_STATE,     VFW_E_NOT_STOPPED,
                             VFW_E_TYPE_NOT_ACCEPTED,  VFW_E_INVALID_FILE_FORMAT, VFW_E_UNSUPPORTED_STREAM,
                             VFW_E_FILE_TOO_SHORT,     VFW_E_NOT_IN_GRAPH,    VFW_E_DUPLICATE_NAME,
                             VFW_E_INVALID_DIRECTION,  VFW_E_NOT_COMMITTED,   VFW_E_BUFFER_OVERFLOW,
                             VFW_E_SAMPLE_REJECTED_EOS, VFW_E_TIMEOUT,        VFW_E_CANNOT_LOAD_SOURCE_FILTER,
                             VFW_E_NO_TRANSPORT,       VFW_E_CIRCULAR_GRAPH,  VFW_S_PARTIAL_RENDER};
    std::set<std::u16string> seen;
    for (HRESULT hr : codes) {
        SCOPED_TRACE(testing::Message() << std::hex << hr);
        WCHAR text[MAX_ERROR_TEXT_LEN] = {};
        DWORD n = AMGetErrorTextW(hr, text, MAX_ERROR_TEXT_LEN);
        ASSERT_GT(n, 10u);
        EXPECT_EQ(std::u16string(text).size(), n);
        // insert reports false when an equal string is already in the set, so two codes sharing a
        // sentence fail at the later one.
        EXPECT_TRUE(seen.insert(text).second) << "each code has its own sentence";
    }
}

TEST(ErrorTextTest, UnknownCodesAndBadBuffersGiveZero) {
    WCHAR text[MAX_ERROR_TEXT_LEN] = {u'x'};
    struct Case {
        HRESULT hr;
        LPWSTR buffer;
        DWORD length;
    };
    // The first three rows vary the code with a usable buffer; the last two keep a code that has
    // text, so their zero comes from the buffer.
    const Case cases[] = {
        {HRESULT(0x80041234L), text, MAX_ERROR_TEXT_LEN},
        {E_FAIL, text, MAX_ERROR_TEXT_LEN},
        {S_OK, text, MAX_ERROR_TEXT_LEN},
        {VFW_E_NOT_CONNECTED, nullptr, MAX_ERROR_TEXT_LEN},
        {VFW_E_NOT_CONNECTED, text, 0},
    };
    for (const Case& c : cases) EXPECT_EQ(AMGetErrorTextW(c.hr, c.buffer, c.length), 0u) << std::hex << c.hr;
}

TEST(ErrorTextTest, ASmallBufferGetsACutTerminatedText) {
    WCHAR full[MAX_ERROR_TEXT_LEN];
    DWORD n = AMGetErrorTextW(VFW_E_NOT_CONNECTED, full, MAX_ERROR_TEXT_LEN);
    ASSERT_GT(n, 6u);
    WCHAR small[6];
    // The marker shows that the terminator checked below was written by the call.
    for (auto& ch : small) ch = u'#';
    // Room for six characters holds five of text and the terminator, so the result is 5, not the
    // full length n.
    EXPECT_EQ(AMGetErrorTextW(VFW_E_NOT_CONNECTED, small, 6), 5u);
    EXPECT_EQ(small[5], 0);
    EXPECT_EQ(std::u16string(small), std::u16string(full, 5));
}

}  // namespace
