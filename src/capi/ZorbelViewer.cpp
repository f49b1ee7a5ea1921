// The C interface: each call checks its arguments, is carried to the viewer's thread and calls the
// host window there. Media behaviour is the host window's; only what a C caller needs besides
// (error codes, checked handles, events) is here.
#include "zorbel_viewer.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cmath>
#include <cstring>
#include <map>
#include <memory>
#include <mutex>
#include <string>

#include <zp/RegularFile.h>
#include <zp/crt.h>
#include <zpnative.h>

#include "MediaKind.h"
#include "Viewer.h"
#include "ViewerFrame.h"
#include "ZorbelVersion.h"

namespace {

// Viewers by their handle value: a number that is never used twice, so that a destroyed viewer's
// value is refused instead of reaching freed memory.
struct Registry {
    // Guards both the map and the counter. It is held just for a lookup or an edit, not while a
    // viewer starts, runs a call or shuts down, so one slow viewer does not hold up calls to the
    // others.
    std::mutex mutex;
    std::map<std::uintptr_t, std::shared_ptr<CViewer>> viewers;
    // Goes up by one for each viewer created: the first handle is 0x5A0001, the next 0x5A0002.
    // Starting above zero keeps the null handle free to mean no viewer.
    std::uintptr_t next = 0x5A0001;
};

// The registry is made on first use. The language makes that initialisation happen once even when
// two threads come in together.
Registry& Viewers()
{
    static Registry* r = new Registry();  // outlives every static destructor that may still call in
    return *r;
}

// Hands out a shared reference, so the viewer object lives on while the caller uses it even if
// another thread destroys the handle meanwhile. The viewer may already be closing by then; Call
// and WaitEvent report that themselves.
std::shared_ptr<CViewer> Find(zorbel_viewer* handle)
{
    if (!handle)
        return nullptr;
    auto& r = Viewers();
    std::lock_guard lock(r.mutex);
    auto it = r.viewers.find(reinterpret_cast<std::uintptr_t>(handle));
    return it == r.viewers.end() ? nullptr : it->second;
}

// Runs fn(frame, viewer) on the viewer's thread.
template <class F>
int OnViewer(zorbel_viewer* handle, F&& fn)
{
    // This reference is kept until Call returns, which is what makes the raw pointer in the lambda
    // below valid for the whole call.
    std::shared_ptr<CViewer> v = Find(handle);
    if (!v)
        return ZORBEL_ERROR_INVALID_VIEWER;
    CViewer* raw = v.get();
    // Call runs the lambda only while the frame exists, so m_pFrame can be dereferenced here. It
    // also returns only when the lambda has finished or was refused, so fn may capture the
    // caller's locals and output pointers by reference.
    return v->Call([raw, &fn]() -> int { return fn(*raw->m_pFrame, *raw); });
}

// Whether a path can be opened as a file: a zorbel_error code.
int CheckFile(const std::string& native)
{
    // The descriptor serves only as the test and is closed at once; the callers go on with the
    // path.
    const int fd = zp::OpenRegularFileForRead(native);
    if (fd >= 0) {
        ::close(fd);
        return ZORBEL_OK;
    }
    // Read straight after the failed open, because any call in between could replace the thread's
    // last error.
    switch (::GetLastError()) {
    case ERROR_FILE_NOT_FOUND:
    case ERROR_PATH_NOT_FOUND: return ZORBEL_ERROR_FILE_NOT_FOUND;
    case ERROR_BAD_FILE_TYPE: return ZORBEL_ERROR_NOT_A_FILE;
    case ERROR_INVALID_PARAMETER: return ZORBEL_ERROR_INVALID_ARGUMENT;
    default: {
        // Codes without a case of their own get a second look: a path that stat finds to be a
        // directory is reported as not a file, and the rest, including a failing stat, as a failed
        // open.
        struct stat st{};
        if (::stat(native.c_str(), &st) == 0 && S_ISDIR(st.st_mode))
            return ZORBEL_ERROR_NOT_A_FILE;
        return ZORBEL_ERROR_OPEN_FAILED;
    }
    }
}

// The media type of a file opened "from the file": ringtones and the picture and sound
// extensions the host knows by name; anything else by what the file holds.
int TypeFromFile(const std::string& path)
{
    // The table below holds lower-case extensions with their dot, and the comparison is exact, so
    // it relies on LowerExtension giving that same form.
    const std::string ext = LowerExtension(path);
    static const char* const kRingtone[] = {".mid", ".midi", ".mmf", ".pmd"};
    for (const char* e : kRingtone)
        if (ext == e)
            return ZORBEL_TYPE_AUDIO;
    return MediaTypeFromContent(path, ext);
}

// Copies text as UTF-8 into a fixed field, cutting it to fit and ending it with a zero byte. A
// field of 8 bytes given 10 bytes of text keeps the first 7. The size must be at least 1, since
// size - 1 would wrap around for 0.
void CopyText(char* dst, size_t size, const CString& text)
{
    const std::string utf8 = zp::Utf16ToUtf8(std::u16string_view(text.GetString(), text.GetLength()));
    const size_t n = std::min(utf8.size(), size - 1);
    std::memcpy(dst, utf8.data(), n);
    dst[n] = '\0';
}

// Both tests read m_nMediaType, which belongs to the viewer's thread, so use them only inside an
// OnViewer lambda. With nothing open the type is 0 and both are false, so calls that test only
// these answer "not applicable" rather than "no media".
bool IsPhoto(const CViewer& v) { return v.m_nMediaType == ZORBEL_TYPE_PHOTO; }
bool IsPlayer(const CViewer& v) { return v.m_nMediaType == ZORBEL_TYPE_VIDEO || v.m_nMediaType == ZORBEL_TYPE_AUDIO; }

}  // namespace

