// C run-time functions on UTF-16 paths and 64-bit times: _wsplitpath(_s), _wmakepath, _time64,
// _localtime64, _gmtime64, _mktime64, _wfopen.
#include <errno.h>
#include <time.h>
#include <algorithm>
#include <cstdio>
#include <string>
#include "winbase.h"
#include "zp/crt.h"

namespace {

// Splits and joins UTF-16 paths, converts 64-bit times to and from calendar records, and opens or
// removes files through the host C library. Both split functions share Split and Put but treat an
// oversized component differently: _wsplitpath cuts it, while _wsplitpath_s empties the outputs
// and fails. _localtime64 and _gmtime64 return the same per-thread record, so a later call to
// either on that thread overwrites the earlier result. File names pass through zp::NativePath
// before they reach the host library.
bool IsSeparator(WCHAR c) { return c == u'\\' || c == u'/'; }

// The views point into the string given to Split and own nothing, so that string must outlive
// them. A component the path lacks stays an empty view.
struct PathParts {
    std::u16string_view drive, dir, fname, ext;
};

// The four parts joined in order give the path back unchanged. For example, "C:\a.b\file.tar.gz"
// yields "C:", "\a.b\", "file.tar" and ".gz". The path must not be null; callers check that first.
PathParts Split(const WCHAR* path) {
    std::u16string_view whole(path);
    PathParts parts;
    size_t start = 0;
    if (whole.size() >= 2 && whole[1] == u':') {
        parts.drive = whole.substr(0, 2);
        start = 2;
    }
    std::u16string_view rest = whole.substr(start);
    size_t lastSep = std::u16string_view::npos;
    for (size_t i = 0; i < rest.size(); ++i)
        if (IsSeparator(rest[i])) lastSep = i;
    std::u16string_view name = rest;
    // The last separator stays with the folder, and without a separator the folder is empty, as in
    // "C:x".
    if (lastSep != std::u16string_view::npos) {
        parts.dir = rest.substr(0, lastSep + 1);
        name = rest.substr(lastSep + 1);
    }
    // Searching the name alone keeps a dot in a folder name from starting an extension. A name
    // such as ".profile" has an empty fname and is all extension.
    size_t dot = name.rfind(u'.');
    if (dot == std::u16string_view::npos) {
        parts.fname = name;
    } else {
        parts.fname = name.substr(0, dot);
        parts.ext = name.substr(dot);
    }
    return parts;
}

// Writes the component, cut to the buffer's size including the terminator. A cut never keeps the
// first half of a surrogate pair alone.
void Put(WCHAR* buffer, size_t size, std::u16string_view text) {
    // A null buffer means the caller does not want this component. Returning on size 0 also keeps
    // size - 1 below from wrapping.
    if (!buffer || size == 0) return;
    size_t n = std::min(text.size(), size - 1);
    // With size 3 and the units 'a', D83D, DE00, n starts at 2, text[1] is a first half, and n
    // drops to 1.
    if (n < text.size() && n > 0 && text[n - 1] >= 0xD800 && text[n - 1] <= 0xDBFF) --n;
    text.copy(buffer, n);
    buffer[n] = 0;
}

thread_local struct tm t_time;

// A true result also promises that the pointer can be dereferenced, which the callers rely on.
bool InRange(const __time64_t* timer) { return timer && *timer >= 0 && *timer <= _MAX__TIME64_T; }

// Characters outside ASCII are dropped, and "rt,ccs=UTF-8" becomes "rt".
std::string NarrowMode(const WCHAR* mode) {
    std::string narrow;
    for (; *mode; ++mode) {
        if (*mode == u',') break;  // ",ccs=..." encodings are not supported: the file is opened as bytes
        if (*mode < 0x80) narrow.push_back(static_cast<char>(*mode));
    }
    return narrow;
}

}  // namespace

