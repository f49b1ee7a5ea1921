/*
 * Lists what a folder holds and orders names the way people read them. The three listing functions
 * each give ListFolder a test of name and kind; it reads the folder, sorts the bare names with
 * NameLess and returns them joined to the folder. FolderOf and NameOf split a path at its last
 * slash, and HasSubtitleFileBeside uses both to look for a match next to a video. Nothing is
 * cached, so each call reads the disk again.
 */
#include "FolderFiles.h"

#include <dirent.h>
#include <sys/stat.h>

#include <algorithm>
#include <cctype>
#include <memory>

#include "Options.h"

namespace {

// The unsigned parameter matters: std::tolower is undefined for the negative values that bytes
// above 127 can have as plain char.
int Fold(unsigned char c) { return std::tolower(c); }

}  // namespace

bool IsMediaFileName(const std::string& name) {
    static const char* const kVideo[] = {".mp4", ".m4v", ".mkv", ".webm", ".avi", ".mov", ".wmv", ".asf", ".flv",
                                         ".mpg", ".mpeg", ".ts", ".m2ts", ".3gp", ".ogv"};
    const std::string ext = LowerExtension(name);
    if (ext.empty()) return false;
    // A result of 3 does not settle it, so the extension must then be in the list above.
    if (MediaTypeForPath(name) != 3) return true;  // photos, audio and ringtones by their extension
    for (const char* e : kVideo)
        if (ext == e) return true;
    return false;
}

bool NameLess(const std::string& a, const std::string& b) {
    // For "img2.jpg" and "img10.jpg" the letters match up to index 3, where the digit runs are 1
    // and 2 long, so "img2.jpg" comes first.
    size_t i = 0, j = 0;
    while (i < a.size() && j < b.size()) {
        const unsigned char ca = static_cast<unsigned char>(a[i]), cb = static_cast<unsigned char>(b[j]);
        if (std::isdigit(ca) && std::isdigit(cb)) {
            // Two runs of digits compare by value: leading zeros dropped, then length, then digits.
            size_t ea = i, eb = j;
            while (ea < a.size() && std::isdigit(static_cast<unsigned char>(a[ea]))) ++ea;
            while (eb < b.size() && std::isdigit(static_cast<unsigned char>(b[eb]))) ++eb;
            // The last digit is kept even when it is zero, so "000" compares as "0".
            size_t za = i, zb = j;
            while (za + 1 < ea && a[za] == '0') ++za;
            while (zb + 1 < eb && b[zb] == '0') ++zb;
            // Comparing lengths and then digits needs no conversion to a number, so a run of any
            // length cannot overflow.
            if (ea - za != eb - zb) return ea - za < eb - zb;
            int c = a.compare(za, ea - za, b, zb, eb - zb);
            if (c != 0) return c < 0;
            i = ea;
            j = eb;
            continue;
        }
        if (Fold(ca) != Fold(cb)) return Fold(ca) < Fold(cb);
        ++i;
        ++j;
    }
    // One name has ended: the one with less left comes first, "a" before "ab".
    if (a.size() - i != b.size() - j) return a.size() - i < b.size() - j;
    // Reached by names that differ only in case or leading zeros, such as "A" and "a" or "01" and
    // "1". std::sort needs a consistent order, and the bytes give one.
    return a < b;
}

namespace {

// The entries of a folder that pass the test (given the name and the entry's kind through stat,
// links followed), full paths in name order.
template <typename Test>
std::vector<std::string> ListFolder(const std::string& folder, Test test) {
    std::vector<std::string> names;
    // The pointer closes the folder on every way out.
    std::unique_ptr<DIR, int (*)(DIR*)> dir(opendir(folder.empty() ? "." : folder.c_str()), closedir);
    if (!dir) return names;
    auto join = [&](const std::string& name) {
        return folder.empty() ? name : (folder.back() == '/' ? folder + name : folder + "/" + name);
    };
    while (dirent* e = readdir(dir.get())) {
        std::string name = e->d_name;
        if (name == "." || name == "..") continue;
        struct stat st {};
        // readdir gives bare names, so stat needs the joined path. An entry that cannot be
        // examined, such as a link to nothing, is left out.
        if (stat(join(name).c_str(), &st) != 0 || !test(name, st)) continue;
        names.push_back(name);
    }
    std::sort(names.begin(), names.end(), NameLess);
    std::vector<std::string> paths;
    paths.reserve(names.size());
    for (const std::string& name : names) paths.push_back(join(name));
    return paths;
}

}  // namespace

std::vector<std::string> MediaFilesInFolder(const std::string& folder) {
    return ListFolder(folder, [](const std::string& name, const struct stat& st) {
        return IsMediaFileName(name) && S_ISREG(st.st_mode);
    });
}

std::vector<std::string> SubtitleFilesInFolder(const std::string& folder) {
    return ListFolder(folder, [](const std::string& name, const struct stat& st) {
        return LowerExtension(name) == ".smi" && S_ISREG(st.st_mode);
    });
}

bool HasSubtitleFileBeside(const std::string& video) {
    // For "/films/Night.MKV" the wanted name is "night.smi". Only the last extension goes, so
    // "a.b.mkv" looks for "a.b.smi".
    const std::string name = NameOf(video);
    const size_t dot = name.find_last_of('.');
    std::string wanted = (dot == std::string::npos ? name : name.substr(0, dot)) + ".smi";
    for (char& c : wanted) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    for (const std::string& path : SubtitleFilesInFolder(FolderOf(video))) {
        std::string candidate = NameOf(path);
        for (char& c : candidate) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
        if (candidate == wanted) return true;
    }
    return false;
}

std::vector<std::string> SubfoldersOf(const std::string& folder) {
    return ListFolder(folder, [](const std::string& name, const struct stat& st) {
        return name[0] != '.' && S_ISDIR(st.st_mode);
    });
}

std::string FolderOf(const std::string& path) {
    // "/v/a.mp4" gives "/v", "/a.mp4" gives "/" and "a.mp4" gives ".".
    size_t slash = path.find_last_of('/');
    if (slash == std::string::npos) return ".";
    if (slash == 0) return "/";
    return path.substr(0, slash);
}

std::string NameOf(const std::string& path) {
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}