extern "C" {

// The texts are string literals: they stay valid for the life of the process and the caller must
// not free them. An unknown code gets a text too, so the result is not null.
const char* zorbel_error_string(int error)
{
    switch (error) {
    case ZORBEL_OK: return "success";
    case ZORBEL_ERROR_INVALID_VIEWER: return "invalid viewer (null or destroyed)";
    case ZORBEL_ERROR_INVALID_ARGUMENT: return "invalid argument";
    case ZORBEL_ERROR_FILE_NOT_FOUND: return "file not found";
    case ZORBEL_ERROR_NOT_A_FILE: return "not a regular file";
    case ZORBEL_ERROR_OPEN_FAILED: return "the file cannot be shown or played";
    case ZORBEL_ERROR_NOT_APPLICABLE: return "not applicable to the open medium";
    case ZORBEL_ERROR_NO_MEDIA: return "no medium is open";
    case ZORBEL_ERROR_DISPLAY: return "no display, or the parent window does not exist";
    case ZORBEL_ERROR_BUFFER_TOO_SMALL: return "buffer too small";
    case ZORBEL_ERROR_NO_MEMORY: return "out of memory";
    case ZORBEL_ERROR_INTERNAL: return "the viewer's window could not be made";
    default: return "unknown error";
    }
}

unsigned int zorbel_version(void) { return ZorbelGetVersion(); }

// Blocks until the new thread has made its windows or failed to. The output is set to null first,
// so after a failed start the caller holds no stale handle.
int zorbel_viewer_create(unsigned long native_parent, zorbel_viewer** viewer)
{
    if (!viewer)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    *viewer = nullptr;
    auto v = std::make_shared<CViewer>();
    // A failed Start has already joined its thread, so dropping the last reference here is all the
    // cleanup needed, and no handle value is used up.
    if (int rc = v->Start(native_parent); rc != ZORBEL_OK)
        return rc;
    auto& r = Viewers();
    // The viewer is entered only after it has started, so no handle ever leads to one whose
    // windows are still being made.
    std::lock_guard lock(r.mutex);
    const std::uintptr_t id = r.next++;
    r.viewers[id] = std::move(v);
    *viewer = reinterpret_cast<zorbel_viewer*>(id);
    return ZORBEL_OK;
}

// Takes the viewer out of the registry first and shuts it down afterwards, outside the lock.
// Joining the thread can take a while, and other viewers stay reachable during it.
int zorbel_viewer_destroy(zorbel_viewer* viewer)
{
    std::shared_ptr<CViewer> v;
    {
        auto& r = Viewers();
        std::lock_guard lock(r.mutex);
        auto it = r.viewers.find(reinterpret_cast<std::uintptr_t>(viewer));
        if (!viewer || it == r.viewers.end())
            return ZORBEL_ERROR_INVALID_VIEWER;
        // The wakeup callback is one way to get here, as PushEvent runs it on the viewer's thread.
        // The check comes before the erase, so a refused destroy leaves the handle usable.
        if (it->second->OnViewerThread())
            return ZORBEL_ERROR_INVALID_ARGUMENT;  // a viewer cannot wait for its own thread to end
        // Moving and erasing under one lock decides a race: of two threads destroying the same
        // handle, the first gets the viewer and the second is told it is invalid.
        v = std::move(it->second);
        r.viewers.erase(it);
    }
    // Calls still running on other threads hold their own reference; the thread ends here.
    v->Shutdown();
    return ZORBEL_OK;
}

// Works on the calling thread and waits for a callback that is running, so once it returns the old
// callback and its data are no longer used. The callback must therefore not wait for a thread that
// is inside this call. A null callback turns the wakeup off.
int zorbel_viewer_set_wakeup_callback(zorbel_viewer* viewer, void (*callback)(void*), void* user_data)
{
    std::shared_ptr<CViewer> v = Find(viewer);
    if (!v)
        return ZORBEL_ERROR_INVALID_VIEWER;
    v->SetWakeup(callback, user_data);
    return ZORBEL_OK;
}

// Waits on the calling thread instead of going through Call, since a wait on the viewer's thread
// would stop the pump that produces the events. A negative timeout waits without limit and 0 only
// polls. A timeout returns ZORBEL_OK with the zeroed event, and a shutdown ends the wait with
// ZORBEL_ERROR_INVALID_VIEWER.
int zorbel_viewer_wait_event(zorbel_viewer* viewer, int timeout_ms, zorbel_event* event)
{
    if (event)
        *event = zorbel_event{};
    // The reference keeps the queue and its condition variable alive for the whole wait, even if
    // the viewer is destroyed during it.
    std::shared_ptr<CViewer> v = Find(viewer);
    if (!v)
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!event)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return v->WaitEvent(timeout_ms, *event);
}

