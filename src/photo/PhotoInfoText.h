// The texts of the photo information record: pixel size, file size in kilobytes and file times.
#pragma once

#include <windows.h>

#include <ctime>
#include <string>

class CPhotoInfoText {
public:
    // "1600 x 1200".
    static std::u16string PixelSize(int nWidth, int nHeight);
    // The size in kilobytes rounded up, digits grouped by three with commas, then " KB":
    // 0 bytes "0 KB", 1 to 1024 bytes "1 KB", 1,263,616 bytes "1,234 KB".
    static std::u16string Kilobytes(ULONGLONG nBytes);
    // A local time as "Apr. 7. 2008 08:09". A null time (it could not be converted) gives the text
    // of an empty month, day 0, year 0, hour -1 and minute -1: ". 0. 0 -1:-1".
    static std::u16string DateTime(const struct tm* pTime);
    // The three-letter English month name of month 1 to 12; empty for any other.
    static const char* MonthName(int nMonth);
};
