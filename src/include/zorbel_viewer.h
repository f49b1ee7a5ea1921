/**
 * @file zorbel_viewer.h
 * @brief The plain-C interface of ZorbelPlayerViewer, for hosts that are not MFC programs.
 *
 * A viewer shows or plays one media file at a time (video and audio with SAMI subtitles, ringtone
 * music, photos, animated GIFs, a spectrum for audio) inside an X11 window the host owns, in a
 * top-level window of its own, or headless (pictures kept only in memory).
 *
 * Threads: each viewer runs its windows and its message pump on a thread of its own, so the
 * host's loop stays free. Every function may be called from any thread; a call is carried to the
 * viewer's thread and returns when it has been done there. What the viewer has to say (a file
 * opened, the position every 100 ms, a click) is put into the viewer's event queue; the host reads
 * it with zorbel_viewer_wait_event(), typically when the wake-up callback
 * (zorbel_viewer_set_wakeup_callback()) tells it that something arrived.
 *
 * Results: every function that can fail returns a #zorbel_error code (ZORBEL_OK is 0, failures
 * are negative); zorbel_error_string() gives a text for each. Output arguments are written only on
 * success unless said otherwise. Strings are UTF-8. Positions and lengths are 100-nanosecond units.
 *
 * The header is C99 and C++ alike and includes nothing of the library's platform layer.
 */
#ifndef ZORBEL_VIEWER_H
#define ZORBEL_VIEWER_H

#include <stddef.h>
#include <stdint.h>

#include "ZorbelVersion.h"

/** Marks the functions the library exports (default visibility in a library built hidden). */
#if defined(__GNUC__)
#define ZORBEL_VIEWER_API __attribute__((visibility("default")))
#else
#define ZORBEL_VIEWER_API
#endif