// Checks the path and picks the type on the calling thread, then loads the file on the viewer's
// thread. A refusal before the load pushes no event and leaves the open medium alone; a failure
// during the load closes whatever was open and also pushes an error event.
int zorbel_viewer_open(zorbel_viewer* viewer, const char* path, int media_type)
{
    // This lookup only settles which error wins: a bad handle is reported before a bad argument,
    // here and in the calls below that begin the same way. OnViewer looks the handle up again,
    // which covers a viewer destroyed in between.
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!path || !*path)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    // The accepted value ends up in m_nMediaType, which later calls compare with these constants,
    // so no other number may get through.
    if (media_type != ZORBEL_TYPE_FROM_FILE && media_type != ZORBEL_TYPE_PHOTO && media_type != ZORBEL_TYPE_VIDEO &&
        media_type != ZORBEL_TYPE_AUDIO)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    const std::string native(path);
    if (int rc = CheckFile(native); rc != ZORBEL_OK)
        return rc;
    // The content check for unknown extensions happens here as well, so it does not hold up the
    // viewer's message pump.
    const int type = media_type == ZORBEL_TYPE_FROM_FILE ? TypeFromFile(native) : media_type;
    const CString strPath(zp::PathFromNative(native).c_str());
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        CZorbelPlayWnd& host = f.m_host;
        // The players' control window is chosen by the media type at the time of the call: set the
        // type first, so that the player of this file reports its position to the frame.
        host.SetDefaultType(type);
        host.SetControlWnd(&f);
        // Gives no result that is looked at here; whether the file really opened is asked from the
        // host just below.
        host.SetMediaFile(strPath, type);
        // Cleared before the outcome is known, so a failed open does not leave the position of the
        // previous medium behind.
        v.m_llPosition = 0;
        v.m_bAnimating = false;
        int rc = ZORBEL_OK;
        unsigned long mediaError = 0;
        // A picture counts as open when its information can be read, a video or sound when the
        // host's error code is 0. For a picture mediaError stays 0, so its error event carries no
        // host code.
        if (type == ZORBEL_TYPE_PHOTO) {
            zorbel_photo_info info;
            if (!host.GetPhotoInfo(&info))
                rc = ZORBEL_ERROR_OPEN_FAILED;
        } else if ((mediaError = host.GetErrorCode()) != 0) {
            rc = ZORBEL_ERROR_OPEN_FAILED;
        }
        zorbel_event ev{};
        if (rc != ZORBEL_OK) {
            // Drops what the failed load left in the host. With the type back at 0, play, pause,
            // stop and seek then answer that no medium is open.
            host.CleanMedia();
            v.m_nMediaType = 0;
            ev.id = ZORBEL_EVENT_ERROR;
            ev.error = rc;
            ev.media_error = mediaError;
        } else {
            v.m_nMediaType = type;
            ev.id = ZORBEL_EVENT_OPENED;
            ev.media_type = type;
            // This length is also what the frame compares later reports with: OnGraphNotify sends
            // a length event only when the host gives a different one. The 0 of a picture keeps
            // the frame from seeing an end by length.
            ev.length = type == ZORBEL_TYPE_PHOTO ? 0 : host.GetDuration();
            f.MediaOpened(ev.length);
        }
        // Queued before the call returns, so a host that opens a file and then reads events finds
        // the outcome already there.
        v.PushEvent(ev);
        return rc;
    });
}

// Succeeds with nothing open as well, and pushes no event: the caller knows the medium is gone
// when the call returns.
int zorbel_viewer_close(zorbel_viewer* viewer)
{
    return OnViewer(viewer, [](CViewerFrame& f, CViewer& v) {
        f.m_host.CleanMedia();
        v.m_nMediaType = 0;
        v.m_llPosition = 0;
        return ZORBEL_OK;
    });
}

