// Draws the SAMI cue showing at a time onto video frames, with libass doing layout and rasterising.
#pragma once

#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "subtitle/SamiDocument.h"
#include "subtitle/SubtitleFrame.h"
#include "subtitle/SubtitleStyle.h"

struct ass_library;
struct ass_renderer;
struct ass_track;
struct ass_image;

namespace zp::subtitle {

// One instance per filter. Control calls may come from any thread; Render runs on the streaming
// thread. libass and fontconfig are set up in the constructor, never per frame.
class CSubtitleRenderer {
public:
    CSubtitleRenderer();
    ~CSubtitleRenderer();
    CSubtitleRenderer(const CSubtitleRenderer&) = delete;
    CSubtitleRenderer& operator=(const CSubtitleRenderer&) = delete;

    // False when libass could not be set up; Render then draws nothing.
    bool IsReady() const;

    // Replaces the cues shown; the class shown is the document's choice for class 0 (see
    // CSamiDocument::ChooseClass) in the user's language.
    void SetDocument(std::shared_ptr<const CSamiDocument> document);
    std::shared_ptr<const CSamiDocument> Document() const;

    // Chooses the class whose cues show; false (and nothing changes) when the index is out of range.
    bool SelectClass(int classIndex);
    // Chooses the document's choice for classIndex: the class itself when it has cues, else one
    // that has (see CSamiDocument::ChooseClass); false when the index is out of range.
    bool SelectClassWithCues(int classIndex);
    int SelectedClass() const;

    void SetStyle(const SubtitleStyle& style);
    SubtitleStyle Style() const;

    void Show(bool show);
    bool IsShown() const;

    // Draws what shows at timeMs onto the frame; true when text was drawn. Returns at once when
    // nothing shows. libass renders again only when the cue, the style or the frame size changed.
    bool Render(const SubtitleFrame& frame, int64_t timeMs);

    // How many times libass laid out and rasterised text (for diagnostics and tests).
    uint64_t LayoutPasses() const;

private:
    void ResetTrack(int width, int height);
    void BuildEvent(const std::vector<size_t>& cues);

    mutable std::mutex m_mutex;
    ass_library* m_pLibrary = nullptr;
    ass_renderer* m_pRenderer = nullptr;
    ass_track* m_pTrack = nullptr;
    ass_image* m_pImages = nullptr;  // valid until the next layout pass or track change

    std::shared_ptr<const CSamiDocument> m_pDocument;
    SubtitleStyle m_style;
    int m_nClass = -1;
    bool m_bShow = true;
    int m_nWidth = 0;
    int m_nHeight = 0;
    bool m_bDirty = true;               // the images no longer match what should show
    std::vector<size_t> m_shownCues;    // the cues m_pImages were made for
    uint64_t m_nLayoutPasses = 0;
};

}  // namespace zp::subtitle
