// CoCreateInstance and CoGetClassObject over the class registry: registration, CLSCTX, missing classes.
#include <gtest/gtest.h>

#include <thread>

#include "TestObject.h"
#include "atlbase.h"
#include "objbase.h"
#include "zp/com/ClassRegistry.h"

namespace {

// The three ids differ only in the last digit of the first field, so a lookup has to tell
// near-identical ids apart.
DEFINE_GUID(CATEGORY_Test, 0x6A1D3C30, 0x51B7, 0x4E8A, 0x9C, 0x2F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x77);
DEFINE_GUID(CLSID_Low, 0x6A1D3C31, 0x51B7, 0x4E8A, 0x9C, 0x2F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x77);
DEFINE_GUID(CLSID_High, 0x6A1D3C32, 0x51B7, 0x4E8A, 0x9C, 0x2F, 0x11, 0x22, 0x33, 0x44, 0x55, 0x77);

// The creation function that the registrations below hand to the registry. It passes outer and
// riid on unchanged, so the result of CreateObject is its own.
HRESULT CreateTestObject(IUnknown* outer, REFIID riid, void** ppv) {
    return zp::com::CreateObject<CTestObject>(outer, riid, ppv);
}

// Gives each test an initialised thread and one registered in-process class. Pointers local to a
// test body are released before TearDown, so the live count there must be back at 0.
class ClassRegistryTest : public ::testing::Test {
protected:
    void SetUp() override {
        // S_FALSE would mean that an earlier test left this thread initialised, and that fails
        // here too.
        ASSERT_EQ(CoInitialize(nullptr), S_OK);
        ASSERT_TRUE(zp::com::RegisterClassFactory(CLSID_TestObject, CLSCTX_INPROC_SERVER, CreateTestObject,
                                                  u"Test Object"));
    }
    void TearDown() override {
        // The result is ignored because a test may have removed the class itself.
        zp::com::UnregisterClassFactory(CLSID_TestObject);
        CoUninitialize();
        EXPECT_EQ(LiveObjects(), 0);
    }
};

TEST_F(ClassRegistryTest, CreatesRegisteredClass) {
    IPersist* persist = nullptr;
    ASSERT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IPersist, reinterpret_cast<void**>(&persist)),
              S_OK);
    ASSERT_NE(persist, nullptr);
    // Starts as GUID_NULL, so a GetClassID that reports success without writing is noticed.
    CLSID clsid = GUID_NULL;
    EXPECT_EQ(persist->GetClassID(&clsid), S_OK);
    EXPECT_TRUE(IsEqualCLSID(clsid, CLSID_TestObject));
    EXPECT_EQ(LiveObjects(), 1);
    EXPECT_EQ(persist->Release(), 0u);  // the caller held the only reference
    EXPECT_EQ(LiveObjects(), 0);
}

TEST_F(ClassRegistryTest, ContextsAreHonoured) {
    struct Case {
        const char* what;
        DWORD served;
        DWORD asked;
        HRESULT expected;
    };
    const Case cases[] = {
        {"in-process asked in-process", CLSCTX_INPROC_SERVER, CLSCTX_INPROC_SERVER, S_OK},
        {"in-process asked all", CLSCTX_INPROC_SERVER, CLSCTX_ALL, S_OK},
        {"in-process asked local server", CLSCTX_INPROC_SERVER, CLSCTX_LOCAL_SERVER, REGDB_E_CLASSNOTREG},
        {"local server asked in-process", CLSCTX_LOCAL_SERVER, CLSCTX_INPROC_SERVER, REGDB_E_CLASSNOTREG},
        {"no context asked", CLSCTX_INPROC_SERVER, 0, E_INVALIDARG},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Registering the same id again replaces the entry from SetUp. The local server case
        // depends on this: with the old in-process entry still there, it would return S_OK.
        ASSERT_TRUE(zp::com::RegisterClassFactory(CLSID_TestObject, c.served, CreateTestObject, u"Test Object"));
        CComPtr<IUnknown> unknown;
        EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, c.asked, IID_IUnknown, reinterpret_cast<void**>(&unknown)),
                  c.expected);
        // The pointer must be null exactly when the call is expected to fail.
        EXPECT_EQ(unknown == nullptr, FAILED(c.expected));
    }
}