// Gives the whole path or none of it, because a shortened path would name a different file.
int zorbel_viewer_get_path(zorbel_viewer* viewer, char* buffer, size_t size)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!buffer || size == 0)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        const CString path = f.m_host.GetMediaFilePath();
        const std::string utf8 = zp::Utf16ToUtf8(std::u16string_view(path.GetString(), path.GetLength()));
        // The terminating zero counts too: a path of 10 bytes needs a buffer of 11. A smaller one
        // is left holding an empty string, and the size needed is not reported, so the caller
        // retries with a larger buffer.
        if (utf8.size() + 1 > size) {
            buffer[0] = '\0';
            return ZORBEL_ERROR_BUFFER_TOO_SMALL;
        }
        std::memcpy(buffer, utf8.c_str(), utf8.size() + 1);
        return ZORBEL_OK;
    });
}

// Calling this while the medium plays does not pause it, but still pushes a play event. A still
// picture is accepted as well.
int zorbel_viewer_play(zorbel_viewer* viewer)
{
    return OnViewer(viewer, [](CViewerFrame& f, CViewer& v) {
        if (!v.m_nMediaType)
            return ZORBEL_ERROR_NO_MEDIA;
        // MediaPlay toggles between playing and paused: only a medium that does not play is started.
        if (IsPhoto(v) || !f.m_host.IsPlaying())
            f.m_host.MediaPlay();
        // Remembered because is_playing answers for pictures from this flag; for a still picture
        // it stays false.
        v.m_bAnimating = IsPhoto(v) && f.m_host.IsAnimate();
        // The host is asked again after the start. A player that still does not play is reported
        // as a failure, and no play event goes out.
        if (IsPlayer(v) && !f.m_host.IsPlaying())
            return ZORBEL_ERROR_OPEN_FAILED;
        zorbel_event ev{};
        ev.id = ZORBEL_EVENT_PLAY;
        v.PushEvent(ev);
        return ZORBEL_OK;
    });
}

// Pausing twice is harmless: MediaPlay toggles, so it is called only while the player runs, and a
// second pause neither resumes it nor pushes an event. Pictures are held without an event.
int zorbel_viewer_pause(zorbel_viewer* viewer)
{
    return OnViewer(viewer, [](CViewerFrame& f, CViewer& v) {
        if (!v.m_nMediaType)
            return ZORBEL_ERROR_NO_MEDIA;
        if (IsPlayer(v) && f.m_host.IsPlaying()) {
            f.m_host.MediaPlay();
            zorbel_event ev{};
            ev.id = ZORBEL_EVENT_PAUSE;
            // The last position reported or set by a seek, not one asked from the player at this
            // moment.
            ev.position = v.m_llPosition;
            v.PushEvent(ev);
        } else if (IsPhoto(v)) {
            f.m_host.MediaStop();  // an animation holds its frame
            v.m_bAnimating = false;
        }
        return ZORBEL_OK;
    });
}

// The medium stays open, since m_nMediaType is kept, and can be played again. A stop event is
// pushed even when nothing was playing.
int zorbel_viewer_stop(zorbel_viewer* viewer)
{
    return OnViewer(viewer, [](CViewerFrame& f, CViewer& v) {
        if (!v.m_nMediaType)
            return ZORBEL_ERROR_NO_MEDIA;
        f.m_host.MediaStop();
        // Restarts the frame's count of silent ringtone reports. Otherwise one -10000 from before
        // the stop and one after the next start would add up to 2 and end the playback early.
        f.MediaStopped();
        v.m_llPosition = 0;
        v.m_bAnimating = false;
        zorbel_event ev{};
        ev.id = ZORBEL_EVENT_STOP;
        v.PushEvent(ev);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_is_playing(zorbel_viewer* viewer, int* playing)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!playing)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        *playing = (IsPhoto(v) ? v.m_bAnimating : f.m_host.IsPlaying() != 0) ? 1 : 0;
        return ZORBEL_OK;
    });
}

// Accepts positions from 0 up to and including the length, for video and sound only.
int zorbel_viewer_seek(zorbel_viewer* viewer, int64_t position)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (position < 0)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        if (!v.m_nMediaType)
            return ZORBEL_ERROR_NO_MEDIA;
        if (!IsPlayer(v))
            return ZORBEL_ERROR_NOT_APPLICABLE;
        // A length of 0 means it is not known, so the upper limit is then not checked. With a
        // length of 60000, position 60000 is accepted and 60001 refused.
        const LONGLONG length = f.m_host.GetDuration();
        if (length > 0 && position > length)
            return ZORBEL_ERROR_INVALID_ARGUMENT;
        f.m_host.SetCurrentPos(position);
        // Stored right away, so get_position gives the new place before the player's next report
        // arrives.
        v.m_llPosition = position;
        return ZORBEL_OK;
    });
}

