// GDI: device contexts, bitmaps, brushes, pens, fonts, regions, palettes and blits, with the
// system's names, record layouts and constant values. Drawing happens on 32-bit BGRA surfaces.
#pragma once

#include "windef.h"

// Raster operations of BitBlt/StretchBlt/PatBlt.
#define SRCCOPY (DWORD)0x00CC0020
// Bits 16 to 23 of a raster operation are its truth table, built from pattern 0xF0, source 0xCC
// and destination 0xAA. SRCPAINT is source OR destination: 0xCC | 0xAA = 0xEE.
#define SRCPAINT (DWORD)0x00EE0086
#define SRCAND (DWORD)0x008800C6
#define SRCINVERT (DWORD)0x00660046
#define SRCERASE (DWORD)0x00440328
#define NOTSRCCOPY (DWORD)0x00330008
#define NOTSRCERASE (DWORD)0x001100A6
#define MERGECOPY (DWORD)0x00C000CA
#define MERGEPAINT (DWORD)0x00BB0226
#define PATCOPY (DWORD)0x00F00021
// Pattern OR inverted source OR destination: 0xF0 | 0x33 | 0xAA = 0xFB. Its table depends on the
// source, so it needs a source DC and cannot go to PatBlt.
#define PATPAINT (DWORD)0x00FB0A09
#define PATINVERT (DWORD)0x005A0049
#define DSTINVERT (DWORD)0x00550009
#define BLACKNESS (DWORD)0x00000042
#define WHITENESS (DWORD)0x00FF0062
// This and CAPTUREBLT are flags to be ORed into a raster operation; they lie above the truth table
// and leave it unchanged.
#define NOMIRRORBITMAP (DWORD)0x80000000
#define CAPTUREBLT (DWORD)0x40000000

// Binary raster operations of SetROP2.
#define R2_BLACK 1
// Each R2 value is a four-bit truth table plus one, with pen 1100 and destination 1010. R2_XORPEN
// is 0110 + 1 = 7, and R2_COPYPEN is 1100 + 1 = 13.
#define R2_NOTMERGEPEN 2
#define R2_MASKNOTPEN 3
#define R2_NOTCOPYPEN 4
#define R2_MASKPENNOT 5
#define R2_NOT 6
#define R2_XORPEN 7
#define R2_NOTMASKPEN 8
#define R2_MASKPEN 9
#define R2_NOTXORPEN 10
#define R2_NOP 11
#define R2_MERGENOTPEN 12
#define R2_COPYPEN 13
#define R2_MERGEPENNOT 14
#define R2_MERGEPEN 15
#define R2_WHITE 16

// With a 64-bit long this is 4294967295, so it equals a DWORD result of all ones but not an int
// result of -1.
#define GDI_ERROR (0xFFFFFFFFL)
// Going through LONG_PTR sets all 64 bits of the handle.
#define HGDI_ERROR ((HANDLE)(LONG_PTR)-1)
// RGB leaves the top byte zero, so no colour it builds can equal this; white is 0x00FFFFFF.
#define CLR_INVALID 0xFFFFFFFF

// Region results and CombineRgn modes.
#define ERROR 0
// An empty region is a success, distinct from ERROR, so callers must not treat it as a failed
// call.
#define NULLREGION 1
#define SIMPLEREGION 2
#define COMPLEXREGION 3
#define RGN_ERROR ERROR
#define RGN_AND 1
#define RGN_OR 2
#define RGN_XOR 3
// The only mode here whose result depends on the order of two sources: the first region minus the
// second.
#define RGN_DIFF 4
#define RGN_COPY 5

// Background modes.
#define TRANSPARENT 1
#define OPAQUE 2

// Mapping modes.
#define MM_TEXT 1
// From here to MM_TWIPS units are physical and positive y points up, whereas in MM_TEXT one unit
// is one pixel and y grows downwards.
#define MM_LOMETRIC 2
#define MM_HIMETRIC 3
#define MM_LOENGLISH 4
#define MM_HIENGLISH 5
#define MM_TWIPS 6
// Here and in MM_ANISOTROPIC the scale comes from the window and viewport extents. The isotropic
// mode also shrinks one viewport extent so both axes keep the same scale.
#define MM_ISOTROPIC 7
#define MM_ANISOTROPIC 8

// Stretch modes.
#define BLACKONWHITE 1
#define WHITEONBLACK 2
#define COLORONCOLOR 3
#define HALFTONE 4
#define STRETCH_ANDSCANS BLACKONWHITE
#define STRETCH_ORSCANS WHITEONBLACK
#define STRETCH_DELETESCANS COLORONCOLOR
#define STRETCH_HALFTONE HALFTONE

// Object types of GetObjectType and GetCurrentObject.
#define OBJ_PEN 1
#define OBJ_BRUSH 2
#define OBJ_DC 3
#define OBJ_METADC 4
#define OBJ_PAL 5
#define OBJ_FONT 6
#define OBJ_BITMAP 7
#define OBJ_REGION 8
#define OBJ_METAFILE 9
#define OBJ_MEMDC 10
#define OBJ_EXTPEN 11
#define OBJ_ENHMETADC 12
#define OBJ_ENHMETAFILE 13
#define OBJ_COLORSPACE 14

