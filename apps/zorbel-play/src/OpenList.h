// What the built-in Open list holds and where it can go: one folder's parent, its subfolders and
// its media files, in name order, and the moves through the folders (into a subfolder, up to the
// parent, to a path the user typed). Paths are the operating system's bytes.
#pragma once

#include <string>
#include <vector>

class COpenList {
public:
    struct Entry {
        enum Kind { Parent, Folder, File };
        Kind kind;
        std::string name;  // as shown: "..", a folder's name with a slash after it, a file's name
        std::string path;
    };

    // What files the list shows: media files, or subtitle files for the video playing.
    enum Files { kMediaFiles, kSubtitleFiles };
    void SetFiles(Files files) { m_files = files; }
    Files ShownFiles() const { return m_files; }
    // Lists a folder (made absolute); false, the list unchanged, when it cannot be read.
    bool Browse(const std::string& folder);
    // To the parent folder; false at the root or when it cannot be read.
    bool Up();
    const std::string& Folder() const { return m_strFolder; }
    const std::vector<Entry>& Entries() const { return m_entries; }
    bool HasFiles() const;
    // The first entry from nFrom on (wrapping round) whose name starts with the text, letters in
    // either case; -1 when none does.
    int FindPrefix(const std::string& text, int nFrom) const;
    // The entry of a name (a file's or a folder's without the slash); -1 when there is none.
    int IndexOfName(const std::string& name) const;
    // Where a typed path leads, relative to the folder shown unless it starts with / or ~: a folder
    // is listed (true, file empty), a regular file comes back in file (true); false when nothing
    // readable is there.
    bool Go(const std::string& typed, std::string& file);

private:
    Files m_files = kMediaFiles;
    std::string m_strFolder;
    std::vector<Entry> m_entries;
};