// Reads the atomic value on the calling thread, so it returns at once even while the viewer's
// thread is busy. The value is as fresh as the last report, seek or reset.
int zorbel_viewer_get_position(zorbel_viewer* viewer, int64_t* position)
{
    std::shared_ptr<CViewer> v = Find(viewer);
    if (!v)
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!position)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    *position = v->m_llPosition.load();
    return ZORBEL_OK;
}

// Pictures, and a viewer with nothing open, give 0 and still succeed.
int zorbel_viewer_get_length(zorbel_viewer* viewer, int64_t* length)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!length)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        *length = IsPlayer(v) ? f.m_host.GetDuration() : 0;
        return ZORBEL_OK;
    });
}

// Unlike mute and speed, volume and balance are passed to the host whatever is open, even nothing.
int zorbel_viewer_set_volume(zorbel_viewer* viewer, long volume)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (volume < -10000 || volume > 0)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetVolumn(volume);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_get_volume(zorbel_viewer* viewer, long* volume)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!volume)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *volume = f.m_host.GetVolumn();
        return ZORBEL_OK;
    });
}

// There is no argument to refuse here, so the handle is not looked up first; OnViewer reports a
// bad one. The other calls without an early lookup work the same way.
int zorbel_viewer_set_mute(zorbel_viewer* viewer, int mute)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        if (!IsPlayer(v))
            return ZORBEL_ERROR_NOT_APPLICABLE;
        f.m_host.SetMute(mute != 0);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_balance(zorbel_viewer* viewer, long balance)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (balance < -10000 || balance > 10000)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetSoundBalance(balance);
        return ZORBEL_OK;
    });
}

// Both limits are included, and the test is written as a negated range because a comparison with
// NaN is false either way round.
int zorbel_viewer_set_speed(zorbel_viewer* viewer, double speed)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!(speed >= 0.25 && speed <= 4.0))  // NaN fails too
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        if (!IsPlayer(v))
            return ZORBEL_ERROR_NOT_APPLICABLE;
        f.m_host.SetSpeed(static_cast<float>(speed));
        return ZORBEL_OK;
    });
}

int zorbel_viewer_can_speed_up(zorbel_viewer* viewer, int* can)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!can)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *can = f.m_host.CanSpeedUp() ? 1 : 0;
        return ZORBEL_OK;
    });
}

// Checks and converts all ten bands before anything is carried to the viewer, so one bad band
// leaves the sound as it was.
int zorbel_viewer_set_equalizer(zorbel_viewer* viewer, const float centres_hz[10], const float gains_db[10])
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!centres_hz || !gains_db)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    float centres[10], steps[10];
    for (int i = 0; i < 10; ++i) {
        if (!(centres_hz[i] >= 20.0f && centres_hz[i] <= 20000.0f) || !(gains_db[i] >= -15.0f && gains_db[i] <= 15.0f))
            return ZORBEL_ERROR_INVALID_ARGUMENT;
        centres[i] = centres_hz[i];
        // A gain of 3.3 dB becomes 6.6 and is rounded to 7 steps, which is 3.5 dB. The accepted
        // range of -15 to 15 dB gives -30 to 30 steps.
        steps[i] = std::round(gains_db[i] * 2.0f);  // the players take half-decibel steps
    }
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetEQParam(centres, steps, 10);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_subtitles(zorbel_viewer* viewer, int show)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetEnableSubtitle(show != 0);
        return ZORBEL_OK;
    });
}

// Shares the host's SetSubtitleFont with set_subtitle_file: this call fills in the look of the
// text, the other only the source file.
int zorbel_viewer_set_subtitle_style(zorbel_viewer* viewer, const zorbel_subtitle_style_c* style)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!style || style->height < 0 || style->height > 512 || style->weight < 0 || style->weight > 1000 ||
        style->outline < 0 || style->outline > 64 || style->bottom_margin < 0 || style->bottom_margin > 4096)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    zorbel_subtitle_style s;
    // A null face is allowed and leaves the record's face as it was constructed.
    if (style->face)
        s.strFace = CString(zp::Utf8ToUtf16(style->face).c_str());
    // The host's record has numbered fields, so this mapping is where their meaning is set down:
    // height, weight, outline and bottom margin in nParam1 to nParam4, and the colour bytes in the
    // order red, green, blue.
    s.nParam1 = style->height;
    s.nParam2 = style->weight;
    s.abyParam[0] = style->red;
    s.abyParam[1] = style->green;
    s.abyParam[2] = style->blue;
    s.nParam3 = style->outline;
    s.nParam4 = style->bottom_margin;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetSubtitleFont(&s);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_subtitle_file(zorbel_viewer* viewer, const char* path)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!path || !*path)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    // Checked on the calling thread, so a wrong path is refused before the host hears of it and
    // the current subtitles stay.
    if (int rc = CheckFile(path); rc != ZORBEL_OK)
        return rc;
    zorbel_subtitle_style s;
    s.strSource = CString(zp::PathFromNative(path).c_str());
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetSubtitleFont(&s);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_get_subtitle_class_count(zorbel_viewer* viewer, int* count)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!count)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *count = f.m_host.GetSubtitleClassCount();
        return ZORBEL_OK;
    });
}

