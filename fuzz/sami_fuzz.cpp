// SAMI subtitle files: the encoding detection, the markup reader and the cue index.
#include "FuzzSupport.h"

#include "subtitle/SamiParser.h"

using zp::subtitle::CSamiDocument;
using zp::subtitle::CSamiParser;

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    if (size > CSamiParser::kMaxFileBytes) return 0;  // LoadFile refuses such files before reading
    const CSamiDocument doc = CSamiParser::Parse({data, size});
    for (std::size_t i = 1; i < doc.m_cues.size(); ++i)
        if (doc.m_cues[i - 1].m_llStartMs > doc.m_cues[i].m_llStartMs) zp::fuzz::Fail("cues out of order");
    for (const auto& cue : doc.m_cues) {
        if (cue.m_llEndMs <= cue.m_llStartMs) zp::fuzz::Fail("a cue that ends before it starts");
        if (cue.PlainText().size() > CSamiParser::kMaxCueChars) zp::fuzz::Fail("a cue longer than the limit");
    }
    // Every lookup, at every time the file names and around it, answers cues of the document.
    const int classes = static_cast<int>(doc.m_classes.size());
    std::size_t looked = 0;
    for (std::int64_t t : doc.m_syncTimes) {
        for (int c = -1; c <= classes && looked < 4096; ++c, ++looked) {
            for (std::int64_t at : {t - 1, t, t + 1}) {
                for (std::size_t index : doc.ActiveCues(c, at))
                    if (index >= doc.m_cues.size()) zp::fuzz::Fail("a lookup outside the cues");
            }
        }
    }
    return 0;
}
