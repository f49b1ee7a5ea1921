// A small drawn panel over the media: a title, a row of sliders (vertical or horizontal) with a
// label and a value text each, and a row of buttons. It is a child of the main window that clips
// its siblings, so the video under it never draws over it. The mouse sets a slider where it is
// pressed or dragged and presses the buttons; with the focus the keyboard selects a slider, moves
// it and presses the buttons too (see HandleKey). What the values mean is the subclass's.
#pragma once

#include <vector>

#include "DrawnWnd.h"

class CSliderPanel : public CDrawnWnd {
public:
    struct Slider {
        CString strLabel;
        int nMin = 0;
        int nMax = 0;
        int nStep = 1;       // one arrow key press
        int nPage = 1;       // one Page Up / Page Down press
        int nDefault = 0;    // the value of the reset
        int nValue = 0;
    };
    struct Button {
        UINT nID = 0;
        CString strText;
        CRect rc;
    };

    // The reset button every panel has (sets all sliders to their defaults).
    static constexpr UINT kResetButton = 1;

    BOOL Create(CWnd* pParent, UINT nID, const CString& strTitle, bool bVertical);
    // Shows the panel at its place (top left or top right of the parent) and gives it the focus;
    // hiding gives the focus back to `pNext`.
    void ShowPanel(bool bShow, CWnd* pNext = nullptr);
    bool IsShown() const { return m_hWnd && IsWindowVisible(); }
    void PlaceIn(const CRect& rcParent) override;

    int SliderCount() const { return static_cast<int>(m_sliders.size()); }
    int Value(int nIndex) const;
    int Selected() const { return m_nSelected; }
    const Slider& SliderAt(int nIndex) const { return m_sliders[static_cast<size_t>(nIndex)]; }
    // Where the parts are, in the panel's client coordinates.
    CRect TrackRect(int nIndex) const;
    CRect ButtonRect(UINT nID) const;
    // A point of a track for a value (what a click there sets).
    CPoint PointForValue(int nIndex, int nValue) const;

    // Keys while the panel has the focus: Left/Right (vertical sliders) or Up/Down (horizontal)
    // select a slider, the other pair moves it by its step, Page Up/Page Down by its page, Home
    // resets all, Esc hides the panel. Subclasses add their own. True when the key was used.
    virtual bool HandleKey(UINT nKey);
    // Every slider back to its default, applied once.
    void Reset();

protected:
    // A slider's value or several changed: apply them.
    virtual void OnValuesChanged() = 0;
    // A button was pressed; the base handles kResetButton.
    virtual void OnButton(UINT nID);
    // The text shown with a slider's value.
    virtual CString ValueText(int nIndex) const;
    // Extra text under the title (the preset name, the file shown); empty for none.
    virtual CString Subtitle() const { return CString(); }

    void AddSlider(const Slider& slider) { m_sliders.push_back(slider); }
    void AddButton(UINT nID, const CString& strText);
    void SetValue(int nIndex, int nValue);  // clamps; no notification
    void Layout();
    CSize PanelSize() const;

    void OnPaint();
    void OnLButtonDown(UINT nFlags, CPoint point);
    void OnLButtonDblClk(UINT nFlags, CPoint point);
    void OnMouseMove(UINT nFlags, CPoint point);
    void OnLButtonUp(UINT nFlags, CPoint point);
    DECLARE_MESSAGE_MAP()

    bool m_bVertical = true;
    bool m_bRightSide = false;  // placed at the parent's top right instead of its top left

private:
    int ValueAt(int nIndex, CPoint point) const;
    void MoveSlider(int nIndex, int nValue);

    CString m_strTitle;
    std::vector<Slider> m_sliders;
    std::vector<Button> m_buttons;
    int m_nSelected = 0;
    int m_nDrag = -1;  // the slider being dragged
};