// Either output may be null when the caller does not want it, but a buffer that is given must have
// room for at least the zero byte. An index the host does not know is refused as an invalid
// argument.
int zorbel_viewer_get_subtitle_class_info(zorbel_viewer* viewer, int index, char* name, size_t name_size, char* lang,
                                          size_t lang_size)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if ((name && name_size == 0) || (lang && lang_size == 0))
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        CString strName, strLang;
        if (!f.m_host.GetSubtitleClassInfo(index, strName, strLang))
            return ZORBEL_ERROR_INVALID_ARGUMENT;
        const std::string n = zp::Utf16ToUtf8(std::u16string_view(strName.GetString(), strName.GetLength()));
        const std::string l = zp::Utf16ToUtf8(std::u16string_view(strLang.GetString(), strLang.GetLength()));
        // Both texts are measured before either is copied, so the caller gets both or neither.
        // With a 7-byte name in a buffer of 8 and a 3-byte language in a buffer of 3, the language
        // needs 4 and both come back empty.
        if ((name && n.size() + 1 > name_size) || (lang && l.size() + 1 > lang_size)) {
            if (name)
                name[0] = '\0';
            if (lang)
                lang[0] = '\0';
            return ZORBEL_ERROR_BUFFER_TOO_SMALL;
        }
        if (name)
            std::memcpy(name, n.c_str(), n.size() + 1);
        if (lang)
            std::memcpy(lang, l.c_str(), l.size() + 1);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_get_subtitle_class(zorbel_viewer* viewer, int* index)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!index)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *index = f.m_host.GetSubtitleClass();
        return ZORBEL_OK;
    });
}

// The index is checked on the viewer's thread, in the same carried call that uses it, so the
// medium cannot change between the count and the selection. With a count of 0 every index is
// refused.
int zorbel_viewer_set_subtitle_class(zorbel_viewer* viewer, int index)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        if (index < 0 || index >= f.m_host.GetSubtitleClassCount())
            return ZORBEL_ERROR_INVALID_ARGUMENT;
        f.m_host.SetSubtitleClass(index);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_video_effect(zorbel_viewer* viewer, int brightness, int contrast, int saturation)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    auto inRange = [](int value) { return value >= -1000 && value <= 1000; };
    if (!inRange(brightness) || !inRange(contrast) || !inRange(saturation))
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        // Narrower than IsPlayer: sound is refused here as well as pictures.
        if (v.m_nMediaType != ZORBEL_TYPE_VIDEO)
            return ZORBEL_ERROR_NOT_APPLICABLE;
        // The host gets the values by place, not by name, so this order must stay.
        int values[3] = {brightness, contrast, saturation};
        f.m_host.SetVideoEffect(values, 3);
        return ZORBEL_OK;
    });
}

// The factor may be 0.01 to 32, limits included, and NaN is refused. Either size output may be
// null.
int zorbel_viewer_set_zoom(zorbel_viewer* viewer, double factor, int* width, int* height)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!(factor >= 0.01 && factor <= 32.0))
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        const CSize size = f.m_host.SetZoomScale(factor);
        if (width)
            *width = size.cx;
        if (height)
            *height = size.cy;
        return ZORBEL_OK;
    });
}

int zorbel_viewer_zoom_at(zorbel_viewer* viewer, double factor, int x, int y)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!(factor >= 0.01 && factor <= 32.0))
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.ZoomAtPoint(factor, CPoint(x, y));
        return ZORBEL_OK;
    });
}

// Either output may be null. One is the zoom factor the host holds, the other the scale it gives
// for the view.
int zorbel_viewer_get_zoom(zorbel_viewer* viewer, double* factor, double* shown)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        if (factor)
            *factor = f.m_host.GetZoomScale();
        if (shown)
            *shown = f.m_host.GetViewScale();
        return ZORBEL_OK;
    });
}

int zorbel_viewer_fit(zorbel_viewer* viewer)
{
    return OnViewer(viewer, [](CViewerFrame& f, CViewer&) {
        f.m_host.FitWindow(true);
        return ZORBEL_OK;
    });
}

