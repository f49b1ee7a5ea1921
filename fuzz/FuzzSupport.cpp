#include "FuzzSupport.h"

#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>

namespace zp::fuzz {
namespace {

std::filesystem::path TempFolder() {
    const char* tmp = std::getenv("TMPDIR");
    return std::filesystem::path(tmp && *tmp ? tmp : "/tmp");
}

// The files written by this process, removed when it ends.
struct Written {
    std::map<std::string, std::string> byExtension;
    ~Written() {
        std::error_code ec;
        for (const auto& [ext, path] : byExtension) std::filesystem::remove(path, ec);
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
    std::string& path = g_written.byExtension[extension];
    if (path.empty())
        path = (TempFolder() / ("zp-fuzz-" + std::to_string(::getpid()) + "-input" + extension)).string();
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(data), static_cast<std::streamsize>(size));
    out.close();
    if (!out) Fail("cannot write the temporary input file");
    return path;
}

std::u16string Utf16(const std::string& utf8) { return std::filesystem::path(utf8).u16string(); }

void Fail(const char* what) {
    std::fprintf(stderr, "fuzz target: %s\n", what);
    std::abort();
}

}  // namespace zp::fuzz
