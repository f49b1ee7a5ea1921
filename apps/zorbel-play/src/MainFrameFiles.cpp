// The main window's ways to another file: the next or previous one of the folder, the desktop's
// file chooser and the built-in list of the folder.
#include "MainFrame.h"

#include <zp/crt.h>

#include "FolderFiles.h"

#include <cstdlib>
#include <memory>

namespace {

// The folder to list or start a chooser in: the current file's, else the working folder.
std::string CurrentFolder(const CString& strFile) {
    const std::string folder = strFile.IsEmpty() ? std::string(".") : FolderOf(zp::NativePath(strFile));
    // The whole path, so the list's title and a chooser say where they are.
    std::unique_ptr<char, void (*)(void*)> full(realpath(folder.c_str(), nullptr), std::free);
    return full ? std::string(full.get()) : folder;
}

}  // namespace

bool CMainFrame::StepFile(int nDirection, bool bPicturesOnly) {
    if (m_strFile.IsEmpty() || nDirection == 0) return false;
    const std::string current = zp::NativePath(m_strFile);
    const std::vector<std::string> files = MediaFilesInFolder(FolderOf(current));
    // Where the current file stands in the order (it may have gone from the folder since).
    const std::string name = NameOf(current);
    int index = -1;
    for (size_t i = 0; i < files.size(); ++i)
        if (NameOf(files[i]) == name) index = static_cast<int>(i);
    int start = index;
    if (index < 0) {
        // Not listed: the first name after it in the order, or the last before it.
        start = nDirection > 0 ? -1 : static_cast<int>(files.size());
        for (size_t i = 0; i < files.size(); ++i)
            if (NameLess(NameOf(files[i]), name)) start = nDirection > 0 ? static_cast<int>(i) : static_cast<int>(i) + 1;
    }
    // Pictures go round, as in image viewers: past the last comes the first. Other files stop at
    // the ends of the folder.
    const int n = static_cast<int>(files.size());
    for (int k = 1; k <= n; ++k) {
        int i = start + k * nDirection;
        if (bPicturesOnly) i = ((i % n) + n) % n;
        else if (i < 0 || i >= n) break;
        if (i == index) break;  // round to the file shown
        // Each file gets the medium of its own name; one that does not open is passed over.
        if (bPicturesOnly && MediaTypeForPath(files[static_cast<size_t>(i)]) != 2) continue;
        CString strPath(zp::PathFromNative(files[static_cast<size_t>(i)]).c_str());
        if (OpenFile(strPath, 0, false, false)) {
            ShowOsd(CString(zp::PathFromNative(NameOf(files[static_cast<size_t>(i)])).c_str()));
            return true;
        }
    }
    // Nothing further opened: what was shown comes back, if something else was tried.
    if (zp::NativePath(m_wndPlayer.GetMediaFilePath()) != current && index >= 0) OpenFile(m_strFile, 0, false, false);
    ShowOsd(nDirection > 0 ? u"no next file" : u"no previous file");
    return false;
}

void CMainFrame::OpenFileChooser() {
    m_wndMenu.Close();
    if (m_chooser.IsBusy()) return;
    if (!m_opt.headless && m_chooser.Start(m_hWnd, CurrentFolder(m_strFile))) return;
    ShowFolderList();
}

void CMainFrame::ShowFolderList() {
    CRect rc;
    GetClientRect(&rc);
    // The current file is the one selected: found by its name, as the list holds the folder's
    // whole path while the file may have been named relative to the working folder.
    m_wndList.Open(CurrentFolder(m_strFile), NameOf(zp::NativePath(m_strFile)), rc);
}

LRESULT CMainFrame::OnFileChosen(WPARAM, LPARAM) {
    const std::string path = m_chooser.TakeResult();
    if (!path.empty()) OpenMedia(CString(zp::PathFromNative(path).c_str()), 0);
    return 0;
}

LRESULT CMainFrame::OnListChosen(WPARAM, LPARAM) {
    const std::string path = m_wndList.TakeChosen();
    if (path.empty()) return 0;
    const CString strPath(zp::PathFromNative(path).c_str());
    if (m_wndList.ShownFiles() == COpenList::kSubtitleFiles) {
        // A subtitle file for the video playing.
        m_panels.Subtitles().SetSource(strPath);
        ShowOsd(u"subtitles: " + CString(zp::PathFromNative(NameOf(path)).c_str()));
        return 0;
    }
    OpenMedia(strPath, 0);
    return 0;
}