extern "C" {

// No sizes are passed, so each non-null buffer must hold the matching _MAX_ constant's number of
// characters.
void _wsplitpath(const WCHAR* path, WCHAR* drive, WCHAR* dir, WCHAR* fname, WCHAR* ext) {
    if (!path) {
        Put(drive, _MAX_DRIVE, {});
        Put(dir, _MAX_DIR, {});
        Put(fname, _MAX_FNAME, {});
        Put(ext, _MAX_EXT, {});
        errno = EINVAL;
        return;
    }
    PathParts parts = Split(path);
    Put(drive, _MAX_DRIVE, parts.drive);
    Put(dir, _MAX_DIR, parts.dir);
    Put(fname, _MAX_FNAME, parts.fname);
    Put(ext, _MAX_EXT, parts.ext);
}

// Every check comes before the first component is written, so the outputs are either all filled or
// all emptied, never a mixture.
errno_t _wsplitpath_s(const WCHAR* path, WCHAR* drive, size_t driveNumberOfElements, WCHAR* dir,
                      size_t dirNumberOfElements, WCHAR* fname, size_t nameNumberOfElements, WCHAR* ext,
                      size_t extNumberOfElements) {
    // Runs for mismatched pairs too, so both the pointer and the size are tested before a write.
    auto clear = [&] {
        if (drive && driveNumberOfElements) drive[0] = 0;
        if (dir && dirNumberOfElements) dir[0] = 0;
        if (fname && nameNumberOfElements) fname[0] = 0;
        if (ext && extNumberOfElements) ext[0] = 0;
    };
    // A component is omitted by passing null together with size 0; one without the other is an
    // error.
    auto badPair = [](WCHAR* buffer, size_t size) { return (buffer == nullptr) != (size == 0); };
    if (!path || badPair(drive, driveNumberOfElements) || badPair(dir, dirNumberOfElements) ||
        badPair(fname, nameNumberOfElements) || badPair(ext, extNumberOfElements)) {
        clear();
        errno = EINVAL;
        return EINVAL;
    }
    PathParts parts = Split(path);
    // The strict comparison leaves room for the terminator: "C:" needs a size of at least 3.
    auto fits = [](WCHAR* buffer, size_t size, std::u16string_view text) { return !buffer || text.size() < size; };
    if (!fits(drive, driveNumberOfElements, parts.drive) || !fits(dir, dirNumberOfElements, parts.dir) ||
        !fits(fname, nameNumberOfElements, parts.fname) || !fits(ext, extNumberOfElements, parts.ext)) {
        clear();
        errno = ERANGE;
        return ERANGE;
    }
    Put(drive, driveNumberOfElements, parts.drive);
    Put(dir, dirNumberOfElements, parts.dir);
    Put(fname, nameNumberOfElements, parts.fname);
    Put(ext, extNumberOfElements, parts.ext);
    return 0;
}

// Null or empty parts add nothing. Drive "C", dir "a", fname "b" and ext "txt" give "C:a\b.txt",
// with the separator and dot added where absent.
void _wmakepath(WCHAR* path, const WCHAR* drive, const WCHAR* dir, const WCHAR* fname, const WCHAR* ext) {
    // The system writes without a size; this writes at most _MAX_PATH characters with the terminator.
    if (!path) return;
    std::u16string text;
    if (drive && *drive) {
        text.push_back(drive[0]);
        text.push_back(u':');
    }
    if (dir && *dir) {
        text += dir;
        if (!IsSeparator(text.back())) text.push_back(u'\\');
    }
    if (fname) text += fname;
    if (ext && *ext) {
        if (ext[0] != u'.') text.push_back(u'.');
        text += ext;
    }
    Put(path, _MAX_PATH, text);
}

__time64_t _time64(__time64_t* timer) {
    __time64_t now = static_cast<__time64_t>(::time(nullptr));
    if (timer) *timer = now;
    return now;
}

struct tm* _localtime64(const __time64_t* timer) {
    if (!InRange(timer)) {
        errno = EINVAL;
        return nullptr;
    }
    time_t t = static_cast<time_t>(*timer);
    return localtime_r(&t, &t_time);
}

struct tm* _gmtime64(const __time64_t* timer) {
    if (!InRange(timer)) {
        errno = EINVAL;
        return nullptr;
    }
    time_t t = static_cast<time_t>(*timer);
    return gmtime_r(&t, &t_time);
}

// Unlike _localtime64, this fills the caller's record and reports failure by return value without
// setting errno itself.
errno_t _localtime64_s(struct tm* tmDest, const __time64_t* timer) {
    if (!tmDest) return EINVAL;
    if (!InRange(timer)) {
        *tmDest = {};
        tmDest->tm_mday = -1;  // the system marks the record invalid with -1 in every field
        tmDest->tm_year = tmDest->tm_mon = tmDest->tm_hour = tmDest->tm_min = tmDest->tm_sec = -1;
        tmDest->tm_wday = tmDest->tm_yday = tmDest->tm_isdst = -1;
        return EINVAL;
    }
    time_t t = static_cast<time_t>(*timer);
    return localtime_r(&t, tmDest) ? 0 : EINVAL;
}

// mktime normalizes the caller's record in place, so its fields may change. Results before 1970
// are reported as -1, as is a failed conversion.
__time64_t _mktime64(struct tm* timeptr) {
    if (!timeptr) return -1;
    time_t t = ::mktime(timeptr);
    if (t == static_cast<time_t>(-1) || t < 0 || t > _MAX__TIME64_T) return -1;
    return static_cast<__time64_t>(t);
}

FILE* _wfopen(const WCHAR* filename, const WCHAR* mode) {
    if (!filename || !mode || !*filename) {
        errno = EINVAL;
        return nullptr;
    }
    std::string narrowMode = NarrowMode(mode);
    std::string cleaned;
    for (char c : narrowMode)
        if (c != 't') cleaned.push_back(c);  // text mode is byte mode here; 'b' is accepted by fopen
    return std::fopen(zp::NativePath(filename).c_str(), cleaned.c_str());
}

int _wremove(const WCHAR* path) {
    if (!path) {
        errno = EINVAL;
        return -1;
    }
    return std::remove(zp::NativePath(path).c_str());
}

}  // extern "C"
