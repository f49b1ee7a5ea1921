// Run-time class information: identity, derivation, creation by name, lookup across the program
// and the class library.
#include <afxwin.h>
#include <gtest/gtest.h>

#include <memory>

// Classes at namespace scope, as the class library's users write them.
class CShape : public CObject {
    // Gives the class an identity and a place in the hierarchy, but no way to be created by name;
    // CreateByName depends on that difference.
    DECLARE_DYNAMIC(CShape)
};
IMPLEMENT_DYNAMIC(CShape, CObject)

class CCircle : public CShape {
    DECLARE_DYNCREATE(CCircle)
public:
    // A nonzero initial value, so a test can tell that creation by name ran the constructor and
    // did not just hand out zeroed memory.
    int m_nRadius = 7;
};
// The base named here becomes m_pBaseClass, the link that IsKindOf and IsDerivedFrom follow, so it
// has to agree with the C++ base.
IMPLEMENT_DYNCREATE(CCircle, CShape)

class CTestPanel : public CWnd {
    DECLARE_DYNCREATE(CTestPanel)
};
IMPLEMENT_DYNCREATE(CTestPanel, CWnd)

namespace {

TEST(RuntimeClass, IdentityAndDerivation)
{
    CCircle circle;
    EXPECT_EQ(circle.GetRuntimeClass(), RUNTIME_CLASS(CCircle));
    EXPECT_STREQ(circle.GetRuntimeClass()->m_lpszClassName, "CCircle");
    EXPECT_EQ(circle.GetRuntimeClass()->m_nObjectSize, static_cast<int>(sizeof(CCircle)));
    EXPECT_EQ(RUNTIME_CLASS(CCircle)->m_pBaseClass, RUNTIME_CLASS(CShape));
    // Covers the class itself, both ancestors, an unrelated class and null, which must answer
    // FALSE.
    struct Case {
        CRuntimeClass* cls;
        BOOL kind;
    } cases[] = {
        {RUNTIME_CLASS(CCircle), TRUE}, {RUNTIME_CLASS(CShape), TRUE}, {RUNTIME_CLASS(CObject), TRUE},
        {RUNTIME_CLASS(CWnd), FALSE},   {nullptr, FALSE},
    };
    for (const auto& c : cases)
        EXPECT_EQ(circle.IsKindOf(c.cls), c.kind) << (c.cls ? c.cls->m_lpszClassName : "null");
    const CShape& asShape = circle;
    EXPECT_EQ(asShape.GetRuntimeClass(), RUNTIME_CLASS(CCircle));  // the object's class, not the static type
    // Derivation runs one way only: a circle is a shape, but the shape class does not derive from
    // the circle.
    EXPECT_FALSE(RUNTIME_CLASS(CShape)->IsDerivedFrom(RUNTIME_CLASS(CCircle)));
    EXPECT_TRUE(RUNTIME_CLASS(CTestPanel)->IsDerivedFrom(RUNTIME_CLASS(CCmdTarget)));
}

TEST(RuntimeClass, CreateByName)
{
    // The caller owns the new object, so it goes straight into a unique_ptr, which deletes it
    // through CObject.
    std::unique_ptr<CObject> obj(CRuntimeClass::CreateObject("CCircle"));
    ASSERT_NE(obj, nullptr);
    // Fatal, because the static_cast below is valid only if the object really is a CCircle.
    ASSERT_TRUE(obj->IsKindOf(RUNTIME_CLASS(CCircle)));
    EXPECT_EQ(static_cast<CCircle*>(obj.get())->m_nRadius, 7);

    // The wide-character overload must find the same classes. The panel is an object without a
    // window, since nothing calls Create on it.
    std::unique_ptr<CObject> panel(CRuntimeClass::CreateObject(u"CTestPanel"));
    ASSERT_NE(panel, nullptr);
    EXPECT_TRUE(panel->IsKindOf(RUNTIME_CLASS(CWnd)));

    // A class without dynamic creation is found but cannot be made.
    EXPECT_EQ(CRuntimeClass::FromName("CShape"), RUNTIME_CLASS(CShape));
    EXPECT_EQ(RUNTIME_CLASS(CShape)->CreateObject(), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CShape"), nullptr);
}

TEST(RuntimeClass, LookupCoversTheClassLibraryAndRejectsUnknownNames)
{
    EXPECT_EQ(CRuntimeClass::FromName("CWnd"), RUNTIME_CLASS(CWnd));
    EXPECT_EQ(CRuntimeClass::FromName(u"CFrameWnd"), RUNTIME_CLASS(CFrameWnd));
    EXPECT_EQ(CRuntimeClass::FromName("CObject"), RUNTIME_CLASS(CObject));
    EXPECT_EQ(CRuntimeClass::FromName("CNoSuchClass"), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName("ccircle"), nullptr);  // names are exact
    // The cast picks one of the two overloads; a bare nullptr would fit both and not compile.
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCSTR>(nullptr)), nullptr);
    EXPECT_EQ(CRuntimeClass::FromName(static_cast<LPCWSTR>(nullptr)), nullptr);
    EXPECT_EQ(CRuntimeClass::CreateObject("CNoSuchClass"), nullptr);
}

}  // namespace