#ifdef __cplusplus
extern "C" {
#endif

/** An opaque viewer. A destroyed viewer's value stays invalid: calls with it give
 *  ZORBEL_ERROR_INVALID_VIEWER, never touch freed memory. */
typedef struct zorbel_viewer zorbel_viewer;

/** Result codes. */
typedef enum zorbel_error {
    ZORBEL_OK = 0,                         /**< done */
    ZORBEL_ERROR_INVALID_VIEWER = -1,      /**< null viewer, or one already destroyed */
    ZORBEL_ERROR_INVALID_ARGUMENT = -2,    /**< a null pointer, an unknown code or an out-of-range value */
    ZORBEL_ERROR_FILE_NOT_FOUND = -3,      /**< the file does not exist */
    ZORBEL_ERROR_NOT_A_FILE = -4,          /**< the path names a folder, a device, a pipe or a socket */
    ZORBEL_ERROR_OPEN_FAILED = -5,         /**< the file exists but cannot be shown or played */
    ZORBEL_ERROR_NOT_APPLICABLE = -6,      /**< the current medium has no such control (rotating a video) */
    ZORBEL_ERROR_NO_MEDIA = -7,            /**< nothing is open */
    ZORBEL_ERROR_DISPLAY = -8,             /**< no X display can be reached, or the parent window does not exist */
    ZORBEL_ERROR_BUFFER_TOO_SMALL = -9,    /**< the caller's buffer cannot hold the result */
    ZORBEL_ERROR_NO_MEMORY = -10,          /**< memory or a thread could not be had */
    ZORBEL_ERROR_INTERNAL = -11            /**< the viewer's window could not be made */
} zorbel_error;

/** Media type codes for zorbel_viewer_open(). */
typedef enum zorbel_media_type {
    ZORBEL_TYPE_FROM_FILE = 0,   /**< chosen from the extension and, when that does not settle it, the content */
    ZORBEL_TYPE_PHOTO = 2,       /**< a still or animated picture */
    ZORBEL_TYPE_VIDEO = 3,       /**< a video (with its sound and a SAMI file beside it) */
    ZORBEL_TYPE_AUDIO = 4        /**< sound, or ringtone music (.mid, .midi, .mmf, .pmd) */
} zorbel_media_type;

/** Event ids of #zorbel_event. */
typedef enum zorbel_event_id {
    ZORBEL_EVENT_NONE = 0,           /**< no event came within the timeout */
    ZORBEL_EVENT_OPENED = 1,         /**< a file was opened: media_type, length */
    ZORBEL_EVENT_PLAY = 2,           /**< playback started or resumed */
    ZORBEL_EVENT_PAUSE = 3,          /**< playback paused: position */
    ZORBEL_EVENT_STOP = 4,           /**< playback stopped by a call: position is 0 */
    ZORBEL_EVENT_END = 5,            /**< the medium played to its end and stopped: position */
    ZORBEL_EVENT_POSITION = 6,       /**< while playing, every 100 ms when it moved: position, length */
    ZORBEL_EVENT_ERROR = 7,          /**< a file could not be opened: error (a #zorbel_error), media_error */
    ZORBEL_EVENT_LENGTH_CHANGED = 8, /**< the medium turned out longer than its file said: length */
    ZORBEL_EVENT_MOUSE = 9,          /**< pointer over the viewer: action, button, x, y */
    ZORBEL_EVENT_KEY = 10,           /**< a key while the viewer has the keyboard: key, key_down */
    ZORBEL_EVENT_ESCAPE = 11,        /**< ESC pressed in the viewer */
    ZORBEL_EVENT_DOUBLE_CLICK = 12,  /**< left button double click: x, y */
    ZORBEL_EVENT_MOUSE_RECT = 13,    /**< full screen: the pointer entered (inside 1) or left (0) the mouse rectangle */
    ZORBEL_EVENT_CLOSE = 14          /**< the close button of a viewer's own top-level window; the host decides */
} zorbel_event_id;

/** Mouse actions of ZORBEL_EVENT_MOUSE. */
enum {
    ZORBEL_MOUSE_MOVE = 0,
    ZORBEL_MOUSE_DOWN = 1,
    ZORBEL_MOUSE_UP = 2
};

/** Mouse buttons of ZORBEL_EVENT_MOUSE (-1 for a move). */
enum {
    ZORBEL_BUTTON_NONE = -1,
    ZORBEL_BUTTON_LEFT = 0,
    ZORBEL_BUTTON_RIGHT = 1
};

/** One event. Fields that the id does not name are 0. */
typedef struct zorbel_event {
    int id;              /**< a #zorbel_event_id */
    int error;           /**< ERROR: the #zorbel_error of the open */
    unsigned long media_error; /**< ERROR: the player's own error code (0 when it gave none) */
    int media_type;      /**< OPENED: the #zorbel_media_type the file was opened as */
    int64_t position;    /**< POSITION, PAUSE, END: the position, 100 ns units */
    int64_t length;      /**< OPENED, POSITION, LENGTH_CHANGED: the length, 100 ns units (0: unknown) */
    int action;          /**< MOUSE: ZORBEL_MOUSE_MOVE, _DOWN or _UP */
    int button;          /**< MOUSE: ZORBEL_BUTTON_LEFT, _RIGHT, or _NONE for a move */
    int x;               /**< MOUSE, DOUBLE_CLICK: viewer coordinate from the left */
    int y;               /**< MOUSE, DOUBLE_CLICK: viewer coordinate from the top */
    int key;             /**< KEY: the key's virtual-key number (letters 'A'..'Z', digits, 27 ESC, 32 space, 37..40 arrows) */
    int key_down;        /**< KEY: 1 pressed, 0 released */
    int inside;          /**< MOUSE_RECT: 1 entered, 0 left */
} zorbel_event;

/** Subtitle text style for zorbel_viewer_set_subtitle_style(). */
typedef struct zorbel_subtitle_style_c {
    const char* face;      /**< font face, UTF-8 (NULL or "" keeps the default) */
    int height;            /**< font height in pixels, 0 to 512 */
    int weight;            /**< font weight, 0 to 1000 (400 normal, 700 bold) */
    unsigned char red;     /**< text colour: red, 0 to 255 */
    unsigned char green;   /**< text colour: green */
    unsigned char blue;    /**< text colour: blue */
    int outline;           /**< outline width in pixels, 0 to 64 */
    int bottom_margin;     /**< bottom margin in pixels, 0 to 4096 */
} zorbel_subtitle_style_c;

/** The photo information record of zorbel_viewer_get_photo_info(); every text is UTF-8 and ends in NUL. */
typedef struct zorbel_photo_info_c {
    char path[4096];       /**< the shown picture's path */
    char pixel_size[64];   /**< "1600 x 1200" */
    char file_size[64];    /**< "1,234 KB" */
    char created[64];      /**< "Apr. 7. 2008 08:09" */
    char modified[64];     /**< same format */
} zorbel_photo_info_c;

/** As the native_parent of zorbel_viewer_create(): a top-level window of the viewer's own. */
#define ZORBEL_PARENT_TOPLEVEL ((unsigned long)-1)
/** As the native_parent of zorbel_viewer_create(): no window on any display (headless). */
#define ZORBEL_PARENT_NONE ((unsigned long)0)

/**
 * @brief A text for a result code.
 * @param error a #zorbel_error value (any int is accepted)
 * @return a static string; "unknown error" for a value that is no code
 * @note any thread
 */
ZORBEL_VIEWER_API const char* zorbel_error_string(int error);

/**
 * @brief The version of the library the host runs with.
 * @return ZORBEL_MAKE_VERSION(major, minor, patch) of the library; compare with ZORBEL_VERSION,
 *         the version the host was compiled against
 * @note any thread
 */
ZORBEL_VIEWER_API unsigned int zorbel_version(void);

/**
 * @brief Makes a viewer and its thread.
 * @param native_parent an X11 window id of the host (the viewer fills it and follows its size),
 *        ZORBEL_PARENT_TOPLEVEL for a top-level window of its own (640 x 480), or
 *        ZORBEL_PARENT_NONE for a headless viewer (640 x 480, shown nowhere)
 * @param viewer receives the viewer; set to NULL on failure
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for a NULL @p viewer; ZORBEL_ERROR_DISPLAY when
 *         no X display can be reached or the parent window does not exist; ZORBEL_ERROR_NO_MEMORY
 *         or ZORBEL_ERROR_INTERNAL when the thread or the window cannot be made
 * @note any thread; the X display is the one DISPLAY names
 */
ZORBEL_VIEWER_API int zorbel_viewer_create(unsigned long native_parent, zorbel_viewer** viewer);

/**
 * @brief Stops what plays, closes the viewer's windows and ends its thread.
 *
 * Returns once the thread has ended (promptly, also while a video plays). Events not yet read
 * are dropped; the wake-up callback is not called during or after this call.
 * @param viewer the viewer; its value is invalid afterwards
 * @return ZORBEL_OK, or ZORBEL_ERROR_INVALID_VIEWER
 * @note any thread but the viewer's own (the wake-up callback must not destroy its viewer);
 *       destroy a viewer before the host's parent window is destroyed where possible
 */
ZORBEL_VIEWER_API int zorbel_viewer_destroy(zorbel_viewer* viewer);

/**
 * @brief Tells the host that events are waiting.
 *
 * The callback is called on the viewer's thread each time an event is queued. It must return at
 * once and call no function of this header; it schedules the read in the host's own loop (a GLib
 * idle source, a queued Qt call, a write to an eventfd), which then calls
 * zorbel_viewer_wait_event() with timeout 0 until it gives ZORBEL_EVENT_NONE.
 * @param viewer the viewer
 * @param callback the function, or NULL to remove it
 * @param user_data passed to the callback unchanged
 * @return ZORBEL_OK, or ZORBEL_ERROR_INVALID_VIEWER
 * @note any thread; once it returns, the previous callback is no longer called
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_wakeup_callback(zorbel_viewer* viewer, void (*callback)(void* user_data),
                                                        void* user_data);

/**
 * @brief Takes the next event from the viewer's queue.
 * @param viewer the viewer
 * @param timeout_ms how long to wait for one: 0 only looks, -1 waits without limit
 * @param event receives the event; id ZORBEL_EVENT_NONE when none came in time
 * @return ZORBEL_OK (also on a timeout); ZORBEL_ERROR_INVALID_VIEWER (also when the viewer is
 *         destroyed while this waits); ZORBEL_ERROR_INVALID_ARGUMENT for a NULL @p event
 * @note any thread. The queue keeps the latest position only and at most 1024 events; older
 *       events are dropped when the host reads none for a long time
 */
ZORBEL_VIEWER_API int zorbel_viewer_wait_event(zorbel_viewer* viewer, int timeout_ms, zorbel_event* event);

/**
 * @brief Opens a file, stopping and releasing what was open.
 *
 * An OPENED event follows when it worked, an ERROR event when it did not.
 * @param viewer the viewer
 * @param path the file, UTF-8
 * @param media_type a #zorbel_media_type
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for a NULL or empty path or an unknown type;
 *         ZORBEL_ERROR_FILE_NOT_FOUND; ZORBEL_ERROR_NOT_A_FILE; ZORBEL_ERROR_OPEN_FAILED when the
 *         player cannot open it (then nothing is open)
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_open(zorbel_viewer* viewer, const char* path, int media_type);

/**
 * @brief Stops and releases the open file; the picture stays until the next open.
 * @param viewer the viewer the call is for
 * @return ZORBEL_OK, or ZORBEL_ERROR_INVALID_VIEWER
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_close(zorbel_viewer* viewer);

/**
 * @brief The path of the open file.
 * @param viewer the viewer the call is for
 * @param buffer receives the UTF-8 path and a NUL ("" when nothing is open)
 * @param size the buffer's size in bytes
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for a NULL buffer or size 0;
 *         ZORBEL_ERROR_BUFFER_TOO_SMALL (the buffer then holds "")
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_path(zorbel_viewer* viewer, char* buffer, size_t size);

/**
 * @brief Plays (or resumes) the open medium; an animated picture animates.
 * @param viewer the viewer the call is for
 * @return ZORBEL_OK (also when it already plays); ZORBEL_ERROR_NO_MEDIA
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_play(zorbel_viewer* viewer);

/**
 * @brief Pauses a playing medium; nothing happens to one that does not play.
 * @param viewer the viewer the call is for
 * @return ZORBEL_OK; ZORBEL_ERROR_NO_MEDIA
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_pause(zorbel_viewer* viewer);

/**
 * @brief Stops the medium and goes back to its start.
 * @param viewer the viewer the call is for
 * @return ZORBEL_OK; ZORBEL_ERROR_NO_MEDIA
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_stop(zorbel_viewer* viewer);

/**
 * @brief Whether the medium plays.
 * @param viewer the viewer the call is for
 * @param playing receives 1 while it plays, else 0
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_is_playing(zorbel_viewer* viewer, int* playing);

/**
 * @brief Seeks a video or sound; a paused video shows the picture there.
 * @param viewer the viewer the call is for
 * @param position 100 ns units, 0 to the length
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for a negative position or one past the
 *         length; ZORBEL_ERROR_NO_MEDIA; ZORBEL_ERROR_NOT_APPLICABLE for a photo
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_seek(zorbel_viewer* viewer, int64_t position);

/**
 * @brief The position last reported by the player (or set by a seek).
 * @param viewer the viewer the call is for
 * @param position receives it in 100 ns units
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_position(zorbel_viewer* viewer, int64_t* position);

/**
 * @brief The length of the open video or sound.
 * @param viewer the viewer the call is for
 * @param length receives it in 100 ns units (0 when unknown or nothing plays)
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_length(zorbel_viewer* viewer, int64_t* length);

/**
 * @brief The volume of every medium from now on.
 * @param viewer the viewer the call is for
 * @param volume hundredths of a decibel, -10000 (silent) to 0 (loudest); the players keep -10000
 *        for anything at or below -3000
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the range
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_volume(zorbel_viewer* viewer, long volume);

/**
 * @brief The volume as the players keep it.
 * @param viewer the viewer the call is for
 * @param volume receives it in hundredths of a decibel
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_volume(zorbel_viewer* viewer, long* volume);

/**
 * @brief Mutes or unmutes the open video or sound.
 * @param viewer the viewer the call is for
 * @param mute 1 mutes, 0 unmutes
 * @return ZORBEL_OK; ZORBEL_ERROR_NOT_APPLICABLE for a photo or nothing open
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_mute(zorbel_viewer* viewer, int mute);

/**
 * @brief The balance of a video's sound.
 * @param viewer the viewer the call is for
 * @param balance -10000 (left only) to 10000 (right only), 0 centred
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the range
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_balance(zorbel_viewer* viewer, long balance);

/**
 * @brief The playback speed of the open video or sound (ringtones: 0.5 to 2.0 take effect as tempo).
 * @param viewer the viewer the call is for
 * @param speed 0.25 to 4.0, 1.0 normal
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the range or NaN;
 *         ZORBEL_ERROR_NOT_APPLICABLE for a photo or nothing open
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_speed(zorbel_viewer* viewer, double speed);

/**
 * @brief Whether the open medium can play faster than normal.
 * @param viewer the viewer the call is for
 * @param can receives 1 or 0
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_can_speed_up(zorbel_viewer* viewer, int* can);

/**
 * @brief The ten equaliser bands (sound files).
 * @param viewer the viewer the call is for
 * @param centres_hz ten centre frequencies, 20 to 20000 Hz
 * @param gains_db ten gains, -15 to 15 dB (applied in half-decibel steps)
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL arrays or values outside the ranges
 * @note any thread; the bands that exist when called are set (none while nothing plays)
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_equalizer(zorbel_viewer* viewer, const float centres_hz[10],
                                                  const float gains_db[10]);

/**
 * @brief Shows or hides a video's subtitles.
 * @param viewer the viewer the call is for
 * @param show 1 shows them, 0 hides them
 * @return ZORBEL_OK
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_subtitles(zorbel_viewer* viewer, int show);

/**
 * @brief The text style of a video's subtitles.
 * @param viewer the viewer the call is for
 * @param style the style (copied)
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL or values outside their ranges
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_subtitle_style(zorbel_viewer* viewer, const zorbel_subtitle_style_c* style);

/**
 * @brief Shows the cues of a SAMI file on the open video (instead of the one beside it).
 * @param viewer the viewer the call is for
 * @param path the SAMI file, UTF-8
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL or ""; ZORBEL_ERROR_FILE_NOT_FOUND;
 *         ZORBEL_ERROR_NOT_A_FILE
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_subtitle_file(zorbel_viewer* viewer, const char* path);

/**
 * @brief The number of language classes the open video's subtitle file declares.
 * @param viewer the viewer the call is for
 * @param count receives it; 0 without subtitles
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_subtitle_class_count(zorbel_viewer* viewer, int* count);

/**
 * @brief The name and language of one subtitle class.
 * @param viewer the viewer the call is for
 * @param index 0 to the class count - 1, in declared order
 * @param name receives the class's name, UTF-8 and a NUL (may be NULL)
 * @param name_size the size of @p name in bytes
 * @param lang receives its language tag ("ko-KR", "" when none), UTF-8 and a NUL (may be NULL)
 * @param lang_size the size of @p lang in bytes
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for an index out of range or a size 0 with a
 *         buffer; ZORBEL_ERROR_BUFFER_TOO_SMALL (both buffers then hold "")
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_subtitle_class_info(zorbel_viewer* viewer, int index, char* name,
                                                            size_t name_size, char* lang, size_t lang_size);

/**
 * @brief The subtitle class whose cues show now.
 * @param viewer the viewer the call is for
 * @param index receives its index; -1 without subtitles or classes
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_subtitle_class(zorbel_viewer* viewer, int* index);

/**
 * @brief Shows the cues of one subtitle class until the next file.
 * @param viewer the viewer the call is for
 * @param index 0 to the class count - 1
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for an index out of range
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_subtitle_class(zorbel_viewer* viewer, int index);

/**
 * @brief Brightness, contrast and saturation of the open video (0, 0, 0 is neutral).
 * @param viewer the viewer the call is for
 * @param brightness -1000 to 1000
 * @param contrast -1000 to 1000
 * @param saturation -1000 to 1000
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the ranges;
 *         ZORBEL_ERROR_NOT_APPLICABLE when no video is open
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_video_effect(zorbel_viewer* viewer, int brightness, int contrast,
                                                     int saturation);

/**
 * @brief Zooms the video or photo by a factor of its own size.
 * @param viewer the viewer the call is for
 * @param factor 0.01 to 32
 * @param width receives the zoomed picture's width (may be NULL)
 * @param height receives its height (may be NULL)
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the range or NaN
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_zoom(zorbel_viewer* viewer, double factor, int* width, int* height);

/**
 * @brief Zooms a photo keeping the picture point under (x, y) in place (other media: as set_zoom).
 * @param viewer the viewer the call is for
 * @param factor 0.01 to 32, as for zorbel_viewer_set_zoom()
 * @param x the point's viewer coordinate from the left
 * @param y the point's viewer coordinate from the top
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for a factor outside 0.01 to 32
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_zoom_at(zorbel_viewer* viewer, double factor, int x, int y);

/**
 * @brief The factor last given to set_zoom, and the one the picture is drawn at now.
 * @param viewer the viewer the call is for
 * @param factor receives the last factor set (may be NULL)
 * @param shown receives the factor in effect, fitted or zoomed (may be NULL)
 * @return ZORBEL_OK
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_zoom(zorbel_viewer* viewer, double* factor, double* shown);

/**
 * @brief Fits the video or photo to the viewer.
 * @param viewer the viewer the call is for
 * @return ZORBEL_OK
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_fit(zorbel_viewer* viewer);

/**
 * @brief Enters or leaves full-screen behaviour: the picture is fitted, ESC gives an ESCAPE event
 *        and the mouse rectangle is watched. A viewer inside a host's window stays as large as
 *        that window (the host makes its window full screen); a viewer's own top-level window
 *        covers the screen.
 * @param viewer the viewer the call is for
 * @param on 1 enters, 0 leaves (an earlier zoom comes back)
 * @return ZORBEL_OK
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_fullscreen(zorbel_viewer* viewer, int on);

/**
 * @brief The area watched in full screen for ZORBEL_EVENT_MOUSE_RECT, viewer coordinates.
 * @param viewer the viewer the call is for
 * @param x the area's left edge
 * @param y the area's top edge
 * @param width the area's width
 * @param height the area's height
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for a negative width or height
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_mouse_rect(zorbel_viewer* viewer, int x, int y, int width, int height);

/**
 * @brief Turns a photo.
 * @param viewer the viewer the call is for
 * @param degrees a multiple of 90 (negative turns the other way)
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for other values;
 *         ZORBEL_ERROR_NOT_APPLICABLE unless a photo is open
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_rotate(zorbel_viewer* viewer, int degrees);

/**
 * @brief Mirrors a photo.
 * @param viewer the viewer the call is for
 * @param vertical 1 flips top and bottom, 0 flips left and right
 * @return ZORBEL_OK; ZORBEL_ERROR_NOT_APPLICABLE unless a photo is open
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_flip(zorbel_viewer* viewer, int vertical);

/**
 * @brief The information of the open photo.
 * @param viewer the viewer the call is for
 * @param info receives it
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL; ZORBEL_ERROR_NOT_APPLICABLE unless
 *         a photo is open
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_photo_info(zorbel_viewer* viewer, zorbel_photo_info_c* info);

/**
 * @brief Whether the open photo is an animation.
 * @param viewer the viewer the call is for
 * @param animated receives 1 or 0
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_is_animated(zorbel_viewer* viewer, int* animated);

/**
 * @brief The spectrum shown while sound plays, for the next sound file opened.
 * @param viewer the viewer the call is for
 * @param grid 0 wide bars, 1 narrow bars
 * @param samples 0 to 3: 32, 64, 128 or 256 samples per frame
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the ranges
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_spectrum_layout(zorbel_viewer* viewer, int grid, int samples);

/**
 * @brief What sound files show: the spectrum (NULL or ""), or a picture or video file.
 * @param viewer the viewer the call is for
 * @param path the file to show while sound plays, UTF-8, or NULL
 * @return ZORBEL_OK; ZORBEL_ERROR_FILE_NOT_FOUND; ZORBEL_ERROR_NOT_A_FILE
 * @note any thread; takes effect at the next open of a sound file
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_audio_view(zorbel_viewer* viewer, const char* path);

/**
 * @brief Whether the open sound is ringtone music.
 * @param viewer the viewer the call is for
 * @param ringtone receives 1 or 0
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_is_ringtone(zorbel_viewer* viewer, int* ringtone);

/**
 * @brief Switches drawing a photo in parts (while it is being dragged) on or off.
 * @param viewer the viewer the call is for
 * @param on 1 switches it on, 0 off
 * @return ZORBEL_OK
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_partial_redraw(zorbel_viewer* viewer, int on);

/**
 * @brief Marks the music caption switch of ringtones.
 * @param viewer the viewer the call is for
 * @param on 1 or 0
 * @return ZORBEL_OK
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_music_caption(zorbel_viewer* viewer, int on);

/**
 * @brief Resizes the viewer (a viewer inside a host's window follows that window by itself).
 * @param viewer the viewer the call is for
 * @param width 1 to 16384
 * @param height 1 to 16384
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT outside the range
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_set_size(zorbel_viewer* viewer, int width, int height);

/**
 * @brief The viewer's size.
 * @param viewer the viewer the call is for
 * @param width receives its width in pixels
 * @param height receives its height in pixels
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT when both are NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_size(zorbel_viewer* viewer, int* width, int* height);

/**
 * @brief The X11 window the viewer draws into (a child of the host's window, or its own).
 * @param viewer the viewer the call is for
 * @param window receives the id; 0 for a headless viewer
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_get_native_window(zorbel_viewer* viewer, unsigned long* window);

/**
 * @brief Copies what the viewer shows into the caller's buffer.
 * @param viewer the viewer the call is for
 * @param pixels 32-bit pixels, bytes blue, green, red, alpha (alpha 255), rows top to bottom,
 *        width * 4 bytes a row; NULL only asks for the size
 * @param size the buffer's size in bytes
 * @param width receives the width (may be NULL)
 * @param height receives the height (may be NULL)
 * @return ZORBEL_OK; ZORBEL_ERROR_BUFFER_TOO_SMALL (width and height still written)
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_viewer_screenshot(zorbel_viewer* viewer, void* pixels, size_t size, int* width,
                                               int* height);

/**
 * @brief The length of a ringtone file, without a viewer or a window.
 * @param path the file, UTF-8
 * @param milliseconds receives the length
 * @return ZORBEL_OK; ZORBEL_ERROR_INVALID_ARGUMENT for NULL; ZORBEL_ERROR_FILE_NOT_FOUND;
 *         ZORBEL_ERROR_NOT_A_FILE; ZORBEL_ERROR_OPEN_FAILED when it holds no music the emulator plays
 * @note any thread
 */
ZORBEL_VIEWER_API int zorbel_ringtone_length(const char* path, long* milliseconds);

#ifdef __cplusplus
}
#endif

#endif /* ZORBEL_VIEWER_H */
