// The extension-module registration: a library loaded at run time adds its run-time classes and
// resources to the application's search chain, and takes them away when it is unloaded.
#include <afxdllx.h>
#include <gtest/gtest.h>

#include <memory>

#include "extlib/TestExtensionLibrary.h"

namespace {

typedef CRuntimeClass* (*ProbeClassFn)();
typedef HMODULE (*ProbeModuleFn)();

TEST(ExtensionModule, ClassesAndResourcesLiveWhileTheLibraryIsLoaded)
{
    const LPCWSTR resName = MAKEINTRESOURCEW(kExtProbeResourceId);
    ASSERT_EQ(CRuntimeClass::FromName("CExtProbeWnd"), nullptr);
    HINSTANCE hApp = AfxGetResourceHandle();
    EXPECT_EQ(AfxFindResourceHandle(resName, RT_RCDATA), hApp);

    CString path(ZP_TEST_EXTLIB_PATH);
    HMODULE hLib = ::LoadLibraryW(path);
    ASSERT_NE(hLib, nullptr) << "could not load " << path.ToUtf8();
    auto probeClass = reinterpret_cast<ProbeClassFn>(reinterpret_cast<void*>(::GetProcAddress(hLib, "ExtProbeClass")));
    auto probeModule = reinterpret_cast<ProbeModuleFn>(reinterpret_cast<void*>(::GetProcAddress(hLib, "ExtProbeModule")));
    ASSERT_NE(probeClass, nullptr);
    ASSERT_NE(probeModule, nullptr);

    // Found by name, made by name, and of the right kind.
    CRuntimeClass* pClass = CRuntimeClass::FromName("CExtProbeWnd");
    ASSERT_NE(pClass, nullptr);
    EXPECT_EQ(pClass, probeClass());
    EXPECT_TRUE(pClass->IsDerivedFrom(RUNTIME_CLASS(CWnd)));
    {
        std::unique_ptr<CObject> obj(CRuntimeClass::CreateObject(u"CExtProbeWnd"));
        ASSERT_NE(obj, nullptr);
        EXPECT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CWnd)));
        EXPECT_EQ(obj->GetRuntimeClass(), pClass);
    }

    // Its resource is found in its module through the chain.
    HINSTANCE hRes = AfxFindResourceHandle(resName, RT_RCDATA);
    EXPECT_EQ(hRes, probeModule());
    EXPECT_NE(hRes, hApp);
    HRSRC hInfo = ::FindResourceW(hRes, resName, RT_RCDATA);
    ASSERT_NE(hInfo, nullptr);
    const char* data = static_cast<const char*>(::LockResource(::LoadResource(hRes, hInfo)));
    ASSERT_NE(data, nullptr);
    EXPECT_STREQ(data, "extension resource");

    // The application loads the library's bitmap by id, as one of its own.
    {
        CBitmap bmp;
        ASSERT_TRUE(bmp.LoadBitmap(kExtProbeBitmapId));
        BITMAP info{};
        ASSERT_GT(bmp.GetBitmap(&info), 0);
        EXPECT_EQ(info.bmWidth, 1);
        EXPECT_EQ(info.bmHeight, 1);
    }

    // Unloading ends the registration: nothing of the library is found any more.
    ASSERT_TRUE(::FreeLibrary(hLib));
    CBitmap gone;
    EXPECT_FALSE(gone.LoadBitmap(kExtProbeBitmapId));
    EXPECT_EQ(CRuntimeClass::FromName("CExtProbeWnd"), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CExtProbeWnd"), nullptr);
    EXPECT_EQ(AfxFindResourceHandle(resName, RT_RCDATA), hApp);

    // Loading again registers again.
    hLib = ::LoadLibraryW(path);
    ASSERT_NE(hLib, nullptr);
    EXPECT_NE(CRuntimeClass::FromName("CExtProbeWnd"), nullptr);
    EXPECT_NE(AfxFindResourceHandle(resName, RT_RCDATA), hApp);
    ASSERT_TRUE(::FreeLibrary(hLib));
    EXPECT_EQ(CRuntimeClass::FromName("CExtProbeWnd"), nullptr);
}

TEST(ExtensionModule, BadArgumentsAreHarmless)
{
    EXPECT_EQ(AfxFindResourceHandle(nullptr, RT_BITMAP), AfxGetResourceHandle());
    AFX_EXTENSION_MODULE never = {};
    AfxTermExtensionModule(never);  // never initialised: nothing to end
    EXPECT_FALSE(never.bInitialized);
}

}  // namespace
