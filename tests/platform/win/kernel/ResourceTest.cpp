// The resource registry: the program and each library register resources by type and id or
// name; FindResourceW, LoadResource, LockResource and SizeofResource find them per module.
#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "windows.h"
#include "zp/Resources.h"
#include "zp/crt.h"

namespace {

// Checks the resource registry by registering bytes for a module, finding them with FindResourceW
// and reading them back through Bytes. A null module means the program. What the tests register
// for the program is not taken out again, so it stays for later tests in the same process and ids
// need to be chosen with that in mind. The last two tests load probe libraries to show that
// resources are kept per module and disappear when the library is freed.
constexpr WORD kBitmapId = 134;
constexpr WORD kCursorId = 140;

// Follows the order find, load, lock: the handle from FindResourceW goes to LoadResource and that
// result to LockResource. Failures come back as marker texts, so the caller's comparison fails
// with a readable message. The string is built from pointer and size, so the data needs no
// terminating zero.
std::string Bytes(HMODULE module, HRSRC resource) {
    HGLOBAL loaded = LoadResource(module, resource);
    if (!loaded) return "<not loaded>";
    const void* data = LockResource(loaded);
    DWORD size = SizeofResource(module, resource);
    return data ? std::string(static_cast<const char*>(data), size) : "<not locked>";
}

TEST(ResourceTest, ProgramResourcesByIdAndName) {
    // The size leaves out the literal's terminating zero: "BMbitmap" counts 8.
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(kBitmapId), "BMbitmap", 8));
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_CURSOR, MAKEINTRESOURCEW(kCursorId), "cursor", 6));
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_RCDATA, u"Skin", "named", 5));

    HMODULE program = GetModuleHandleW(nullptr);
    struct Case {
        const char* what;
        HMODULE module;
        LPCWSTR type;
        LPCWSTR name;
        const char* expected;
    };
    // The first two rows show that null and the program's own handle reach the same resources. In
    // the third, "#134" is text that stands for the id 134.
    const Case cases[] = {
        {"bitmap by id", nullptr, RT_BITMAP, MAKEINTRESOURCEW(kBitmapId), "BMbitmap"},
        {"program handle", program, RT_BITMAP, MAKEINTRESOURCEW(kBitmapId), "BMbitmap"},
        {"id as #text", nullptr, RT_BITMAP, u"#134", "BMbitmap"},
        {"cursor", nullptr, RT_CURSOR, MAKEINTRESOURCEW(kCursorId), "cursor"},
        {"name without case", nullptr, RT_RCDATA, u"SKIN", "named"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // FindResourceW takes the name before the type, whereas RegisterResource takes the type
        // before the name.
        HRSRC found = FindResourceW(c.module, c.name, c.type);
        ASSERT_NE(found, nullptr);
        EXPECT_EQ(Bytes(c.module, found), c.expected);
    }
}

TEST(ResourceTest, MissingResourcesAndBadArguments) {
    // Makes RT_BITMAP a known type, so id 999 below fails because of its name, while RT_MENU,
    // registered by none of these tests, fails because of its type.
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(1), "x", 1));
    SetLastError(0);
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(999), RT_BITMAP), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_NAME_NOT_FOUND));
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(1), RT_MENU), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_RESOURCE_TYPE_NOT_FOUND));
    EXPECT_EQ(FindResourceW(nullptr, nullptr, RT_BITMAP), nullptr);
    // This module value and the resource handle in the next line are made up, so the calls have to
    // look them up rather than follow them as pointers.
    EXPECT_EQ(FindResourceW(reinterpret_cast<HMODULE>(0x5550), MAKEINTRESOURCEW(1), RT_BITMAP), nullptr);
    EXPECT_EQ(LoadResource(nullptr, reinterpret_cast<HRSRC>(0x1234)), nullptr);
    EXPECT_EQ(LockResource(nullptr), nullptr);
    EXPECT_EQ(SizeofResource(nullptr, nullptr), 0u);
    EXPECT_FALSE(zp::RegisterResource(nullptr, nullptr, MAKEINTRESOURCEW(1), "x", 1));
    EXPECT_FALSE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(1), nullptr, 4));
    EXPECT_FALSE(zp::RegisterResource(reinterpret_cast<HMODULE>(0x5550), RT_BITMAP, MAKEINTRESOURCEW(1), "x", 1));
}