// Stock objects.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH
#define WHITE_PEN 6
#define BLACK_PEN 7
#define NULL_PEN 8
#define OEM_FIXED_FONT 10
#define ANSI_FIXED_FONT 11
#define ANSI_VAR_FONT 12
#define SYSTEM_FONT 13
#define DEVICE_DEFAULT_FONT 14
#define DEFAULT_PALETTE 15
#define SYSTEM_FIXED_FONT 16
#define DEFAULT_GUI_FONT 17
#define DC_BRUSH 18
#define DC_PEN 19
// Equals DC_PEN, the highest index. The range has a hole: no stock object is named for index 9.
#define STOCK_LAST 19

// Brush styles and hatches.
#define BS_SOLID 0
#define BS_NULL 1
#define BS_HOLLOW BS_NULL
#define BS_HATCHED 2
#define BS_PATTERN 3
#define BS_INDEXED 4
#define BS_DIBPATTERN 5
#define BS_DIBPATTERNPT 6
#define BS_PATTERN8X8 7
#define BS_DIBPATTERN8X8 8
#define HS_HORIZONTAL 0
#define HS_VERTICAL 1
#define HS_FDIAGONAL 2
#define HS_BDIAGONAL 3
#define HS_CROSS 4
#define HS_DIAGCROSS 5

// Pen styles.
#define PS_SOLID 0
#define PS_DASH 1
#define PS_DOT 2
#define PS_DASHDOT 3
#define PS_DASHDOTDOT 4
#define PS_NULL 5
#define PS_INSIDEFRAME 6
#define PS_STYLE_MASK 0x0000000F

// Bitmap compression and colour table usage.
#define BI_RGB 0L
#define BI_RLE8 1L
#define BI_RLE4 2L
// The colour layout is given by three DWORD masks for red, green and blue, which follow a
// BITMAPINFOHEADER where the colour table would start.
#define BI_BITFIELDS 3L
#define BI_JPEG 4L
#define BI_PNG 5L
#define DIB_RGB_COLORS 0
// The colour table then holds 16-bit indexes into the DC's palette instead of RGBQUAD records, so
// its size in bytes differs.
#define DIB_PAL_COLORS 1
// Without this flag CreateDIBitmap leaves the new bitmap's pixels uninitialised and does not read
// the supplied bits.
#define CBM_INIT 0x04L

// GetDeviceCaps indexes.
#define DRIVERVERSION 0
#define TECHNOLOGY 2
#define HORZSIZE 4
#define VERTSIZE 6
#define HORZRES 8
#define VERTRES 10
#define BITSPIXEL 12
#define PLANES 14
#define NUMBRUSHES 16
#define NUMPENS 18
#define NUMMARKERS 20
#define NUMFONTS 22
#define NUMCOLORS 24
#define PDEVICESIZE 26
#define CURVECAPS 28
#define LINECAPS 30
#define POLYGONALCAPS 32
#define TEXTCAPS 34
#define CLIPCAPS 36
#define RASTERCAPS 38
#define ASPECTX 40
#define ASPECTY 42
#define ASPECTXY 44
// Pixels per logical inch, used to turn points into font heights: 12 points at 96 per inch is 12 *
// 96 / 72 = 16 pixels.
#define LOGPIXELSX 88
#define LOGPIXELSY 90
#define SIZEPALETTE 104
#define NUMRESERVED 106
#define COLORRES 108
#define PHYSICALWIDTH 110
#define PHYSICALHEIGHT 111
#define PHYSICALOFFSETX 112
#define PHYSICALOFFSETY 113
#define SCALINGFACTORX 114
#define SCALINGFACTORY 115
#define VREFRESH 116
// The vertical size comes first here, the reverse of HORZRES and VERTRES.
#define DESKTOPVERTRES 117
#define DESKTOPHORZRES 118
#define BLTALIGNMENT 119
#define SHADEBLENDCAPS 120

// TECHNOLOGY values.
#define DT_PLOTTER 0
// These share the DT_ prefix with the DrawTextW flags further down but are unrelated:
// DT_RASDISPLAY and DT_CENTER are both 1.
#define DT_RASDISPLAY 1
#define DT_RASPRINTER 2
#define DT_RASCAMERA 3
#define DT_CHARSTREAM 4
#define DT_METAFILE 5
#define DT_DISPFILE 6

// RASTERCAPS bits.
#define RC_BITBLT 1
#define RC_BANDING 2
#define RC_SCALING 4
#define RC_BITMAP64 8
#define RC_GDI20_OUTPUT 0x0010
#define RC_DI_BITMAP 0x0080
#define RC_PALETTE 0x0100
#define RC_DIBTODEV 0x0200
#define RC_BIGFONT 0x0400
#define RC_STRETCHBLT 0x0800
#define RC_FLOODFILL 0x1000
#define RC_STRETCHDIB 0x2000

// Printer escapes.
#define NEWFRAME 1
#define ABORTDOC 2
#define NEXTBAND 3
#define SETCOLORTABLE 4
#define GETCOLORTABLE 5
#define FLUSHOUTPUT 6
#define DRAFTMODE 7
#define QUERYESCSUPPORT 8
#define SETABORTPROC 9
#define STARTDOC 10
#define ENDDOC 11
#define GETPHYSPAGESIZE 12
#define GETPRINTINGOFFSET 13
#define GETSCALINGFACTOR 14
#define PASSTHROUGH 19

