// The run-time's path splitting and 64-bit local time.
#include <gtest/gtest.h>

#include <cstdlib>
#include <ctime>
#include <string>

#include "TempDir.h"
#include "tchar.h"
#include "windows.h"
#include "zp/crt.h"

namespace {

// Checks the run-time's wide-character helpers by calling them with fixed inputs and comparing the
// results: splitting and joining paths, turning 64-bit times into calendar fields and back, and
// opening files by UTF-16 name. The split tests walk a table of paths, then press on the limits
// with long names, null arguments and a surrogate pair, partly with buffers that carry a guard
// behind them. Tests that depend on the time zone set TZ through a scope guard, since the zone is
// state of the whole process and has to be put back for whatever runs next.
struct SplitCase {
    const char16_t* path;
    const char16_t* drive;
    const char16_t* dir;
    const char16_t* fname;
    const char16_t* ext;
};

TEST(SplitPathTest, SplitsIntoTheFourParts) {
    // The folder part keeps its last separator; the extension starts at the last dot behind that
    // separator and keeps the dot. So "D:movie.tar.gz" gives "movie.tar" and ".gz", while the dots
    // in "dir.with.dots" stay in the folder and "file" has no extension.
    const SplitCase cases[] = {
        {u"C:\\Media\\clip.avi", u"C:", u"\\Media\\", u"clip", u".avi"},
        {u"/home/user/song.mp3", u"", u"/home/user/", u"song", u".mp3"},
        {u"D:movie.tar.gz", u"D:", u"", u"movie.tar", u".gz"},
        {u"noext", u"", u"", u"noext", u""},
        {u"folder\\", u"", u"folder\\", u"", u""},
        {u"\\\\server\\share\\a.smi", u"", u"\\\\server\\share\\", u"a", u".smi"},
        {u"mixed/sep\\name.", u"", u"mixed/sep\\", u"name", u"."},
        {u"C:\\dir.with.dots\\file", u"C:", u"\\dir.with.dots\\", u"file", u""},
        {u"C:\\영화\\자막.SMI", u"C:", u"\\영화\\", u"자막", u".SMI"},
        {u"", u"", u"", u"", u""},
    };
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(zp::Utf16ToUtf8(c.path));
        WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
        _wsplitpath(c.path, drive, dir, fname, ext);
        EXPECT_EQ(std::u16string(drive), c.drive);
        EXPECT_EQ(std::u16string(dir), c.dir);
        EXPECT_EQ(std::u16string(fname), c.fname);
        EXPECT_EQ(std::u16string(ext), c.ext);
    }
}

TEST(SplitPathTest, NullBuffersAreSkipped) {
    WCHAR ext[_MAX_EXT];
    _wsplitpath(u"C:\\a\\b.wav", nullptr, nullptr, nullptr, ext);
    EXPECT_EQ(std::u16string(ext), u".wav");
    // Filled beforehand, so the zero checked below has to come from the call and not from the
    // declaration.
    WCHAR fname[_MAX_FNAME] = u"old";
    _wsplitpath(nullptr, nullptr, nullptr, fname, nullptr);  // no path: the buffers are emptied
    EXPECT_EQ(fname[0], 0);
}

// Buffers of the system's sizes followed by a guard that must stay untouched.
template <size_t N>
struct Guarded {
    WCHAR buffer[N];
    WCHAR guard[16];
    Guarded() {
        for (auto& c : buffer) c = u'#';
        for (auto& c : guard) c = u'!';
    }
    // The guard lies directly behind the buffer and has the same unit type, so a write one element
    // too far lands in guard[0] and shows here.
    bool GuardIntact() const {
        for (auto c : guard)
            if (c != u'!') return false;
        return true;
    }
};

