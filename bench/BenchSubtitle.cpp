// Drawing a two-line cue onto 1080p frames through the subtitle filter's renderer.
#include <chrono>
#include <cstdlib>
#include <memory>
#include <string>
#include <vector>

#include "BenchCommands.h"
#include "subtitle/SamiParser.h"
#include "subtitle/SubtitleRenderer.h"

int BenchSubtitle(int argc, char** argv, double& figure) {
    int frames = argc > 0 ? std::atoi(argv[0]) : 200;
    if (frames <= 0) return 2;
    const std::string text = "<SAMI><BODY><SYNC Start=0><P>첫 번째 줄의 자막입니다<br>And the second line of it"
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
    renderer.Render(*frame, 0);  // the first layout is not part of the per-frame cost
    auto start = std::chrono::steady_clock::now();
    for (int i = 0; i < frames; ++i) renderer.Render(*frame, 40 * i);
    figure = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - start).count() / frames;
    return 0;
}
