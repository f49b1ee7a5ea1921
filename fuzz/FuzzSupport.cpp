#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <string>
#include <utility>

namespace zp::fuzz {
namespace {

std::filesystem::path TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
}

// The input files of this process: one per extension, made with mkstemps in a folder of its own
// (mkdtemp, mode 0700), so no other user can put a link or another file in their place; each
// input is written through the descriptor kept from its creation. Removed when the process ends.
struct Written {
    std::string folder;
    std::map<std::string, std::pair<std::string, int>> byExtension;  // path and descriptor
    ~Written() {
        for (const auto& [ext, file] : byExtension) {
            ::close(file.second);
            ::unlink(file.first.c_str());
        }
        if (!folder.empty()) ::rmdir(folder.c_str());
    }
};
Written g_written;

}  // namespace

void UseHeadlessEnvironment() {
    setenv("ZP_DISPLAY", "headless", 1);
    setenv("ZP_AUDIO", "null", 1);
    // One synthesizer lane: the fuzzed part is the reader, not the sharing of voices.
    setenv("ZP_EMU_LANES", "1", 0);
}

const std::string& WriteInput(const std::uint8_t* data, std::size_t size, const char* extension) {
    if (g_written.folder.empty()) {
        std::string pattern = (TempFolder() / "zp-fuzz-XXXXXX").string();
        if (!::mkdtemp(pattern.data())) Fail("cannot create the folder for the input files");
        g_written.folder = pattern;
    }
    auto found = g_written.byExtension.find(extension);
    if (found == g_written.byExtension.end()) {
        const std::string suffix = std::string("-input") + extension;
        std::string pattern = g_written.folder + "/XXXXXX" + suffix;
        const int fd = ::mkstemps(pattern.data(), static_cast<int>(suffix.size()));
        if (fd < 0) Fail("cannot create the temporary input file");
        found = g_written.byExtension.emplace(extension, std::make_pair(pattern, fd)).first;
    }
    const int fd = found->second.second;
    if (::ftruncate(fd, 0) != 0) Fail("cannot empty the temporary input file");
    std::size_t done = 0;
    while (done < size) {
        const ssize_t n = ::pwrite(fd, data + done, size - done, static_cast<off_t>(done));
        if (n <= 0) Fail("cannot write the temporary input file");
        done += static_cast<std::size_t>(n);
    }
    return found->second.first;
}

std::u16string Utf16(const std::string& utf8) { return std::filesystem::path(utf8).u16string(); }

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

}  // namespace zp::fuzz
