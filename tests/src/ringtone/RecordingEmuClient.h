// The test's side of the recording emulator stand-in: binds it through the product's binding and
// reaches its accessors.
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <vector>

namespace zp::test {

class RecordingEmu {
public:
    // Binds the stand-in under `name` with g_EmuLibrary and clears its log; false when it fails.
    bool Bind(const char16_t* name = u"ZpRecordingEmu.dll");

    void Reset();
    void SetResult(const std::string& key, std::int32_t value);
    std::vector<std::string> Calls() const;
    // The calls since the last Reset or TakeCalls, and forgets them.
    std::vector<std::string> TakeCalls();
    bool InitRecord(std::array<unsigned char, 72>& out) const;
    void MelodyOpenArg(void* out, int size) const;
    const void* LastImage(std::int32_t* size) const;
    bool LastImageIntact() const;
    std::int32_t FireEvent(std::int32_t code) const;
    bool FirePhraseEvent(std::int32_t code) const;

private:
    void* Proc(const char* name) const;
    std::size_t m_taken = 0;
};

}  // namespace zp::test
