// Messages and records that the library and its host application exchange.
#pragma once

#include <afxwin.h>

// Messages to the application's windows.
#define UM_RBUTTON_NOTIFY (WM_USER + 601)   // 1625: right button pressed on the media
#define UM_GRAPH_NOTIFY (WM_USER + 2002)    // 3026: a player reports (wParam 1 position, 2 opened)
// With wParam 1, lParam is the address of the player's last position (a std::atomic<LONGLONG> in
// 100 ns units) that its timer thread keeps writing: read it with an atomic load.
#define UM_MOUSE_RECT (WM_USER + 3011)      // 4035: full screen, pointer entered (1) or left (0) the mouse rectangle

// Internal to the media player: events of the ringtone engine.
#define WM_MMF_EVENT (WM_USER + 1)          // 1025

// Media type codes of SetMediaFile and SetDefaultType.
enum {
    ZORBEL_MEDIA_PHOTO = 2,
    ZORBEL_MEDIA_VIDEO = 3,
    ZORBEL_MEDIA_AUDIO = 4,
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

// Sent with UM_GRAPH_NOTIFY wParam 2; valid only while the message is handled.
struct zorbel_open_info {
    CString text;
    int value;
};

// Subtitle source and text style handed to SetSubtitleFont. A record declared without values
// starts with every number at 0, as one written `zorbel_subtitle_style s{};` does (the initialisers
// change neither its layout nor its brace initialisation).
struct zorbel_subtitle_style {
    CString strSource;       // subtitle file; when set, switches the subtitle chain on
    CString strFace;         // font face
    int nParam1 = 0;         // font height in pixels
    int nParam2 = 0;         // font weight (400 normal, 700 bold)
    BYTE abyParam[3] = {};   // text colour: red, green, blue
    int nParam3 = 0;         // outline width in pixels
    int nParam4 = 0;         // bottom margin in pixels
};

// Photo information filled by GetPhotoInfo: six strings.
struct zorbel_photo_info {
    CString strPath;         // path of the shown picture
    CString strReserved;     // not written
    CString strPixelSize;    // "1600 x 1200"
    CString strFileSize;     // "1,234 KB"
    CString strCreated;      // "Apr. 7. 2008 08:09"
    CString strModified;     // same format
};
