/*
 * Formats a picture's dimensions, file size and time for display. Each text is built in narrow
 * characters and then widened one byte at a time, which suffices because these formats produce
 * only ASCII.
 */
#include "PhotoInfoText.h"

#include <cstdio>

namespace {

std::u16string Widen(const char* psz)
{
    std::u16string out;
    // Going through unsigned char keeps a byte above 127 from being sign-extended.
    for (; *psz; ++psz)
        out += static_cast<char16_t>(static_cast<unsigned char>(*psz));
    return out;
}

}  // namespace

const char* CPhotoInfoText::MonthName(int nMonth)
{
    static const char* const kMonths[12] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                            "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    return nMonth >= 1 && nMonth <= 12 ? kMonths[nMonth - 1] : "";
}

std::u16string CPhotoInfoText::PixelSize(int nWidth, int nHeight)
{
    char buf[64];
    std::snprintf(buf, sizeof buf, "%d x %d", nWidth, nHeight);
    return Widen(buf);
}

std::u16string CPhotoInfoText::Kilobytes(ULONGLONG nBytes)
{
    // Counted in 64 bits so that no size, however large, wraps to a negative count.
    const ULONGLONG nKB = nBytes / 1024 + (nBytes % 1024 ? 1 : 0);
    char digits[32];
    std::snprintf(digits, sizeof digits, "%llu", static_cast<unsigned long long>(nKB));
    std::string grouped;
    const std::string s(digits);
    for (size_t i = 0; i < s.size(); ++i) {
        // A comma goes in where the digits left are a multiple of three: 1234 gets it before the
        // 2. The test on i prevents a leading comma in 123.
        if (i > 0 && (s.size() - i) % 3 == 0)
            grouped += ',';
        grouped += s[i];
    }
    grouped += " KB";
    return Widen(grouped.c_str());
}

std::u16string CPhotoInfoText::DateTime(const struct tm* pTime)
{
    char buf[96];
    // tm_mon counts from 0 and tm_year from 1900, so 3 and 108 print as Apr and 2008.
    if (!pTime)
        std::snprintf(buf, sizeof buf, "%s. %d. %d %02d:%02d", "", 0, 0, -1, -1);
    else
        std::snprintf(buf, sizeof buf, "%s. %d. %d %02d:%02d", MonthName(pTime->tm_mon + 1), pTime->tm_mday,
                      pTime->tm_year + 1900, pTime->tm_hour, pTime->tm_min);
    return Widen(buf);
}
