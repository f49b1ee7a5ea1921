// The run paths of the build tree's programs and libraries: every entry names a folder by
// $ORIGIN or by an absolute path. An empty or relative entry is read by the loader as the working
// folder, so a program started from a folder holding a library of the same name would load it.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

namespace fs = std::filesystem;

namespace {

bool IsElf(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    char magic[4] = {};
    in.read(magic, 4);
    return in && magic[0] == 0x7f && magic[1] == 'E' && magic[2] == 'L' && magic[3] == 'F';
}

// The RUNPATH and RPATH strings of the file's dynamic section, as readelf prints them.
std::vector<std::string> RunPaths(const fs::path& path) {
    std::vector<std::string> paths;
    const std::string command = "readelf -d '" + path.string() + "' 2>/dev/null";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(::popen(command.c_str(), "r"), ::pclose);
    if (!pipe) return paths;
    char line[8192];
    while (std::fgets(line, sizeof line, pipe.get())) {
        const std::string text = line;
        for (const char* tag : {"Library runpath: [", "Library rpath: ["}) {
            const auto at = text.find(tag);
            if (at == std::string::npos) continue;
            const auto start = at + std::string(tag).size();
            paths.push_back(text.substr(start, text.rfind(']') - start));
        }
    }
    return paths;
}

// The entries of a search path that the loader would take as relative to the working folder.
std::vector<std::string> RelativeEntries(const std::string& searchPath) {
    std::vector<std::string> bad;
    std::size_t from = 0;
    while (true) {
        const auto colon = searchPath.find(':', from);
        const std::string entry = searchPath.substr(from, colon == std::string::npos ? std::string::npos : colon - from);
        if (entry.empty() || (entry[0] != '/' && entry.rfind("$ORIGIN", 0) != 0 && entry.rfind("${ORIGIN}", 0) != 0))
            bad.push_back(entry.empty() ? "(empty)" : entry);
        if (colon == std::string::npos) break;
        from = colon + 1;
    }
    return bad;
}

}  // namespace

TEST(BuildRunPath, NoEntryIsEmptyOrRelative) {
    const fs::path build = ZP_BUILD_DIR;
    int checked = 0;
    bool sawProgram = false, sawProduct = false;
    for (const char* folder : {"bin", "lib"}) {
        for (const auto& entry : fs::directory_iterator(build / folder)) {
            if (entry.is_symlink() || !entry.is_regular_file() || !IsElf(entry.path())) continue;
            for (const std::string& searchPath : RunPaths(entry.path())) {
                ++checked;
                const std::vector<std::string> bad = RelativeEntries(searchPath);
                EXPECT_TRUE(bad.empty()) << entry.path().filename().string() << " has the run path [" << searchPath
                                         << "] with " << bad.size() << " entries such as " << bad.front();
            }
            const std::string name = entry.path().filename().string();
            sawProgram |= name == "zorbel-play";
            sawProduct |= name.rfind("libZorbelPlayerViewer.so", 0) == 0;
        }
    }
    EXPECT_TRUE(sawProgram) << "zorbel-play is not in " << (build / "bin");
    EXPECT_TRUE(sawProduct) << "the product library is not in " << (build / "lib");
    EXPECT_GT(checked, 10) << "too few run paths were read: is readelf installed?";
}

TEST(BuildRunPath, RelativeEntriesAreFound) {
    EXPECT_EQ(RelativeEntries("$ORIGIN/../lib").size(), 0u);
    EXPECT_EQ(RelativeEntries("$ORIGIN::").size(), 2u);
    EXPECT_EQ(RelativeEntries("/usr/lib:lib").size(), 1u);
}
