// CoInitialize(Ex)/CoUninitialize counting per thread, and the HRESULT values of the system.
#include <gtest/gtest.h>

#include <thread>

#include "objbase.h"

namespace {

TEST(ApartmentTest, InitializeCountsPerThread) {
    EXPECT_EQ(CoInitialize(nullptr), S_OK);
    EXPECT_EQ(CoInitialize(nullptr), S_FALSE);  // again on the same thread
    // The thread already has the mode CoInitialize chose. The refused call is not counted, so the
    // two CoUninitialize calls below balance the two that succeeded.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), RPC_E_CHANGED_MODE);
    HRESULT other = E_FAIL;
    // The join comes before other is read, so the two threads need no lock.
    std::thread([&] {
        other = CoInitializeEx(nullptr, COINIT_MULTITHREADED);  // each thread chooses its own
        CoUninitialize();
    }).join();
    EXPECT_EQ(other, S_OK);
    CoUninitialize();
    CoUninitialize();
    // After the last CoUninitialize the thread may choose again.
    EXPECT_EQ(CoInitializeEx(nullptr, COINIT_MULTITHREADED), S_OK);
    CoUninitialize();
    CoUninitialize();  // one too many is harmless
}

TEST(ApartmentTest, HresultsHaveTheSystemsValues) {
    struct Case {
        const char* name;
        HRESULT value;
        unsigned long expected;
    };
    const Case cases[] = {
        {"S_OK", S_OK, 0x0},
        {"S_FALSE", S_FALSE, 0x1},
        {"E_FAIL", E_FAIL, 0x80004005},
        {"E_NOINTERFACE", E_NOINTERFACE, 0x80004002},
        {"E_UNEXPECTED", E_UNEXPECTED, 0x8000FFFF},
        {"E_POINTER", E_POINTER, 0x80004003},
        {"E_NOTIMPL", E_NOTIMPL, 0x80004001},
        {"E_INVALIDARG", E_INVALIDARG, 0x80070057},
        {"E_OUTOFMEMORY", E_OUTOFMEMORY, 0x8007000E},
        {"E_ABORT", E_ABORT, 0x80004004},
        {"REGDB_E_CLASSNOTREG", REGDB_E_CLASSNOTREG, 0x80040154},
        {"CLASS_E_NOAGGREGATION", CLASS_E_NOAGGREGATION, 0x80040110},
        {"CO_E_NOTINITIALIZED", CO_E_NOTINITIALIZED, 0x800401F0},
        {"CO_E_CLASSSTRING", CO_E_CLASSSTRING, 0x800401F3},
        {"HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND)", HRESULT_FROM_WIN32(ERROR_FILE_NOT_FOUND), 0x80070002},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        // HRESULT is signed. Without the step through the 32-bit ULONG, a 64-bit unsigned long
        // would sign-extend E_FAIL to 0xFFFFFFFF80004005.
        EXPECT_EQ(static_cast<unsigned long>(static_cast<ULONG>(c.value)), c.expected);
    }
    static_assert(sizeof(HRESULT) == 4, "HRESULT is 32 bits");
    // Success is decided by the sign alone, so S_FALSE counts as success although it is not 0.
    EXPECT_TRUE(SUCCEEDED(S_FALSE));
    EXPECT_TRUE(FAILED(E_FAIL));
    // Zero has to stay zero. With the facility bits added, as for ERROR_FILE_NOT_FOUND (2 becomes
    // 0x80070002), success would turn into a failure.
    EXPECT_EQ(HRESULT_FROM_WIN32(0), S_OK);
}

TEST(TaskMemoryTest, AllocReallocFree) {
    auto* bytes = static_cast<unsigned char*>(CoTaskMemAlloc(16));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i) bytes[i] = static_cast<unsigned char>(i);
    // Growing from 16 to 4096 bytes may move the block, so only the returned pointer is used from
    // here on, and the first 16 bytes must have come along.
    bytes = static_cast<unsigned char*>(CoTaskMemRealloc(bytes, 4096));
    ASSERT_NE(bytes, nullptr);
    for (int i = 0; i < 16; ++i) EXPECT_EQ(bytes[i], i);
    CoTaskMemFree(bytes);
    CoTaskMemFree(nullptr);  // freeing nothing is allowed
    // A request for 0 bytes still gives a pointer that has to be freed.
    void* empty = CoTaskMemAlloc(0);
    EXPECT_NE(empty, nullptr);
    CoTaskMemFree(empty);
}

}  // namespace