// Text alignment.
#define TA_NOUPDATECP 0
#define TA_UPDATECP 1
#define TA_LEFT 0
#define TA_RIGHT 2
// Contains the TA_RIGHT bit, so test it by comparing the whole masked value: (align & TA_CENTER)
// == TA_CENTER. TA_BASELINE contains TA_BOTTOM in the same way, 24 = 16 + 8.
#define TA_CENTER 6
#define TA_TOP 0
#define TA_BOTTOM 8
#define TA_BASELINE 24

// ExtTextOut options.
#define ETO_OPAQUE 0x0002
#define ETO_CLIPPED 0x0004

// Font weights, character sets, precisions, qualities, pitch and family.
#define FW_DONTCARE 0
#define FW_THIN 100
#define FW_EXTRALIGHT 200
#define FW_LIGHT 300
#define FW_NORMAL 400
#define FW_REGULAR 400
#define FW_MEDIUM 500
#define FW_SEMIBOLD 600
#define FW_DEMIBOLD 600
#define FW_BOLD 700
#define FW_EXTRABOLD 800
#define FW_HEAVY 900
#define ANSI_CHARSET 0
// Not zero, so a zero-filled LOGFONTW asks for ANSI_CHARSET instead of the default set.
#define DEFAULT_CHARSET 1
#define SYMBOL_CHARSET 2
#define HANGUL_CHARSET 129
#define HANGEUL_CHARSET 129
#define SHIFTJIS_CHARSET 128
#define GB2312_CHARSET 134
#define CHINESEBIG5_CHARSET 136
#define OEM_CHARSET 255
#define OUT_DEFAULT_PRECIS 0
#define OUT_STRING_PRECIS 1
#define OUT_CHARACTER_PRECIS 2
#define OUT_STROKE_PRECIS 3
#define OUT_TT_PRECIS 4
#define OUT_DEVICE_PRECIS 5
#define OUT_RASTER_PRECIS 6
#define OUT_TT_ONLY_PRECIS 7
#define OUT_OUTLINE_PRECIS 8
#define CLIP_DEFAULT_PRECIS 0
#define CLIP_CHARACTER_PRECIS 1
#define CLIP_STROKE_PRECIS 2
#define DEFAULT_QUALITY 0
#define DRAFT_QUALITY 1
#define PROOF_QUALITY 2
#define NONANTIALIASED_QUALITY 3
#define ANTIALIASED_QUALITY 4
#define CLEARTYPE_QUALITY 5
#define DEFAULT_PITCH 0
#define FIXED_PITCH 1
#define VARIABLE_PITCH 2
// The family takes the high four bits and the pitch the low two, so they combine in one byte:
// FF_MODERN | FIXED_PITCH is 0x30 | 0x01 = 0x31.
#define FF_DONTCARE (0 << 4)
#define FF_ROMAN (1 << 4)
#define FF_SWISS (2 << 4)
#define FF_MODERN (3 << 4)
#define FF_SCRIPT (4 << 4)
#define FF_DECORATIVE (5 << 4)
// The count includes the terminating null, leaving 31 characters for a face name.
#define LF_FACESIZE 32
#define LF_FULLFACESIZE 64

// AlphaBlend.
#define AC_SRC_OVER 0x00
// The source's colour channels must already be multiplied by its alpha: full red at alpha 128 is
// stored as red 128, not 255.
#define AC_SRC_ALPHA 0x01

// Palette entry flags.
#define PC_RESERVED 0x01
#define PC_EXPLICIT 0x02
#define PC_NOCOLLAPSE 0x04

// The top byte tells the kinds of COLORREF apart: 0 is plain RGB, 1 a palette index and 2 a
// palette-matched RGB. PALETTEINDEX(5) is 0x01000005.
#define PALETTEINDEX(i) ((COLORREF)(0x01000000 | (DWORD)(WORD)(i)))
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))

typedef struct tagBITMAP {
    LONG bmType;
    LONG bmWidth;
    LONG bmHeight;
    // Bytes from one row to the next, padding included; step rows by this rather than by width
    // times pixel size.
    LONG bmWidthBytes;
    WORD bmPlanes;
    WORD bmBitsPixel;
    LPVOID bmBits;
} BITMAP, *PBITMAP, *LPBITMAP;

// Blue comes first in memory, the reverse of COLORREF, so converting between them means swapping
// red and blue, not casting.
typedef struct tagRGBQUAD {
    BYTE rgbBlue;
    BYTE rgbGreen;
    BYTE rgbRed;
    BYTE rgbReserved;
} RGBQUAD, *LPRGBQUAD;

typedef struct tagRGBTRIPLE {
    BYTE rgbtBlue;
    BYTE rgbtGreen;
    BYTE rgbtRed;
} RGBTRIPLE, *LPRGBTRIPLE;

