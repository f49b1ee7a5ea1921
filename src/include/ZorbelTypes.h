/// \file
/// Messages and records that the library and its host application exchange.
///
/// Besides the three messages of its own, the host window passes input on: WM_KEYDOWN (ESC),
/// WM_MOUSEMOVE, WM_LBUTTONDOWN and WM_LBUTTONUP meant for the host or its children are sent to
/// the parent window with their own wParam and lParam; WM_NCLBUTTONDOWN (wParam HTCAPTION, lParam
/// the point) is sent to the application's main window on a left press outside full screen, so
/// the window follows the mouse; WM_COMMAND with the id of CZorbelPlayWnd::SetESCKeyMSGID (lParam
/// 0) is posted to the main window on ESC in full screen.
#pragma once

#include <afxwin.h>

// Messages to the application's windows.
/// \brief Sent to the host's parent window when the right button is pressed on the media
/// (the host, the photo or the spectrum): wParam 2, lParam 0.
#define UM_RBUTTON_NOTIFY (WM_USER + 601)   // 1625: right button pressed on the media
/// \brief A player reports to the control window named by CZorbelPlayWnd::SetControlWnd.
///
/// | wParam | lParam | When |
/// |---|---|---|
/// | 1 | address of the position (below) | posted every 100 ms while playing, when the position changed; from the player's timer thread |
/// | 2 | address of a zorbel_open_info | sent when an audio file (media type 4) opened through the media framework; valid only while handled |
///
/// With wParam 1, lParam is the address of the player's last position, a std::atomic<LONGLONG>
/// in 100-nanosecond units that the timer thread keeps writing: read it with an atomic load
/// when the message is handled.
#define UM_GRAPH_NOTIFY (WM_USER + 2002)    // 3026: a player reports (wParam 1 position, 2 opened)
// With wParam 1, lParam is the address of the player's last position (a std::atomic<LONGLONG> in
// 100 ns units) that its timer thread keeps writing: read it with an atomic load.
/// \brief Sent to the host's parent in full screen when the pointer enters (wParam 1) or leaves
/// (wParam 0) the rectangle of CZorbelPlayWnd::SetMouseEventRect; lParam 0.
#define UM_MOUSE_RECT (WM_USER + 3011)      // 4035: full screen, pointer entered (1) or left (0) the mouse rectangle

/// Internal to the media player, never sent to the application: events of the ringtone engine.
#define WM_MMF_EVENT (WM_USER + 1)          // 1025

/// Media type codes of CZorbelPlayWnd::SetMediaFile and CZorbelPlayWnd::SetDefaultType.
enum {
    /// A photo or animated GIF, in the photo window.
    ZORBEL_MEDIA_PHOTO = 2,
    /// A video file, in the video player.
    ZORBEL_MEDIA_VIDEO = 3,
    /// An audio file or ringtone, in the audio player, with the spectrum or the audio view file.
    ZORBEL_MEDIA_AUDIO = 4,
    /// The video player without loading a file.
    ZORBEL_MEDIA_VIDEO_PLAYER = 5,
};

/// Error codes that GetErrorCode reports for a photo (media type 2), telling why the picture of
/// the last SetMediaFile was refused. 0 means it is shown. The numbers 1 and 2 mean what the video
/// and audio players' codes 1 and 2 mean (the file; its format).
enum {
    /// The picture loaded and is shown.
    ZORBEL_PHOTO_ERROR_NONE = 0,
    /// Missing or unreadable: no such file, no permission, a folder, or not a regular file (a FIFO,
    /// a device, a socket).
    ZORBEL_PHOTO_ERROR_FILE = 1,
    /// Not a kind of picture the library reads, or a layout of one it does not read.
    ZORBEL_PHOTO_ERROR_FORMAT = 2,
    /// The file (over 512 MB) or the picture is too large: over 16384 pixels a side, or over 100
    /// megapixels (300 for a JPEG).
    ZORBEL_PHOTO_ERROR_TOO_LARGE = 5,
    /// A known kind of picture whose data is cut short or corrupt.
    ZORBEL_PHOTO_ERROR_DAMAGED = 6,
};

/// The value of SetPhotoBackground that draws a checkerboard of 8x8 light and dark grey squares
/// behind the transparent parts of a photo.
enum : unsigned long { ZORBEL_PHOTO_BACKGROUND_CHECKERBOARD = 0x01000000UL };

/// Sent with UM_GRAPH_NOTIFY wParam 2; valid only while the message is handled.
struct zorbel_open_info {
    /// Empty in this version.
    CString text;
    /// 0 in this version.
    int value;
};

/// Subtitle source and text style handed to CZorbelPlayWnd::SetSubtitleFont. A record declared
/// without values starts with every number at 0, as one written `zorbel_subtitle_style s{};` does
/// (the initialisers change neither its layout nor its brace initialisation).
struct zorbel_subtitle_style {
    /// The SAMI file to show; a non-empty path switches the subtitles on.
    CString strSource;       // subtitle file; when set, switches the subtitle chain on
    /// The font face the text is drawn with.
    CString strFace;         // font face
    /// The font height in pixels.
    int nParam1 = 0;         // font height in pixels
    /// The font weight: 400 normal, 700 bold.
    int nParam2 = 0;         // font weight (400 normal, 700 bold)
    /// The text colour as red, green and blue.
    BYTE abyParam[3] = {};   // text colour: red, green, blue
    /// The width of the text's outline in pixels.
    int nParam3 = 0;         // outline width in pixels
    /// The margin below the text in pixels.
    int nParam4 = 0;         // bottom margin in pixels
};

/// Photo information filled by CZorbelPlayWnd::GetPhotoInfo: six strings.
struct zorbel_photo_info {
    /// The shown picture's path.
    CString strPath;         // path of the shown picture
    /// Left as it was.
    CString strReserved;     // not written
    /// The size in pixels, as "1600 x 1200".
    CString strPixelSize;    // "1600 x 1200"
    /// The file's size, as "1,234 KB".
    CString strFileSize;     // "1,234 KB"
    /// When the file was made, as "Apr. 7. 2008 08:09" (local time).
    CString strCreated;      // "Apr. 7. 2008 08:09"
    /// When the file was last changed, in the same form.
    CString strModified;     // same format
};