TEST_F(ClassRegistryTest, UnregisteredClassIsMissing) {
    // The removed entry is handed back whole, so it can be registered again further down without
    // repeating its parts.
    std::optional<zp::com::ClassEntry> removed = zp::com::UnregisterClassFactory(CLSID_TestObject);
    ASSERT_TRUE(removed.has_value());
    EXPECT_EQ(removed->name, u"Test Object");
    // An invalid non-null value, so a call that fails without touching the pointer is caught.
    void* out = reinterpret_cast<void*>(0x1);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &out), REGDB_E_CLASSNOTREG);
    EXPECT_EQ(out, nullptr);  // the out pointer is cleared on failure
    EXPECT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_ALL, nullptr, IID_IClassFactory, &out), REGDB_E_CLASSNOTREG);
    EXPECT_FALSE(zp::com::UnregisterClassFactory(CLSID_TestObject).has_value());
    // Registering it again (as a test restores it) makes it creatable again.
    ASSERT_TRUE(zp::com::RegisterClassEntry(*removed));
    CComPtr<IPersist> persist;
    EXPECT_EQ(persist.CoCreateInstance(CLSID_TestObject), S_OK);
    EXPECT_NE(persist, nullptr);
}

TEST_F(ClassRegistryTest, ErrorsOfTheCall) {
    void* out = nullptr;
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, nullptr), E_POINTER);
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_INotImplemented, &out), E_NOINTERFACE);
    EXPECT_EQ(out, nullptr);
    // A new CTestObject starts with no references, so the test takes one before passing it on and
    // gives it up at the end.
    auto* outer = new CTestObject;
    outer->AddRef();
    EXPECT_EQ(CoCreateInstance(CLSID_TestObject, outer, CLSCTX_ALL, IID_IUnknown, &out), CLASS_E_NOAGGREGATION);
    // A null class id and a missing creation function are both refused at registration, before any
    // lookup could meet them.
    EXPECT_FALSE(zp::com::RegisterClassFactory(GUID_NULL, CLSCTX_INPROC_SERVER, CreateTestObject, u"null"));
    EXPECT_FALSE(zp::com::RegisterClassFactory(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, u"empty"));
    // A thread that never initialised COM may not create objects.
    HRESULT other = S_OK;
    // The fixture initialised only the main thread, and initialisation counts per thread. The
    // class is registered, so the error comes from the thread's state.
    std::thread([&] {
        void* p = nullptr;
        other = CoCreateInstance(CLSID_TestObject, nullptr, CLSCTX_ALL, IID_IUnknown, &p);
    }).join();
    EXPECT_EQ(other, CO_E_NOTINITIALIZED);
    EXPECT_EQ(LiveObjects(), 1);  // only the would-be outer object
    outer->Release();
}

TEST_F(ClassRegistryTest, ClassObjectCreatesInstances) {
    CComPtr<IClassFactory> factory;
    // One class object can serve many creations, so the lookup by id is done once here.
    ASSERT_EQ(CoGetClassObject(CLSID_TestObject, CLSCTX_INPROC_SERVER, nullptr, IID_IClassFactory,
                               reinterpret_cast<void**>(&factory)),
              S_OK);
    CComPtr<IPersist> first, second;
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&first)), S_OK);
    EXPECT_EQ(factory->CreateInstance(nullptr, IID_IPersist, reinterpret_cast<void**>(&second)), S_OK);
    EXPECT_NE(first.p, second.p);
    // Only the two instances are counted. The factory, still held here, is not.
    EXPECT_EQ(LiveObjects(), 2);
}

TEST_F(ClassRegistryTest, CategoriesListByMerit) {
    {
        // The lower merit is registered first and also has the lower id, so neither order would
        // put high in front by chance.
        zp::com::ClassRegistration low(CLSID_Low, CLSCTX_INPROC_SERVER, CreateTestObject, u"low", CATEGORY_Test, 10);
        zp::com::ClassRegistration high(CLSID_High, CLSCTX_INPROC_SERVER, CreateTestObject, u"high", CATEGORY_Test, 90);
        auto classes = zp::com::EnumClasses(CATEGORY_Test);
        ASSERT_EQ(classes.size(), 2u);
        EXPECT_EQ(classes[0].name, u"high");
        EXPECT_EQ(classes[1].name, u"low");
    }
    // The registrations end with their objects, as when a library is unloaded.
    EXPECT_TRUE(zp::com::EnumClasses(CATEGORY_Test).empty());
    // The entries must be gone from the lookup by id as well as from the category list.
    EXPECT_FALSE(zp::com::FindClass(CLSID_High).has_value());
}

}  // namespace
