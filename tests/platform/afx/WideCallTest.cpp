// L"" literals in the calls an MFC host makes with wide text: windows, message boxes, files,
// resources and the loader take them as the same UTF-16 text as u"", with null, u"" text, CString
// and the literal 0 still accepted beside them in the same call.
#include <afxwin.h>
#include <zp/DisplayBackend.h>
#include <zp/Resources.h>
#include <gtest/gtest.h>

#include <filesystem>
#include <string>

namespace {

namespace fs = std::filesystem;

// Passes L"" text to window, message box, file, loader, resource and C run-time calls and checks
// that the result matches the UTF-16 form. Names are often given in one form and looked up in the
// other, which shows that both reach the same object. TextOf reads a title back through a buffer
// of 64 units, terminator included, so titles in these tests must stay shorter. The tests remove
// the windows, files and resources they make.
std::u16string TextOf(HWND hwnd)
{
    WCHAR buf[64] = {};
    GetWindowTextW(hwnd, buf, 64);
    return buf;
}

TEST(WideCallTest, WindowCallsTakeWideLiterals)
{
    WNDCLASSW wc{};
    wc.lpfnWndProc = DefWindowProcW;
    wc.lpszClassName = u"ZpWideCallClass";
    // The class is registered under a u"" name, and every later call finds it by its L"" name.
    ASSERT_NE(RegisterClassW(&wc), 0);
    HWND hwnd = CreateWindowExW(0, L"ZpWideCallClass", L"넓은 제목", WS_POPUP, 0, 0, 40, 30, nullptr, nullptr,
                                nullptr, nullptr);
    ASSERT_NE(hwnd, nullptr) << GetLastError();
    EXPECT_EQ(TextOf(hwnd), u"넓은 제목");
    // The emoji is one wchar_t in the literal but two units in the title, so a plain cast of each
    // character would lose it.
    EXPECT_TRUE(SetWindowTextW(hwnd, L"new \U0001F600"));
    EXPECT_EQ(TextOf(hwnd), u"new \U0001F600");
    EXPECT_EQ(FindWindowW(L"ZpWideCallClass", nullptr), hwnd);
    EXPECT_EQ(FindWindowW(nullptr, L"new \U0001F600"), hwnd);
    // Class and title must both match. The class alone would have found the window.
    EXPECT_EQ(FindWindowW(L"ZpWideCallClass", L"other"), nullptr);
    EXPECT_TRUE(DestroyWindow(hwnd));
    // The window has to be gone first, since a class with open windows cannot be unregistered.
    EXPECT_TRUE(UnregisterClassW(L"ZpWideCallClass", nullptr));
    // Creation now fails, which proves that the L"" name really removed the class registered
    // above.
    EXPECT_EQ(CreateWindowExW(0, L"ZpWideCallClass", L"x", WS_POPUP, 0, 0, 1, 1, nullptr, nullptr, nullptr, nullptr),
              nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CANNOT_FIND_WND_CLASS));
}

TEST(WideCallTest, ClassLibraryWindowsTakeWideLiterals)
{
    CWnd wnd;
    // The literal 0 for the menu handle still converts as it would without the L"" text.
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), L"cwnd", WS_POPUP, 0, 0, 40, 30, nullptr, 0));
    CString text;
    wnd.GetWindowText(text);
    EXPECT_EQ(text.str(), u"cwnd");
    wnd.SetWindowText(L"renamed");
    wnd.GetWindowText(text);
    EXPECT_EQ(text.str(), u"renamed");

    CWnd child;
    // The last argument is the child's control id. A null class name asks for the default window
    // class, while the title is still wide text.
    ASSERT_TRUE(child.Create(nullptr, L"child", WS_CHILD | WS_VISIBLE, CRect(0, 0, 10, 10), &wnd, 7));
    EXPECT_EQ(child.GetDlgCtrlID(), 7);
    child.DestroyWindow();

    auto* frame = new CFrameWnd;  // deletes itself when its window goes
    ASSERT_TRUE(frame->Create(nullptr, L"frame", WS_POPUP, CRect(0, 0, 50, 40)));
    frame->GetWindowText(text);
    EXPECT_EQ(text.str(), u"frame");
    frame->DestroyWindow();
    wnd.DestroyWindow();
}

TEST(WideCallTest, MessageBoxesTakeWideLiterals)
{
    CWnd wnd;
    ASSERT_TRUE(wnd.CreateEx(0, AfxRegisterWndClass(0), u"owner", WS_POPUP, 0, 0, 40, 30, nullptr, 0));
    testing::internal::CaptureStderr();  // a box without a display is written to stderr
    // Nobody answers the box, so the call returns by itself: IDOK for OK and Cancel here, IDYES
    // for Yes and No further down.
    EXPECT_EQ(MessageBoxW(wnd.m_hWnd, L"본문", L"캡션", MB_OKCANCEL), IDOK);
    auto box = zp::win::LastMessageBox();
    EXPECT_EQ(box.text, u"본문");
    EXPECT_EQ(box.caption, u"캡션");
    EXPECT_EQ(box.type, static_cast<UINT>(MB_OKCANCEL));
    EXPECT_EQ(MessageBoxW(nullptr, L"no caption", nullptr, MB_OK), IDOK);
    // A null caption falls back to "Error".
    EXPECT_EQ(zp::win::LastMessageBox().caption, u"Error");
    // Wide text and a CString stand side by side in one call, so each argument must convert on its
    // own.
    EXPECT_EQ(wnd.MessageBox(L"member", CString(u"cs caption"), MB_YESNO), IDYES);
    EXPECT_EQ(zp::win::LastMessageBox().text, u"member");
    EXPECT_EQ(zp::win::LastMessageBox().caption, u"cs caption");
    AfxMessageBox(L"afx box");
    EXPECT_EQ(zp::win::LastMessageBox().text, u"afx box");
    // Ends the capture started above; the captured text is not needed.
    testing::internal::GetCapturedStderr();
    wnd.DestroyWindow();
}