typedef struct tagBITMAPINFOHEADER {
    DWORD biSize;
    LONG biWidth;
    // A positive height means the bottom row comes first in memory; a negative one means the top
    // row does, with its absolute value as the row count.
    LONG biHeight;
    WORD biPlanes;
    WORD biBitCount;
    DWORD biCompression;
    // May be 0 for BI_RGB. Rows are padded to 4 bytes: 5 pixels at 24 bits need 15 bytes and take
    // ((5 * 24 + 31) / 32) * 4 = 16.
    DWORD biSizeImage;
    LONG biXPelsPerMeter;
    LONG biYPelsPerMeter;
    // Zero means the full table for depths up to 8 bits, so 256 entries at 8 bits per pixel.
    DWORD biClrUsed;
    DWORD biClrImportant;
} BITMAPINFOHEADER, *LPBITMAPINFOHEADER, *PBITMAPINFOHEADER;

typedef struct tagBITMAPINFO {
    BITMAPINFOHEADER bmiHeader;
    // A variable-length table declared with one entry. For 256 colours allocate 40 + 256 * 4 =
    // 1064 bytes, not sizeof(BITMAPINFO).
    RGBQUAD bmiColors[1];
} BITMAPINFO, *LPBITMAPINFO, *PBITMAPINFO;

typedef struct tagBITMAPCOREHEADER {
    // Holds 12 here and 40 in a BITMAPINFOHEADER, which is how a reader tells the two headers
    // apart. Sizes in this one are unsigned 16-bit, and its colour table uses RGBTRIPLE.
    DWORD bcSize;
    WORD bcWidth;
    WORD bcHeight;
    WORD bcPlanes;
    WORD bcBitCount;
} BITMAPCOREHEADER, *LPBITMAPCOREHEADER, *PBITMAPCOREHEADER;

// The file header is packed to 14 bytes as on disk.
#pragma pack(push, 2)
typedef struct tagBITMAPFILEHEADER {
    WORD bfType;
    // Packing keeps this at offset 2. Natural alignment would move it to offset 4 and grow the
    // record to 16 bytes, breaking direct reads from a file.
    DWORD bfSize;
    WORD bfReserved1;
    WORD bfReserved2;
    // Counted from the start of the file header, not from the end of the headers.
    DWORD bfOffBits;
} BITMAPFILEHEADER, *LPBITMAPFILEHEADER, *PBITMAPFILEHEADER;
#pragma pack(pop)

typedef struct tagDIBSECTION {
    BITMAP dsBm;
    BITMAPINFOHEADER dsBmih;
    DWORD dsBitfields[3];
    HANDLE dshSection;
    DWORD dsOffset;
} DIBSECTION, *LPDIBSECTION, *PDIBSECTION;

// Red comes first here, unlike in RGBQUAD, so a DIB colour table cannot be copied over as raw
// bytes.
typedef struct tagPALETTEENTRY {
    BYTE peRed;
    BYTE peGreen;
    BYTE peBlue;
    BYTE peFlags;
} PALETTEENTRY, *PPALETTEENTRY, *LPPALETTEENTRY;

typedef struct tagLOGPALETTE {
    WORD palVersion;
    WORD palNumEntries;
    // One entry is declared but palNumEntries follow in memory: a palette of n entries takes 4 + n
    // * 4 bytes.
    PALETTEENTRY palPalEntry[1];
} LOGPALETTE, *PLOGPALETTE, *LPLOGPALETTE;

typedef struct tagLOGBRUSH {
    UINT lbStyle;
    COLORREF lbColor;
    // Pointer-sized because, depending on lbStyle, it holds a hatch index, a bitmap handle or a
    // pointer to a DIB.
    ULONG_PTR lbHatch;
} LOGBRUSH, *PLOGBRUSH, *LPLOGBRUSH;

typedef struct tagLOGPEN {
    UINT lopnStyle;
    // Only x is the pen width; y is ignored.
    POINT lopnWidth;
    COLORREF lopnColor;
} LOGPEN, *PLOGPEN, *LPLOGPEN;

typedef struct _BLENDFUNCTION {
    BYTE BlendOp;
    BYTE BlendFlags;
    // Scales the whole source on top of any per-pixel alpha; 255 leaves per-pixel alpha alone in
    // effect, and 0 makes the source invisible.
    BYTE SourceConstantAlpha;
    BYTE AlphaFormat;
} BLENDFUNCTION, *PBLENDFUNCTION;

typedef struct tagLOGFONTW {
    // Negative asks for a character height and positive for a cell height, which includes internal
    // leading; 0 picks a default size.
    LONG lfHeight;
    LONG lfWidth;
    // In tenths of a degree, anticlockwise from the x axis: 900 makes text run upwards.
    LONG lfEscapement;
    LONG lfOrientation;
    LONG lfWeight;
    BYTE lfItalic;
    BYTE lfUnderline;
    BYTE lfStrikeOut;
    BYTE lfCharSet;
    BYTE lfOutPrecision;
    BYTE lfClipPrecision;
    BYTE lfQuality;
    BYTE lfPitchAndFamily;
    WCHAR lfFaceName[LF_FACESIZE];
} LOGFONTW, *PLOGFONTW, *LPLOGFONTW;
typedef LOGFONTW LOGFONT;
typedef LPLOGFONTW LPLOGFONT;