// A viewer inside a native parent only switches the host window's mode; sizing is left to whoever
// owns the parent. A viewer with its own top-level window is resized here first.
int zorbel_viewer_set_fullscreen(zorbel_viewer* viewer, int on)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        // The host window never sizes itself: a viewer's own window is sized here, as an
        // application sizes the host for full screen.
        if (f.m_bTopLevel) {
            if (on) {
                f.GetWindowRect(&f.m_rcBeforeFullScreen);
                // Covers the primary screen from its top left corner. The size change reaches the
                // frame's OnSize, which stretches the host window along before FullScreenView is
                // called.
                f.SetWindowPos(nullptr, 0, 0, ::GetSystemMetrics(SM_CXSCREEN), ::GetSystemMetrics(SM_CYSCREEN),
                               SWP_NOZORDER | SWP_NOACTIVATE);
            } else if (!f.m_rcBeforeFullScreen.IsRectEmpty()) {
                // Reached only with a saved rectangle that is not empty; leaving full screen
                // without one keeps the window where it is instead of shrinking it to nothing.
                f.MoveWindow(&f.m_rcBeforeFullScreen, TRUE);
            }
        }
        f.m_host.FullScreenView(on ? 1 : 0);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_mouse_rect(zorbel_viewer* viewer, int x, int y, int width, int height)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (width < 0 || height < 0)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        // The host takes edges rather than a size: x 10 with width 100 gives a right edge of 110.
        // The host's reports about this area arrive as ZORBEL_EVENT_MOUSE_RECT.
        f.m_host.SetMouseEventRect(CRect(x, y, x + width, y + height));
        return ZORBEL_OK;
    });
}

// Takes any multiple of 90, negative ones too. The remainder keeps its sign: 450 becomes 90, -90
// stays -90 and 360 becomes 0.
int zorbel_viewer_rotate(zorbel_viewer* viewer, int degrees)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (degrees % 90 != 0)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        if (!IsPhoto(v))
            return ZORBEL_ERROR_NOT_APPLICABLE;
        f.m_host.RotateView(degrees % 360);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_flip(zorbel_viewer* viewer, int vertical)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        if (!IsPhoto(v))
            return ZORBEL_ERROR_NOT_APPLICABLE;
        if (vertical)
            f.m_host.FlipVert();
        else
            f.m_host.FlipHorz();
        return ZORBEL_OK;
    });
}

int zorbel_viewer_get_photo_info(zorbel_viewer* viewer, zorbel_photo_info_c* info)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!info)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer& v) {
        zorbel_photo_info record;
        if (!IsPhoto(v) || !f.m_host.GetPhotoInfo(&record))
            return ZORBEL_ERROR_NOT_APPLICABLE;
        // CopyText shortens what does not fit the fixed fields, so a long path may be cut here;
        // zorbel_viewer_get_path gives it whole or fails.
        CopyText(info->path, sizeof(info->path), record.strPath);
        CopyText(info->pixel_size, sizeof(info->pixel_size), record.strPixelSize);
        CopyText(info->file_size, sizeof(info->file_size), record.strFileSize);
        CopyText(info->created, sizeof(info->created), record.strCreated);
        CopyText(info->modified, sizeof(info->modified), record.strModified);
        return ZORBEL_OK;
    });
}

// Tells whether the host has an animation, not whether it is running; is_playing answers that.
int zorbel_viewer_is_animated(zorbel_viewer* viewer, int* animated)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!animated)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *animated = f.m_host.IsAnimate() ? 1 : 0;
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_spectrum_layout(zorbel_viewer* viewer, int grid, int samples)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (grid < 0 || grid > 1 || samples < 0 || samples > 3)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetVisualGridIndex(grid);
        f.m_host.SetVisualSampleIndex(samples);
        return ZORBEL_OK;
    });
}

// A null or empty path is not an error here: it selects view type 0, while a file that passes the
// check selects type 1.
int zorbel_viewer_set_audio_view(zorbel_viewer* viewer, const char* path)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    CString strPath;
    if (path && *path) {
        if (int rc = CheckFile(path); rc != ZORBEL_OK)
            return rc;
        strPath = CString(zp::PathFromNative(path).c_str());
    }
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        // The type is derived from the path, so the two settings change together in one carried
        // call.
        f.m_host.SetAudioViewType(strPath.IsEmpty() ? 0 : 1);
        f.m_host.SetAudioViewFile(strPath);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_is_ringtone(zorbel_viewer* viewer, int* ringtone)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!ringtone)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *ringtone = f.m_host.IsMmfFormat() ? 1 : 0;
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_partial_redraw(zorbel_viewer* viewer, int on)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetRedraw(on != 0);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_music_caption(zorbel_viewer* viewer, int on)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        f.m_host.SetMusicCaption(on != 0);
        return ZORBEL_OK;
    });
}

int zorbel_viewer_set_size(zorbel_viewer* viewer, int width, int height)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (width < 1 || width > 16384 || height < 1 || height > 16384)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        // SWP_NOMOVE makes the two zeros ignored, so the window keeps its place. Only the frame is
        // resized here; its OnSize fits the host window to it.
        f.SetWindowPos(nullptr, 0, 0, width, height, SWP_NOMOVE | SWP_NOZORDER | SWP_NOACTIVATE);
        return ZORBEL_OK;
    });
}

