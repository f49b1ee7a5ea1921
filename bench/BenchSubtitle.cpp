// Drawing a two-line cue onto 1080p frames through the subtitle filter's renderer, and opening a
// SAMI file (read, decode, parse, index).
#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchCommands.h"
#include "subtitle/SamiParser.h"
#include "subtitle/SubtitleRenderer.h"

// FRAMES [none]: milliseconds per frame while the two-line cue shows, or ("none") in the second
// before it, when nothing is to be drawn.
int BenchSubtitle(int argc, char** argv, double& figure) {
    int frames = argc > 0 ? std::atoi(argv[0]) : 200;
    if (frames <= 0) return 2;
    const bool none = argc > 1 && std::string(argv[1]) == "none";
    const std::string text = "<SAMI><BODY><SYNC Start=1000><P>첫 번째 줄의 자막입니다<br>And the second line of it"
                             "<SYNC Start=100000000><P>&nbsp;</BODY></SAMI>";
    auto doc = std::make_shared<zp::subtitle::CSamiDocument>(
        zp::subtitle::CSamiParser::Parse(std::span(reinterpret_cast<const uint8_t*>(text.data()), text.size())));
    zp::subtitle::CSubtitleRenderer renderer;
    if (!renderer.IsReady()) return 3;
    renderer.SetDocument(doc);
    const int w = 1920, h = 1080;
    std::vector<uint8_t> buffer(zp::subtitle::SubtitleFrame::PackedSize(zp::subtitle::SubtitleFrameFormat::I420, w, h), 60);
    auto frame = zp::subtitle::SubtitleFrame::FromPackedBuffer(zp::subtitle::SubtitleFrameFormat::I420, buffer.data(),
                                                               buffer.size(), w, h);
    // The first layout of the cue is not part of the per-frame cost.
    renderer.Render(*frame, 1000);
    if (std::all_of(buffer.begin(), buffer.end(), [](uint8_t v) { return v == 60; })) return 4;  // nothing drawn
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) renderer.Render(*frame, none ? 40 * (i % 25) : 1000 + 40 * i);
    figure = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    return 0;
}

// FILE [CUES]: seconds to open the SAMI file as the subtitle filter does (read, decoded, parsed
// and indexed); with CUES, fails unless the document holds that many cues.
int BenchSamiOpen(int argc, char** argv, double& figure) {
    if (argc < 1) return 2;
    const long expected = argc > 1 ? std::atol(argv[1]) : -1;
    auto start = std::chrono::steady_clock::now();
    auto doc = zp::subtitle::CSamiParser::LoadFile(argv[0]);
    figure = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    if (!doc) return 3;
    if (expected >= 0 && doc->m_cues.size() != static_cast<size_t>(expected)) return 4;
    return 0;
}