TEST(WideCallTest, FileCallsTakeWidePaths)
{
    // A program's own wide paths are std::wstring (UTF-32 here).
    fs::path dir = fs::temp_directory_path() / ("zp-wide-" + std::to_string(GetCurrentProcessId()));
    // The process id in the name keeps test runs going on at the same time out of each other's
    // directory.
    fs::create_directories(dir);
    std::wstring first = dir.wstring() + L"/파일 one.txt";
    std::wstring second = dir.wstring() + L"/파일 two.txt";

    HANDLE h = CreateFileW(first.c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
    ASSERT_NE(h, INVALID_HANDLE_VALUE);
    DWORD written = 0;
    EXPECT_TRUE(WriteFile(h, "12345", 5, &written, nullptr));
    // The handle was opened with sharing 0, so it is closed before the file is opened again for
    // reading.
    CloseHandle(h);
    EXPECT_TRUE(fs::exists(dir / u8"파일 one.txt"));  // the same file the system's UTF-8 name shows
    EXPECT_NE(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);

    CFile file;
    ASSERT_TRUE(file.Open(first.c_str(), CFile::modeRead));
    EXPECT_EQ(file.GetLength(), 5u);
    file.Close();
    CFileStatus status;
    ASSERT_TRUE(CFile::GetStatus(first.c_str(), status));
    EXPECT_EQ(status.m_size, 5u);

    CFile::Rename(first.c_str(), second.c_str());
    // Checks that the old name is gone, so Rename moved the file and did not copy it.
    EXPECT_EQ(GetFileAttributesW(first.c_str()), INVALID_FILE_ATTRIBUTES);
    {
        // The inner scope closes the file before it is deleted below.
        CFile reopened(second.c_str(), CFile::modeRead);
        EXPECT_EQ(reopened.GetLength(), 5u);
    }
    EXPECT_TRUE(DeleteFileW(second.c_str()));
    // The second delete must fail, which confirms the first one took effect, and it sets the error
    // read on the next line.
    EXPECT_FALSE(DeleteFileW(second.c_str()));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    // Both the path and the mode string are wide here and need converting for the C library.
    FILE* c = _wfopen(first.c_str(), L"wb");
    ASSERT_NE(c, nullptr);
    EXPECT_EQ(std::fputs("abc", c), 1);
    std::fclose(c);
    EXPECT_EQ(fs::file_size(dir / u8"파일 one.txt"), 3u);
    EXPECT_EQ(_wremove(first.c_str()), 0);
    EXPECT_EQ(_wfopen(first.c_str(), L"rb"), nullptr);
    // A directory must be empty to be removed, so this also shows that nothing was left behind
    // under either name.
    EXPECT_TRUE(RemoveDirectoryW(dir.wstring().c_str()));
}

TEST(WideCallTest, LoaderAndResourceCallsTakeWideNames)
{
    HMODULE wide = LoadLibraryW(L"libzp_gdi.so.1");
    ASSERT_NE(wide, nullptr);
    HMODULE utf16 = LoadLibraryW(u"libzp_gdi.so.1");
    // A library already loaded gives the same handle again, but every load counts, hence the two
    // FreeLibrary calls.
    EXPECT_EQ(wide, utf16);
    FreeLibrary(utf16);
    FreeLibrary(wide);
    EXPECT_EQ(LoadLibraryW(L"zp_no_such_library.dll"), nullptr);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_MOD_NOT_FOUND));

    // Stored under a UTF-16 name and looked up by a wide one. The size of 5 leaves out the
    // literal's terminator, and SizeofResource must report exactly that.
    ASSERT_TRUE(zp::RegisterResource(nullptr, RT_RCDATA, u"WideSkin", "bytes", 5));
    HRSRC found = FindResourceW(nullptr, L"WideSkin", RT_RCDATA);
    ASSERT_NE(found, nullptr);
    EXPECT_EQ(found, FindResourceW(nullptr, u"WIDESKIN", RT_RCDATA));  // names compare without case
    EXPECT_EQ(SizeofResource(nullptr, found), 5u);
    EXPECT_EQ(FindResourceW(nullptr, L"NoSuchSkin", RT_RCDATA), nullptr);
    zp::UnregisterResources(nullptr);
}

TEST(WideCallTest, RunTimeStringCallsTakeWideLiterals)
{
    EXPECT_EQ(_wcsicmp(L"Ábc", u"ábC"), 0);
    // Compared without case, 'c' comes before 'd'. By raw code 'c' (0x63) would come after 'D'
    // (0x44), so the sign also proves the folding. With a count of 2 only "ab" is compared, and
    // the result is 0.
    EXPECT_LT(_wcsnicmp(L"abc", L"ABD", 3), 0);
    EXPECT_EQ(_wcsnicmp(L"abc", L"ABD", 2), 0);
    EXPECT_EQ(_wtoi(L"42"), 42);
    EXPECT_EQ(_wtol(L"-7"), -7);
    EXPECT_DOUBLE_EQ(_wtof(L"2.5"), 2.5);
    // Two wchar_t in the literal: one unit for 'a' and a surrogate pair for the emoji make 3.
    EXPECT_EQ(lstrlenW(L"a😀"), 3);  // UTF-16 units
    EXPECT_EQ(lstrcmpiW(L"ABC", u"abc"), 0);
}

}  // namespace
