/*
 * Keeps the entries of one folder and moves between folders by rebuilding that list. Browse is the
 * one place that replaces the folder and its entries, and Up and Go pass through it when they lead
 * to a folder. Go hands a regular file back to its caller and leaves the list as it was. The
 * choice between media and subtitle files is read inside Browse, so changing it shows only after
 * the next Browse.
 */
#include "OpenList.h"

#include <sys/stat.h>

#include <cctype>
#include <cstdlib>
#include <memory>

#include "FolderFiles.h"

namespace {

// realpath needs the path to exist, so an empty result also means that nothing is there.
std::string Absolute(const std::string& path) {
    std::unique_ptr<char, void (*)(void*)> full(realpath(path.empty() ? "." : path.c_str(), nullptr), std::free);
    return full ? std::string(full.get()) : std::string();
}

bool StartsWithIgnoringCase(const std::string& name, const std::string& prefix) {
    if (prefix.size() > name.size()) return false;
    for (size_t i = 0; i < prefix.size(); ++i)
        if (std::tolower(static_cast<unsigned char>(name[i])) != std::tolower(static_cast<unsigned char>(prefix[i])))
            return false;
    return true;
}

}  // namespace

bool COpenList::Browse(const std::string& folder) {
    const std::string full = Absolute(folder);
    struct stat st {};
    if (full.empty() || stat(full.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) return false;
    std::vector<Entry> entries;
    // The root has no parent, so its list begins with the subfolders.
    if (full != "/") entries.push_back({Entry::Parent, "..", FolderOf(full)});
    for (const std::string& path : SubfoldersOf(full)) entries.push_back({Entry::Folder, NameOf(path) + "/", path});
    for (const std::string& path : m_files == kSubtitleFiles ? SubtitleFilesInFolder(full) : MediaFilesInFolder(full))
        entries.push_back({Entry::File, NameOf(path), path});
    m_strFolder = full;
    m_entries = std::move(entries);
    return true;
}

bool COpenList::Up() {
    if (m_strFolder.empty() || m_strFolder == "/") return false;
    return Browse(FolderOf(m_strFolder));
}

bool COpenList::HasFiles() const {
    for (const Entry& e : m_entries)
        if (e.kind == Entry::File) return true;
    return false;
}

int COpenList::FindPrefix(const std::string& text, int nFrom) const {
    const int n = static_cast<int>(m_entries.size());
    if (text.empty() || n == 0) return -1;
    if (nFrom < 0 || nFrom >= n) nFrom = 0;
    for (int k = 0; k < n; ++k) {
        // With 5 entries and nFrom 3 the order is 3, 4, 0, 1, 2.
        const int i = (nFrom + k) % n;
        if (m_entries[static_cast<size_t>(i)].kind != Entry::Parent && StartsWithIgnoringCase(m_entries[static_cast<size_t>(i)].name, text))
            return i;
    }
    return -1;
}

int COpenList::IndexOfName(const std::string& name) const {
    for (size_t i = 0; i < m_entries.size(); ++i) {
        const Entry& e = m_entries[i];
        // The path is compared, not the shown name, because a folder's shown name ends in a slash.
        if (e.kind != Entry::Parent && NameOf(e.path) == name) return static_cast<int>(i);
    }
    return -1;
}

bool COpenList::Go(const std::string& typed, std::string& file) {
    file.clear();
    if (typed.empty()) return false;
    std::string path = typed;
    if (path[0] == '~') {
        const char* home = std::getenv("HOME");
        // "~" and "~/Music" are expanded; "~name", another user's home, is refused.
        if (!home || !*home || (path.size() > 1 && path[1] != '/')) return false;
        path = std::string(home) + path.substr(1);
    } else if (path[0] != '/') {
        path = m_strFolder + "/" + path;
    }
    struct stat st {};
    if (stat(path.c_str(), &st) != 0) return false;
    if (S_ISDIR(st.st_mode)) return Browse(path);
    if (!S_ISREG(st.st_mode)) return false;
    file = Absolute(path);
    return !file.empty();
}