typedef struct tagTEXTMETRICW {
    LONG tmHeight;
    LONG tmAscent;
    LONG tmDescent;
    // Already inside tmHeight, which is ascent plus descent. tmExternalLeading lies outside it and
    // must be added for line spacing.
    LONG tmInternalLeading;
    LONG tmExternalLeading;
    LONG tmAveCharWidth;
    LONG tmMaxCharWidth;
    LONG tmWeight;
    LONG tmOverhang;
    LONG tmDigitizedAspectX;
    LONG tmDigitizedAspectY;
    WCHAR tmFirstChar;
    WCHAR tmLastChar;
    WCHAR tmDefaultChar;
    WCHAR tmBreakChar;
    BYTE tmItalic;
    BYTE tmUnderlined;
    BYTE tmStruckOut;
    BYTE tmPitchAndFamily;
    BYTE tmCharSet;
} TEXTMETRICW, *PTEXTMETRICW, *LPTEXTMETRICW;
typedef TEXTMETRICW TEXTMETRIC;
typedef LPTEXTMETRICW LPTEXTMETRIC;

// Only declared here, so this header alone allows pointers to it but neither sizeof nor member
// access.
typedef struct _devicemodeW DEVMODEW, *PDEVMODEW, *LPDEVMODEW;
typedef DEVMODEW DEVMODE;

typedef int(CALLBACK* ABORTPROC)(HDC, int);
typedef struct _DOCINFOW {
    // The caller sets this to sizeof(DOCINFOW), which is 40 with 64-bit pointers because of
    // padding after both this field and fwType.
    int cbSize;
    LPCWSTR lpszDocName;
    LPCWSTR lpszOutput;
    LPCWSTR lpszDatatype;
    DWORD fwType;
} DOCINFOW, *LPDOCINFOW;
typedef DOCINFOW DOCINFO;
typedef LPDOCINFOW LPDOCINFO;

typedef struct tagRGNDATAHEADER {
    DWORD dwSize;
    DWORD iType;
    DWORD nCount;
    DWORD nRgnSize;
    RECT rcBound;
} RGNDATAHEADER, *PRGNDATAHEADER;

typedef struct _RGNDATA {
    RGNDATAHEADER rdh;
    // Start of the variable-length rectangle data: nCount RECTs of 16 bytes each, after a 32-byte
    // header.
    char Buffer[1];
} RGNDATA, *PRGNDATA, *LPRGNDATA;

#define RDH_RECTANGLES 1