TEST(SplitPathTest, SixHundredCharacterPathNeverOverflows) {
    // A folder part of 400 characters and a file name of 190 + extension: 600 characters in all.
    std::u16string folder = u"C:\\";
    while (folder.size() < 400) folder += u"abcdefghi\\";
    // The loop adds 10 units to the first 3 and stops at 403, so the name gets 600 - 403 - 4 = 193
    // units, short enough to come back whole below.
    std::u16string name(600 - folder.size() - 4, u'n');
    std::u16string path = folder + name + u".mkv";
    ASSERT_EQ(path.size(), 600u);

    Guarded<_MAX_DRIVE> drive;
    Guarded<_MAX_DIR> dir;
    Guarded<_MAX_FNAME> fname;
    Guarded<_MAX_EXT> ext;
    _wsplitpath(path.c_str(), drive.buffer, dir.buffer, fname.buffer, ext.buffer);
    EXPECT_TRUE(drive.GuardIntact());
    EXPECT_TRUE(dir.GuardIntact());
    EXPECT_TRUE(fname.GuardIntact());
    EXPECT_TRUE(ext.GuardIntact());
    EXPECT_EQ(std::u16string(drive.buffer), u"C:");
    // The folder is cut to what fits, terminated in the last element.
    std::u16string cutDir(dir.buffer);
    EXPECT_EQ(cutDir.size(), static_cast<size_t>(_MAX_DIR - 1));
    // Starts at 2 because "C:" goes to the drive buffer; the folder part begins with the separator
    // after it.
    EXPECT_EQ(cutDir, folder.substr(2, _MAX_DIR - 1));
    EXPECT_EQ(std::u16string(fname.buffer), name);
    EXPECT_EQ(std::u16string(ext.buffer), u".mkv");

    // A file name longer than its buffer is cut too.
    std::u16string longName = u"C:\\m\\" + std::u16string(595 - 4, u'x') + u".avi";
    // Five units of prefix, 591 of name and 4 of extension. Cutting the name must not cost the
    // extension, which is still expected whole.
    ASSERT_EQ(longName.size(), 600u);
    Guarded<_MAX_FNAME> fname2;
    Guarded<_MAX_EXT> ext2;
    _wsplitpath(longName.c_str(), nullptr, nullptr, fname2.buffer, ext2.buffer);
    EXPECT_TRUE(fname2.GuardIntact());
    EXPECT_EQ(std::u16string(fname2.buffer), std::u16string(_MAX_FNAME - 1, u'x'));
    EXPECT_EQ(std::u16string(ext2.buffer), u".avi");
}

TEST(SplitPathTest, CutNeverLeavesHalfASurrogatePair) {
    // U+1F3B5 is two UTF-16 units; placed across the cut, the high half must not stay alone.
    std::u16string dir = u"\\" + std::u16string(_MAX_DIR - 3, u'd') + u"\U0001F3B5" + u"\\";
    // One separator and _MAX_DIR - 3 letters precede the pair, so its high half has index _MAX_DIR
    // - 2. That is the last unit a plain cut to _MAX_DIR - 1 units would keep, with the low half
    // lost.
    std::u16string path = dir + u"f.mp3";
    WCHAR out[_MAX_DIR];
    _wsplitpath(path.c_str(), nullptr, out, nullptr, nullptr);
    std::u16string got(out);
    ASSERT_FALSE(got.empty());
    // An upper bound and not an exact length, because dropping the high half too leaves one unit
    // less than the buffer could hold.
    EXPECT_LE(got.size(), static_cast<size_t>(_MAX_DIR - 1));
    EXPECT_FALSE(got.back() >= 0xD800 && got.back() <= 0xDBFF);
}

TEST(SplitPathTest, CheckedFormReportsWhatDoesNotFit) {
    std::u16string path = u"C:\\" + std::u16string(590, u'd') + u"\\f.txt";
    WCHAR drive[_MAX_DRIVE], dir[_MAX_DIR], fname[_MAX_FNAME], ext[_MAX_EXT];
    EXPECT_EQ(_wsplitpath_s(path.c_str(), drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT),
              ERANGE);
    // Only the folder is too long, yet the file name "f" is emptied as well, so a caller cannot
    // mistake a failed split for a usable one.
    EXPECT_EQ(dir[0], 0);
    EXPECT_EQ(fname[0], 0);
    EXPECT_EQ(_wsplitpath_s(u"C:\\a\\f.txt", drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT), 0);
    EXPECT_EQ(std::u16string(fname), u"f");
    EXPECT_EQ(_wsplitpath_s(nullptr, drive, _MAX_DRIVE, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT), EINVAL);
    // A buffer given with size zero counts as a bad argument, not as a lack of room, hence EINVAL
    // and not ERANGE.
    EXPECT_EQ(_wsplitpath_s(u"C:\\a\\f.txt", drive, 0, dir, _MAX_DIR, fname, _MAX_FNAME, ext, _MAX_EXT), EINVAL);
}

TEST(SplitPathTest, MakePathJoinsAndBounds) {
    WCHAR path[_MAX_PATH];
    // The drive colon, the separator after the folder and the dot are missing from the parts, so
    // the call has to add them.
    _wmakepath(path, u"C", u"\\Media", u"clip", u"avi");
    EXPECT_EQ(std::u16string(path), u"C:\\Media\\clip.avi");
    std::u16string longDir(400, u'd');
    _wmakepath(path, nullptr, longDir.c_str(), u"x", u".y");
    EXPECT_EQ(std::u16string(path).size(), static_cast<size_t>(_MAX_PATH - 1));
}

