// CComPtr and CComQIPtr: every assignment and clearing releases what was held, exactly once.
#include <gtest/gtest.h>

#include <utility>

#include "TestObject.h"
#include "atlbase.h"

namespace {

// A fresh object with one reference held by the test.
CTestObject* NewObject() {
    auto* object = new CTestObject;
    object->AddRef();
    return object;
}

class ComPtrTest : public ::testing::Test {
protected:
    void TearDown() override { EXPECT_EQ(LiveObjects(), 0); }
};

TEST_F(ComPtrTest, AssignmentReleasesTheOldObject) {
    CTestObject* a = NewObject();
    CTestObject* b = NewObject();
    {
        CComPtr<IPersist> ptr(a);
        EXPECT_EQ(a->Refs(), 2u);
        ptr = b;
        EXPECT_EQ(a->Refs(), 1u);
        EXPECT_EQ(b->Refs(), 2u);
        ptr = b;  // the same object again changes nothing
        EXPECT_EQ(b->Refs(), 2u);
        ptr = nullptr;
        EXPECT_EQ(b->Refs(), 1u);
        EXPECT_EQ(ptr.p, nullptr);
        ptr = a;
    }
    EXPECT_EQ(a->Refs(), 1u);  // going out of scope released it
    a->Release();
    b->Release();
}

TEST_F(ComPtrTest, CopyMoveAndSelfAssignment) {
    CTestObject* a = NewObject();
    {
        CComPtr<IPersist> first(a);
        CComPtr<IPersist> copy(first);
        EXPECT_EQ(a->Refs(), 3u);
        CComPtr<IPersist> moved(std::move(copy));
        EXPECT_EQ(a->Refs(), 3u);
        EXPECT_EQ(copy.p, nullptr);
        auto& alias = first;
        first = alias;
        EXPECT_EQ(a->Refs(), 3u);
        CComPtr<IPersist> other;
        other = std::move(moved);
        EXPECT_EQ(a->Refs(), 3u);
        other = first;
        EXPECT_EQ(a->Refs(), 3u);
    }
    EXPECT_EQ(a->Refs(), 1u);
    a->Release();
}

TEST_F(ComPtrTest, ReleaseDetachAttachAndOutParameter) {
    CTestObject* a = NewObject();
    CTestObject* b = NewObject();
    CComPtr<IPersist> ptr(a);
    ptr.Release();
    EXPECT_EQ(a->Refs(), 1u);
    ptr.Release();  // twice is harmless

    ptr = a;
    IPersist* raw = ptr.Detach();
    EXPECT_EQ(ptr.p, nullptr);
    EXPECT_EQ(a->Refs(), 2u);  // the detached reference is the caller's now
    raw->Release();

    b->AddRef();
    ptr.Attach(b);  // takes over that reference
    EXPECT_EQ(b->Refs(), 2u);
    // Reusing the pointer as an out parameter releases what it held first.
    IPersist** out = &ptr;
    EXPECT_EQ(b->Refs(), 1u);
    *out = a;
    a->AddRef();
    IPersist* copy = nullptr;
    EXPECT_EQ(ptr.CopyTo(&copy), S_OK);
    EXPECT_EQ(a->Refs(), 3u);
    copy->Release();
    ptr = nullptr;
    a->Release();
    b->Release();
}

TEST_F(ComPtrTest, QiPointerAcquiresByQueryInterface) {
    CTestObject* a = NewObject();
    {
        CComPtr<IUnknown> unknown(static_cast<IPersist*>(a));
        CComQIPtr<IPersist> persist(unknown.p);
        ASSERT_NE(persist, nullptr);
        EXPECT_EQ(a->Refs(), 3u);
        CComPtr<IPersist> typed;
        EXPECT_EQ(unknown.QueryInterface(&typed), S_OK);
        EXPECT_EQ(a->Refs(), 4u);
        EXPECT_TRUE(typed.IsEqualObject(unknown));
        persist = unknown.p;  // assigning again releases the old reference first
        EXPECT_EQ(a->Refs(), 4u);
        persist = static_cast<IUnknown*>(nullptr);
        EXPECT_EQ(a->Refs(), 3u);
    }
    EXPECT_EQ(a->Refs(), 1u);
    a->Release();
}

TEST_F(ComPtrTest, QiPointerOfAnAbsentInterfaceIsNull) {
    struct INotHere : IUnknown {};
    CTestObject* a = NewObject();
    {
        CComPtr<IUnknown> unknown(static_cast<IPersist*>(a));
        IUnknown* asked = nullptr;
        EXPECT_EQ(unknown->QueryInterface(IID_INotImplemented, reinterpret_cast<void**>(&asked)), E_NOINTERFACE);
        EXPECT_EQ(asked, nullptr);
        CComPtr<IPersist> empty;
        IPersist* none = nullptr;
        EXPECT_EQ(empty.CopyTo(&none), S_OK);
        EXPECT_EQ(none, nullptr);
        EXPECT_EQ(empty.CopyTo(nullptr), E_POINTER);
    }
    EXPECT_EQ(a->Refs(), 1u);
    a->Release();
}

}  // namespace
