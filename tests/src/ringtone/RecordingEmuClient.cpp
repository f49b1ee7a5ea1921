/*
 * Lets a test drive and question the recording library through functions looked up by name in the
 * module g_EmuLibrary has loaded. Bind has to succeed first; it also starts the log afresh. Each
 * method then looks up its accessor and calls it, and falls back to an empty or failing answer
 * when the lookup finds nothing.
 */
#include "RecordingEmuClient.h"

#include "EmuLibrary.h"

namespace zp::test {

// Looked up anew on each call, so no pointer outlives a library that g_EmuLibrary has since
// replaced.
void* RecordingEmu::Proc(const char* name) const {
    if (!g_EmuLibrary.m_hModule) return nullptr;
    return reinterpret_cast<void*>(GetProcAddress(g_EmuLibrary.m_hModule, name));
}

bool RecordingEmu::Bind(const char16_t* name) {
    if (g_EmuLibrary.Load(name) != 1) return false;
    Reset();
    return true;
}

void RecordingEmu::Reset() {
    if (auto fn = reinterpret_cast<void (*)()>(Proc("ZpFake_Reset"))) fn();
    // Must go back to zero together with the log, or TakeCalls would skip the first new calls.
    m_taken = 0;
}

void RecordingEmu::SetResult(const std::string& key, std::int32_t value) {
    if (auto fn = reinterpret_cast<void (*)(const char*, std::int32_t)>(Proc("ZpFake_SetResult"))) fn(key.c_str(), value);
}

std::vector<std::string> RecordingEmu::Calls() const {
    std::vector<std::string> calls;
    auto count = reinterpret_cast<std::int32_t (*)()>(Proc("ZpFake_CallCount"));
    auto get = reinterpret_cast<void (*)(std::int32_t, char*, std::int32_t)>(Proc("ZpFake_GetCall"));
    if (!count || !get) return calls;
    const std::int32_t n = count();
    for (std::int32_t i = 0; i < n; ++i) {
        // A logged line longer than 255 characters arrives cut.
        char line[256];
        get(i, line, sizeof line);
        calls.emplace_back(line);
    }
    return calls;
}

std::vector<std::string> RecordingEmu::TakeCalls() {
    auto all = Calls();
    // With 3 calls taken and 5 logged, the last two are returned. The min covers a log cleared
    // through another RecordingEmu, which can be shorter than m_taken.
    std::vector<std::string> fresh(all.begin() + static_cast<std::ptrdiff_t>(std::min(m_taken, all.size())), all.end());
    m_taken = all.size();
    return fresh;
}

bool RecordingEmu::InitRecord(std::array<unsigned char, 72>& out) const {
    auto fn = reinterpret_cast<std::int32_t (*)(unsigned char*)>(Proc("ZpFake_GetInitRecord"));
    return fn && fn(out.data()) == 1;
}

void RecordingEmu::MelodyOpenArg(void* out, int size) const {
    if (auto fn = reinterpret_cast<void (*)(void*, std::int32_t)>(Proc("ZpFake_GetMelodyOpenArg"))) fn(out, size);
}

const void* RecordingEmu::LastImage(std::int32_t* size) const {
    auto fn = reinterpret_cast<const void* (*)(std::int32_t*)>(Proc("ZpFake_LastImage"));
    return fn ? fn(size) : nullptr;
}

bool RecordingEmu::LastImageIntact() const {
    auto fn = reinterpret_cast<std::int32_t (*)()>(Proc("ZpFake_LastImageIntact"));
    return fn && fn() == 1;
}

std::int32_t RecordingEmu::FireEvent(std::int32_t code) const {
    auto fn = reinterpret_cast<std::int32_t (*)(std::int32_t)>(Proc("ZpFake_FireEvent"));
    // The same -100 the library answers when no callback is kept.
    return fn ? fn(code) : -100;
}

bool RecordingEmu::FirePhraseEvent(std::int32_t code) const {
    auto fn = reinterpret_cast<std::int32_t (*)(std::int32_t)>(Proc("ZpFake_FirePhraseEvent"));
    return fn && fn(code) == 1;
}

}  // namespace zp::test