extern "C" {

// Device contexts.
ZP_EXPORT HDC WINAPI CreateCompatibleDC(HDC hdc);
ZP_EXPORT HDC WINAPI CreateDCW(LPCWSTR pwszDriver, LPCWSTR pwszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
ZP_EXPORT HDC WINAPI CreateICW(LPCWSTR pszDriver, LPCWSTR pszDevice, LPCWSTR pszPort, const DEVMODEW* pdm);
ZP_EXPORT BOOL WINAPI DeleteDC(HDC hdc);
ZP_EXPORT int WINAPI SaveDC(HDC hdc);
// A positive value names a level that SaveDC returned, a negative one counts back from the latest,
// so -1 undoes the last save. Levels saved after the restored one are lost.
ZP_EXPORT BOOL WINAPI RestoreDC(HDC hdc, int nSavedDC);
ZP_EXPORT int WINAPI GetDeviceCaps(HDC hdc, int index);
ZP_EXPORT HGDIOBJ WINAPI GetCurrentObject(HDC hdc, UINT type);
// Returns the object it replaces. Keep that and select it back before deleting the new one, since
// an object should not be deleted while a DC uses it.
ZP_EXPORT HGDIOBJ WINAPI SelectObject(HDC hdc, HGDIOBJ h);
ZP_EXPORT BOOL WINAPI DeleteObject(HGDIOBJ ho);
// Returns the number of bytes stored; with a null pv it returns the size needed.
ZP_EXPORT int WINAPI GetObjectW(HANDLE h, int c, LPVOID pv);
ZP_EXPORT DWORD WINAPI GetObjectType(HGDIOBJ h);
ZP_EXPORT HGDIOBJ WINAPI GetStockObject(int i);
ZP_EXPORT BOOL WINAPI GdiFlush(void);

// Printing.
ZP_EXPORT int WINAPI Escape(HDC hdc, int iEscape, int cjIn, LPCSTR pvIn, LPVOID pvOut);
// Printing runs in order: StartDocW, then StartPage and EndPage around each page, then EndDoc.
// AbortDoc ends the job instead of EndDoc.
ZP_EXPORT int WINAPI StartDocW(HDC hdc, const DOCINFOW* lpdi);
ZP_EXPORT int WINAPI EndDoc(HDC hdc);
ZP_EXPORT int WINAPI StartPage(HDC hdc);
ZP_EXPORT int WINAPI EndPage(HDC hdc);
ZP_EXPORT int WINAPI AbortDoc(HDC hdc);
ZP_EXPORT int WINAPI SetAbortProc(HDC hdc, ABORTPROC proc);

// Bitmaps.
ZP_EXPORT HBITMAP WINAPI CreateCompatibleBitmap(HDC hdc, int cx, int cy);
// Rows of lpBits are padded to 2 bytes here, not to the 4 bytes of a DIB.
ZP_EXPORT HBITMAP WINAPI CreateBitmap(int nWidth, int nHeight, UINT nPlanes, UINT nBitCount, const void* lpBits);
ZP_EXPORT HBITMAP WINAPI CreateBitmapIndirect(const BITMAP* pbm);
// The pixel memory returned through ppvBits lasts as long as the bitmap when hSection is null.
// Call GdiFlush before touching it directly after drawing.
ZP_EXPORT HBITMAP WINAPI CreateDIBSection(HDC hdc, const BITMAPINFO* pbmi, UINT usage, void** ppvBits,
                                          HANDLE hSection, DWORD offset);
ZP_EXPORT HBITMAP WINAPI CreateDIBitmap(HDC hdc, const BITMAPINFOHEADER* pbmih, DWORD flInit, const void* pjBits,
                                        const BITMAPINFO* pbmi, UINT iUsage);
ZP_EXPORT int WINAPI GetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, LPVOID lpvBits, LPBITMAPINFO lpbmi,
                               UINT usage);
ZP_EXPORT int WINAPI SetDIBits(HDC hdc, HBITMAP hbm, UINT start, UINT cLines, const void* lpBits,
                               const BITMAPINFO* lpbmi, UINT ColorUse);
ZP_EXPORT int WINAPI SetDIBitsToDevice(HDC hdc, int xDest, int yDest, DWORD w, DWORD h, int xSrc, int ySrc,
                                       UINT StartScan, UINT cLines, const void* lpvBits, const BITMAPINFO* lpbmi,
                                       UINT ColorUse);
ZP_EXPORT int WINAPI StretchDIBits(HDC hdc, int xDest, int yDest, int DestWidth, int DestHeight, int xSrc, int ySrc,
                                   int SrcWidth, int SrcHeight, const void* lpBits, const BITMAPINFO* lpbmi,
                                   UINT iUsage, DWORD rop);
ZP_EXPORT LONG WINAPI GetBitmapBits(HBITMAP hbit, LONG cb, LPVOID lpvBits);
ZP_EXPORT LONG WINAPI SetBitmapBits(HBITMAP hbm, DWORD cb, const void* pvBits);
ZP_EXPORT BOOL WINAPI GetBitmapDimensionEx(HBITMAP hbit, LPSIZE lpsize);
ZP_EXPORT BOOL WINAPI SetBitmapDimensionEx(HBITMAP hbm, int w, int h, LPSIZE lpsz);
ZP_EXPORT HBITMAP WINAPI LoadBitmapW(HINSTANCE hInstance, LPCWSTR lpBitmapName);

// Brushes and pens.
ZP_EXPORT HBRUSH WINAPI CreateSolidBrush(COLORREF color);
ZP_EXPORT HBRUSH WINAPI CreateBrushIndirect(const LOGBRUSH* plbrush);
ZP_EXPORT HBRUSH WINAPI CreateHatchBrush(int iHatch, COLORREF color);
ZP_EXPORT HPEN WINAPI CreatePen(int iStyle, int cWidth, COLORREF color);
ZP_EXPORT HPEN WINAPI CreatePenIndirect(const LOGPEN* plpen);
ZP_EXPORT COLORREF WINAPI SetDCBrushColor(HDC hdc, COLORREF color);
ZP_EXPORT COLORREF WINAPI GetDCBrushColor(HDC hdc);
ZP_EXPORT COLORREF WINAPI SetDCPenColor(HDC hdc, COLORREF color);
ZP_EXPORT COLORREF WINAPI GetDCPenColor(HDC hdc);

// Regions and clipping.
ZP_EXPORT HRGN WINAPI CreateRectRgn(int x1, int y1, int x2, int y2);
ZP_EXPORT HRGN WINAPI CreateRectRgnIndirect(const RECT* lprect);
// hrgnDst must be an existing region, whose old contents are replaced; it may also be one of the
// sources.
ZP_EXPORT int WINAPI CombineRgn(HRGN hrgnDst, HRGN hrgnSrc1, HRGN hrgnSrc2, int iMode);
ZP_EXPORT BOOL WINAPI SetRectRgn(HRGN hrgn, int left, int top, int right, int bottom);
ZP_EXPORT int WINAPI OffsetRgn(HRGN hrgn, int x, int y);
ZP_EXPORT int WINAPI GetRgnBox(HRGN hrgn, LPRECT lprc);
ZP_EXPORT BOOL WINAPI PtInRegion(HRGN hrgn, int x, int y);
ZP_EXPORT BOOL WINAPI EqualRgn(HRGN hrgn1, HRGN hrgn2);
ZP_EXPORT DWORD WINAPI GetRegionData(HRGN hrgn, DWORD nCount, LPRGNDATA lpRgnData);
// Works on a copy, so the caller still owns hrgn and must delete it; a null region removes the
// clipping.
ZP_EXPORT int WINAPI SelectClipRgn(HDC hdc, HRGN hrgn);
ZP_EXPORT int WINAPI ExtSelectClipRgn(HDC hdc, HRGN hrgn, int mode);
ZP_EXPORT int WINAPI IntersectClipRect(HDC hdc, int left, int top, int right, int bottom);
ZP_EXPORT int WINAPI ExcludeClipRect(HDC hdc, int left, int top, int right, int bottom);
ZP_EXPORT int WINAPI OffsetClipRgn(HDC hdc, int x, int y);
ZP_EXPORT int WINAPI GetClipBox(HDC hdc, LPRECT lprect);
// Returns 1 when a clip region was copied into hrgn, 0 when the DC has none and -1 on error, so a
// plain truth test mixes up success and failure.
ZP_EXPORT int WINAPI GetClipRgn(HDC hdc, HRGN hrgn);
ZP_EXPORT BOOL WINAPI PtVisible(HDC hdc, int x, int y);
ZP_EXPORT BOOL WINAPI RectVisible(HDC hdc, const RECT* lprect);
ZP_EXPORT BOOL WINAPI FillRgn(HDC hdc, HRGN hrgn, HBRUSH hbr);
ZP_EXPORT BOOL WINAPI PaintRgn(HDC hdc, HRGN hrgn);

// Attributes.
ZP_EXPORT COLORREF WINAPI SetBkColor(HDC hdc, COLORREF color);
ZP_EXPORT COLORREF WINAPI GetBkColor(HDC hdc);
ZP_EXPORT int WINAPI SetBkMode(HDC hdc, int mode);
ZP_EXPORT int WINAPI GetBkMode(HDC hdc);
ZP_EXPORT COLORREF WINAPI SetTextColor(HDC hdc, COLORREF color);
ZP_EXPORT COLORREF WINAPI GetTextColor(HDC hdc);
ZP_EXPORT UINT WINAPI SetTextAlign(HDC hdc, UINT align);
ZP_EXPORT UINT WINAPI GetTextAlign(HDC hdc);
ZP_EXPORT int WINAPI SetROP2(HDC hdc, int rop2);
ZP_EXPORT int WINAPI GetROP2(HDC hdc);
ZP_EXPORT int WINAPI SetStretchBltMode(HDC hdc, int mode);
ZP_EXPORT int WINAPI GetStretchBltMode(HDC hdc);
ZP_EXPORT BOOL WINAPI SetBrushOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZP_EXPORT BOOL WINAPI GetBrushOrgEx(HDC hdc, LPPOINT lppt);

// Coordinate mapping.
ZP_EXPORT int WINAPI SetMapMode(HDC hdc, int iMode);
ZP_EXPORT int WINAPI GetMapMode(HDC hdc);
ZP_EXPORT BOOL WINAPI SetWindowExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
ZP_EXPORT BOOL WINAPI GetWindowExtEx(HDC hdc, LPSIZE lpsize);
ZP_EXPORT BOOL WINAPI SetViewportExtEx(HDC hdc, int x, int y, LPSIZE lpsz);
ZP_EXPORT BOOL WINAPI GetViewportExtEx(HDC hdc, LPSIZE lpsize);
ZP_EXPORT BOOL WINAPI SetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZP_EXPORT BOOL WINAPI GetWindowOrgEx(HDC hdc, LPPOINT lppoint);
ZP_EXPORT BOOL WINAPI SetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZP_EXPORT BOOL WINAPI GetViewportOrgEx(HDC hdc, LPPOINT lppoint);
ZP_EXPORT BOOL WINAPI OffsetWindowOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZP_EXPORT BOOL WINAPI OffsetViewportOrgEx(HDC hdc, int x, int y, LPPOINT lppt);
ZP_EXPORT BOOL WINAPI ScaleWindowExtEx(HDC hdc, int xn, int xd, int yn, int yd, LPSIZE lpsz);
ZP_EXPORT BOOL WINAPI ScaleViewportExtEx(HDC hdc, int xn, int dx, int yn, int yd, LPSIZE lpsz);
// Converts in place: (x - window origin) * viewport extent / window extent + viewport origin. With
// origins 50 and 10 and extents 200 and 100, x = 150 gives 100 * 100 / 200 + 10 = 60.
ZP_EXPORT BOOL WINAPI LPtoDP(HDC hdc, LPPOINT lppt, int c);
ZP_EXPORT BOOL WINAPI DPtoLP(HDC hdc, LPPOINT lppt, int c);

// Drawing.
ZP_EXPORT BOOL WINAPI MoveToEx(HDC hdc, int x, int y, LPPOINT lppt);
// Leaves the end pixel undrawn but moves the current position there, so joined segments do not
// draw a shared point twice.
ZP_EXPORT BOOL WINAPI LineTo(HDC hdc, int x, int y);
ZP_EXPORT BOOL WINAPI GetCurrentPositionEx(HDC hdc, LPPOINT lppt);
ZP_EXPORT BOOL WINAPI Polyline(HDC hdc, const POINT* apt, int cpt);
ZP_EXPORT BOOL WINAPI Rectangle(HDC hdc, int left, int top, int right, int bottom);
ZP_EXPORT COLORREF WINAPI SetPixel(HDC hdc, int x, int y, COLORREF color);
ZP_EXPORT BOOL WINAPI SetPixelV(HDC hdc, int x, int y, COLORREF color);
ZP_EXPORT COLORREF WINAPI GetPixel(HDC hdc, int x, int y);
ZP_EXPORT BOOL WINAPI PatBlt(HDC hdc, int x, int y, int w, int h, DWORD rop);
ZP_EXPORT BOOL WINAPI BitBlt(HDC hdc, int x, int y, int cx, int cy, HDC hdcSrc, int x1, int y1, DWORD rop);
ZP_EXPORT BOOL WINAPI StretchBlt(HDC hdcDest, int xDest, int yDest, int wDest, int hDest, HDC hdcSrc, int xSrc,
                                 int ySrc, int wSrc, int hSrc, DWORD rop);
ZP_EXPORT BOOL WINAPI TransparentBlt(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest,
                                     HDC hdcSrc, int xoriginSrc, int yoriginSrc, int wSrc, int hSrc,
                                     UINT crTransparent);
ZP_EXPORT BOOL WINAPI AlphaBlend(HDC hdcDest, int xoriginDest, int yoriginDest, int wDest, int hDest, HDC hdcSrc,
                                 int xoriginSrc, int yoriginSrc, int wSrc, int hSrc, BLENDFUNCTION ftn);

// Text.
ZP_EXPORT HFONT WINAPI CreateFontW(int cHeight, int cWidth, int cEscapement, int cOrientation, int cWeight,
                                   DWORD bItalic, DWORD bUnderline, DWORD bStrikeOut, DWORD iCharSet,
                                   DWORD iOutPrecision, DWORD iClipPrecision, DWORD iQuality,
                                   DWORD iPitchAndFamily, LPCWSTR pszFaceName);
ZP_EXPORT HFONT WINAPI CreateFontIndirectW(const LOGFONTW* lplf);
ZP_EXPORT BOOL WINAPI TextOutW(HDC hdc, int x, int y, LPCWSTR lpString, int c);
// c counts UTF-16 units, not characters, and lpDx, when given, holds the advance from each one to
// the next.
ZP_EXPORT BOOL WINAPI ExtTextOutW(HDC hdc, int x, int y, UINT options, const RECT* lprect, LPCWSTR lpString,
                                  UINT c, const INT* lpDx);
ZP_EXPORT BOOL WINAPI GetTextExtentPoint32W(HDC hdc, LPCWSTR lpString, int c, LPSIZE psizl);
ZP_EXPORT BOOL WINAPI GetTextMetricsW(HDC hdc, LPTEXTMETRICW lptm);
ZP_EXPORT int WINAPI GetTextFaceW(HDC hdc, int c, LPWSTR lpName);

// Palettes: true colour surfaces need none, so these keep the records and change no pixels.
ZP_EXPORT HPALETTE WINAPI CreatePalette(const LOGPALETTE* plpal);
ZP_EXPORT HPALETTE WINAPI CreateHalftonePalette(HDC hdc);
ZP_EXPORT HPALETTE WINAPI SelectPalette(HDC hdc, HPALETTE hPal, BOOL bForceBkgd);
ZP_EXPORT UINT WINAPI RealizePalette(HDC hdc);
ZP_EXPORT UINT WINAPI GetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);
ZP_EXPORT UINT WINAPI SetPaletteEntries(HPALETTE hpal, UINT iStart, UINT cEntries, const PALETTEENTRY* pPalEntries);
ZP_EXPORT UINT WINAPI GetNearestPaletteIndex(HPALETTE h, COLORREF color);
ZP_EXPORT COLORREF WINAPI GetNearestColor(HDC hdc, COLORREF color);
ZP_EXPORT UINT WINAPI GetSystemPaletteEntries(HDC hdc, UINT iStart, UINT cEntries, LPPALETTEENTRY pPalEntries);

}  // extern "C"