// Measures the host window's client area, which is the picture size a screenshot uses. One output
// may be null, but not both.
int zorbel_viewer_get_size(zorbel_viewer* viewer, int* width, int* height)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!width && !height)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        CRect rc;
        f.m_host.GetClientRect(&rc);
        if (width)
            *width = rc.Width();
        if (height)
            *height = rc.Height();
        return ZORBEL_OK;
    });
}

// Gives the native window of the frame, not of the host window inside it.
int zorbel_viewer_get_native_window(zorbel_viewer* viewer, unsigned long* window)
{
    if (!Find(viewer))
        return ZORBEL_ERROR_INVALID_VIEWER;
    if (!window)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        *window = ::ZpGetNativeWindow(f.GetSafeHwnd());
        return ZORBEL_OK;
    });
}

// Meant to be called twice: with null pixels it only reports the size, then with a buffer of width
// * height * 4 bytes it copies the picture. The size is written even when the buffer is too small,
// so the caller can allocate again.
int zorbel_viewer_screenshot(zorbel_viewer* viewer, void* pixels, size_t size, int* width, int* height)
{
    return OnViewer(viewer, [&](CViewerFrame& f, CViewer&) {
        // What the host window shows is the part of its top-level surface under it.
        CRect rc;
        f.m_host.GetClientRect(&rc);
        const int w = rc.Width(), h = rc.Height();
        if (width)
            *width = w;
        if (height)
            *height = h;
        if (!pixels)
            return ZORBEL_OK;
        // Four bytes for each pixel: 640 by 480 needs 1228800. Each side is widened before the
        // multiplication, so the product is not computed in int.
        const size_t need = static_cast<size_t>(w) * static_cast<size_t>(h) * 4;
        if (size < need)
            return ZORBEL_ERROR_BUFFER_TOO_SMALL;
        // Paints that wait (a turn or flip just made) are done first, so the copy is what shows.
        ::RedrawWindow(f.m_host.GetSafeHwnd(), nullptr, nullptr, RDW_UPDATENOW | RDW_ALLCHILDREN);
        CClientDC dc(&f.m_host);
        CDC mem;
        mem.CreateCompatibleDC(&dc);
        BITMAPINFO bmi{};
        bmi.bmiHeader.biSize = sizeof(bmi.bmiHeader);
        bmi.bmiHeader.biWidth = w;
        bmi.bmiHeader.biHeight = -h;  // rows top to bottom
        bmi.bmiHeader.biPlanes = 1;
        // At 32 bits a pixel the rows have no padding, so the bitmap is exactly the needed size
        // and one memcpy can take it. The bytes of a pixel come as blue, green, red and a fourth.
        bmi.bmiHeader.biBitCount = 32;
        void* bits = nullptr;
        HBITMAP hbm = ::CreateDIBSection(dc.GetSafeHdc(), &bmi, DIB_RGB_COLORS, &bits, nullptr, 0);
        if (!hbm || !bits)
            return ZORBEL_ERROR_NO_MEMORY;
        // The earlier bitmap is kept to be selected back after the copy, because a bitmap still
        // selected into a device context cannot be deleted.
        HGDIOBJ old = ::SelectObject(mem.GetSafeHdc(), hbm);
        ::BitBlt(mem.GetSafeHdc(), 0, 0, w, h, dc.GetSafeHdc(), 0, 0, SRCCOPY);
        ::SelectObject(mem.GetSafeHdc(), old);
        auto* out = static_cast<std::uint8_t*>(pixels);
        // Must come before DeleteObject, which frees the memory that bits points to.
        std::memcpy(out, bits, need);
        // Sets the fourth byte of each pixel, at offsets 3, 7, 11 and so on, to 255, so the
        // picture is opaque whatever the blit left there.
        for (size_t i = 3; i < need; i += 4)
            out[i] = 255;
        ::DeleteObject(hbm);
        return ZORBEL_OK;
    });
}

// Needs no viewer and runs on the calling thread. The output is written only on success.
int zorbel_ringtone_length(const char* path, long* milliseconds)
{
    if (!path || !*path || !milliseconds)
        return ZORBEL_ERROR_INVALID_ARGUMENT;
    if (int rc = CheckFile(path); rc != ZORBEL_OK)
        return rc;
    // The emulator binding is one for the process: one query at a time.
    static std::mutex s_mutex;
    // Taken after the file check, so a wrong path is refused without waiting for another thread's
    // query.
    std::lock_guard lock(s_mutex);
    const long length = CZorbelPlayWnd::GetMmfDuration(CString(zp::PathFromNative(path).c_str()));
    // Zero or a negative length counts as a file that cannot be played.
    if (length <= 0)
        return ZORBEL_ERROR_OPEN_FAILED;
    *milliseconds = length;
    return ZORBEL_OK;
}

}  // extern "C"
