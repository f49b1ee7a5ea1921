// What the fuzz targets share: the headless, silent environment and a temporary file per process
// for readers that only take a path.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size);
extern "C" int LLVMFuzzerInitialize(int* argc, char*** argv);

namespace zp::fuzz {

// The headless display and the null sound device, set before any library reads its settings.
void UseHeadlessEnvironment();

// Writes the input to this process's temporary file with the given extension (".mid", ...) and
// returns its UTF-8 path: a file of its own in a private folder of this process, rewritten for
// every input and removed with the folder at exit.
const std::string& WriteInput(const std::uint8_t* data, std::size_t size, const char* extension);

// The UTF-16 form of a UTF-8 path.
std::u16string Utf16(const std::string& utf8);

// Stops the run as a crash: for a result that breaks a reader's promise (a decoded size that does
// not match its pixels, a lookup outside the document).
[[noreturn]] void Fail(const char* what);

}  // namespace zp::fuzz