TEST(ResourceTest, LibraryResourcesStayWithTheirModule) {
    HMODULE library = LoadLibraryW(zp::Utf8ToUtf16(ZP_PROBE1_FILE).c_str());
    ASSERT_NE(library, nullptr);
    // The module of an address in the library is the library's handle.
    EXPECT_EQ(zp::ModuleFromAddress(reinterpret_cast<const void*>(GetProcAddress(library, "ProbeValue"))), library);
    // Bytes is a function of the test program, so its address must lead to the program's module.
    EXPECT_EQ(zp::ModuleFromAddress(reinterpret_cast<const void*>(&Bytes)), GetModuleHandleW(nullptr));

    // Both modules get the same type and id, so only the module can tell the two resources apart
    // in the lookups below.
    ASSERT_TRUE(zp::RegisterResource(library, RT_BITMAP, MAKEINTRESOURCEW(300), "library", 7));
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_BITMAP, MAKEINTRESOURCEW(300), "program", 7));
    HRSRC inLibrary = FindResourceW(library, MAKEINTRESOURCEW(300), RT_BITMAP);
    HRSRC inProgram = FindResourceW(nullptr, MAKEINTRESOURCEW(300), RT_BITMAP);
    ASSERT_NE(inLibrary, nullptr);
    ASSERT_NE(inProgram, nullptr);
    EXPECT_EQ(Bytes(library, inLibrary), "library");
    EXPECT_EQ(Bytes(nullptr, inProgram), "program");
    // A resource handle belongs to its module.
    EXPECT_EQ(LoadResource(library, inProgram), nullptr);

    // A second registration replaces the first; the old bytes stay readable for holders.
    const void* oldBytes = LockResource(LoadResource(library, inLibrary));
    ASSERT_TRUE(zp::RegisterResource(library, RT_BITMAP, MAKEINTRESOURCEW(300), "renewed", 7));
    // Looked up afresh, because inLibrary was obtained before the replacement.
    EXPECT_EQ(Bytes(library, FindResourceW(library, MAKEINTRESOURCEW(300), RT_BITMAP)), "renewed");
    EXPECT_EQ(std::memcmp(oldBytes, "library", 7), 0);

    // When the library goes, its resources go with it.
    EXPECT_TRUE(FreeLibrary(library));
    // The freed handle serves only as a value to look up here.
    EXPECT_EQ(FindResourceW(library, MAKEINTRESOURCEW(300), RT_BITMAP), nullptr);
    // The program's bitmap 300 is still found, so resources are dropped by module and not by id.
    EXPECT_NE(FindResourceW(nullptr, MAKEINTRESOURCEW(300), RT_BITMAP), nullptr);
}

TEST(ResourceTest, LibraryRegistersItsOwnWhileLoaded) {
    // The probe registers bitmap 500 from its static constructor, with the handle LoadLibraryW returns.
    HMODULE library = LoadLibraryW(zp::Utf8ToUtf16(ZP_PROBE2_FILE).c_str());
    ASSERT_NE(library, nullptr);
    HRSRC found = FindResourceW(library, MAKEINTRESOURCEW(500), RT_BITMAP);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(Bytes(library, found), "probe bitmap");
    EXPECT_EQ(FindResourceW(nullptr, MAKEINTRESOURCEW(500), RT_BITMAP), nullptr);  // not the program's
    EXPECT_TRUE(FreeLibrary(library));
    EXPECT_EQ(FindResourceW(library, MAKEINTRESOURCEW(500), RT_BITMAP), nullptr);
    // Loaded again, it registers again under its new handle.
    library = LoadLibraryW(zp::Utf8ToUtf16(ZP_PROBE2_FILE).c_str());
    ASSERT_NE(library, nullptr);
    // The earlier registration went with the freed library, as checked above, so a hit here has to
    // come from a new one.
    EXPECT_NE(FindResourceW(library, MAKEINTRESOURCEW(500), RT_BITMAP), nullptr);
    EXPECT_TRUE(FreeLibrary(library));
}

}  // namespace