// Runs the body with the time zone set, then puts the old one back.
class TimeZoneGuard {
public:
    explicit TimeZoneGuard(const char* zone) {
        const char* old = std::getenv("TZ");
        m_had = old != nullptr;
        // Copied, because the pointer from getenv need not hold the old value once setenv has run.
        if (old) m_old = old;
        setenv("TZ", zone, 1);
        // The C library works from the zone it last derived from TZ; without this call the new
        // value might not take effect.
        tzset();
    }
    ~TimeZoneGuard() {
        // An unset TZ differs from an empty one, so m_had decides between restoring and removing
        // it.
        if (m_had) setenv("TZ", m_old.c_str(), 1);
        else unsetenv("TZ");
        tzset();
    }

private:
    bool m_had = false;
    std::string m_old;
};

TEST(LocalTimeTest, ConvertsSixtyFourBitTimes) {
    TimeZoneGuard zone("KST-9");  // nine hours east of UTC, no daylight saving
    struct Case {
        __time64_t time;
        int year, month, day, hour, minute, second, weekday;
    };
    // 1700000000 is 22:13:20 UTC on 14 November 2023; nine hours later it is 07:13:20 on the 15th,
    // a Wednesday, which is 3 when Sunday is 0.
    const Case cases[] = {
        {0, 1970, 1, 1, 9, 0, 0, 4},
        {1700000000, 2023, 11, 15, 7, 13, 20, 3},
        {4102444800LL, 2100, 1, 1, 9, 0, 0, 5},  // after 2038: needs the 64-bit time
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.time);
        struct tm* t = _localtime64(&c.time);
        ASSERT_NE(t, nullptr);
        EXPECT_EQ(t->tm_year + 1900, c.year);
        EXPECT_EQ(t->tm_mon + 1, c.month);
        EXPECT_EQ(t->tm_mday, c.day);
        EXPECT_EQ(t->tm_hour, c.hour);
        EXPECT_EQ(t->tm_min, c.minute);
        EXPECT_EQ(t->tm_sec, c.second);
        EXPECT_EQ(t->tm_wday, c.weekday);
    }
}

TEST(LocalTimeTest, OutOfRangeTimesGiveNull) {
    // One step beyond each end of the accepted range.
    const __time64_t bad[] = {-1, _MAX__TIME64_T + 1};
    for (__time64_t t : bad) {
        SCOPED_TRACE(t);
        EXPECT_EQ(_localtime64(&t), nullptr);
    }
    EXPECT_EQ(_localtime64(nullptr), nullptr);
    __time64_t last = _MAX__TIME64_T;
    // The end of the range itself must still convert. The UTC form keeps the zone's offset out of
    // the check.
    EXPECT_NE(_gmtime64(&last), nullptr);
    struct tm out;
    // The array decays to a pointer to its first element, so the time passed here is -1.
    EXPECT_EQ(_localtime64_s(&out, bad), EINVAL);
    EXPECT_EQ(out.tm_year, -1);
}

TEST(LocalTimeTest, TimeAndMktimeRoundTrip) {
    TimeZoneGuard zone("UTC0");
    __time64_t now = 0;
    __time64_t returned = _time64(&now);
    EXPECT_EQ(returned, now);
    EXPECT_GT(now, 1600000000);
    struct tm* t = _localtime64(&now);
    ASSERT_NE(t, nullptr);
    // _mktime64 takes a structure it may rewrite, so it gets a copy and not the one _localtime64
    // returned.
    struct tm copy = *t;
    EXPECT_EQ(_mktime64(&copy), now);
}

TEST(WideFileTest, OpensByUtf16Name) {
    TempDir dir;
    ASSERT_TRUE(dir.Valid());
    std::u16string name = zp::Utf8ToUtf16(dir.Path().string()) + u"\\crt_열기.txt";
    FILE* f = _wfopen(name.c_str(), u"wt");
    ASSERT_NE(f, nullptr);
    std::fputs("abc", f);
    std::fclose(f);
    f = _wfopen(name.c_str(), u"rb");
    ASSERT_NE(f, nullptr);
    // Zeroed, so the three bytes read are already terminated when the string is built.
    char buffer[8] = {};
    EXPECT_EQ(std::fread(buffer, 1, sizeof buffer, f), 3u);
    std::fclose(f);
    EXPECT_EQ(std::string(buffer), "abc");
    EXPECT_EQ(_wremove(name.c_str()), 0);
    EXPECT_EQ(_wfopen(name.c_str(), u"rb"), nullptr);
    EXPECT_EQ(_wfopen(nullptr, u"rb"), nullptr);
}

}  // namespace