// DrawTextW is a USER call drawn by this layer; its flags are declared here unless USER did already.
#ifndef DT_SINGLELINE
#define DT_TOP 0x00000000
#define DT_LEFT 0x00000000
#define DT_CENTER 0x00000001
#define DT_RIGHT 0x00000002
// Takes effect only together with DT_SINGLELINE.
#define DT_VCENTER 0x00000004
#define DT_BOTTOM 0x00000008
#define DT_WORDBREAK 0x00000010
#define DT_SINGLELINE 0x00000020
#define DT_EXPANDTABS 0x00000040
#define DT_TABSTOP 0x00000080
#define DT_NOCLIP 0x00000100
#define DT_EXTERNALLEADING 0x00000200
// Measures instead of drawing: the rectangle is resized to fit the text, which is why DrawTextW
// takes it through a writable pointer.
#define DT_CALCRECT 0x00000400
#define DT_NOPREFIX 0x00000800
#define DT_INTERNAL 0x00001000
#define DT_EDITCONTROL 0x00002000
#define DT_PATH_ELLIPSIS 0x00004000
#define DT_END_ELLIPSIS 0x00008000
#define DT_MODIFYSTRING 0x00010000
#define DT_RTLREADING 0x00020000
#define DT_WORD_ELLIPSIS 0x00040000
#define DT_NOFULLWIDTHCHARBREAK 0x00080000
#define DT_HIDEPREFIX 0x00100000
#define DT_PREFIXONLY 0x00200000
#endif
// A cchText of -1 means the text is null-terminated and its length is worked out by the call.
extern "C" ZP_EXPORT int WINAPI DrawTextW(HDC hdc, LPCWSTR lpchText, int cchText, LPRECT lprc, UINT format);

// L"" literals in bitmap-resource and text calls (zp/WideText.h).
#include "zp/WideText.h"
ZP_WIDE_TEXT_CALL(LoadBitmapW)
ZP_WIDE_TEXT_CALL(TextOutW)
ZP_WIDE_TEXT_CALL(GetTextExtentPoint32W)
ZP_WIDE_TEXT_CALL(DrawTextW)
