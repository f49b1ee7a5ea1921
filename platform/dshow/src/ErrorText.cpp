// AMGetErrorTextW: a readable sentence for each result code of the media framework.
#include <cstring>
#include <string_view>

#include "errors.h"
#include "vfwmsgs.h"

namespace {

// Turns a result code into an English sentence by searching a constant table of code and text
// pairs. The exported function compares the code with the entries from the top, copies the text of
// the first match into the caller's buffer, shortens it if needed and ends it with a zero. It
// returns the number of characters copied, or 0 when it has no text to give. The table is never
// written, so calls share no changing state and need no lock or set-up call.
struct ErrorText {
    // Compared as a whole value, so the success or failure bit counts as part of the key.
    HRESULT code;
    // Points to a string literal, which lives as long as the program; nothing here is allocated or
    // freed.
    const char16_t* text;
};

// The order of entries carries no meaning unless a code is listed twice, in which case the first
// one wins. Success codes stand beside the errors because they reach callers as results too. A new
// code needs only a new line here, as the loop takes its bounds from the array.
constexpr ErrorText kTexts[] = {
    {VFW_S_NO_MORE_ITEMS, u"There are no more items in the list."},
    {VFW_E_INVALIDMEDIATYPE, u"The media type is not valid."},
    {VFW_E_INVALIDSUBTYPE, u"The media subtype is not valid."},
    {VFW_E_NEED_OWNER, u"This object can be used only as part of another object."},
    {VFW_E_ENUM_OUT_OF_SYNC, u"The list changed while it was being read; start reading it again."},
    {VFW_E_ALREADY_CONNECTED, u"The pin is already connected."},
    {VFW_E_FILTER_ACTIVE, u"The filter is running and cannot do this now."},
    {VFW_E_NO_TYPES, u"The pin offers no media types."},
    {VFW_E_NO_ACCEPTABLE_TYPES, u"The two pins have no media type in common."},
    {VFW_E_INVALID_DIRECTION, u"The pins do not have the directions this connection needs."},
    {VFW_E_NOT_CONNECTED, u"The pin is not connected."},
    {VFW_E_NO_ALLOCATOR, u"No sample allocator is available."},
    {VFW_E_RUNTIME_ERROR, u"A run-time error occurred."},
    {VFW_E_BUFFER_NOTSET, u"No buffer space has been set."},
    {VFW_E_BUFFER_OVERFLOW, u"The buffer is too small for the data."},
    {VFW_E_BADALIGN, u"The buffer alignment is not valid."},
    {VFW_E_ALREADY_COMMITTED, u"The allocator is committed; its properties cannot change now."},
    {VFW_E_BUFFERS_OUTSTANDING, u"Some buffers of the allocator are still in use."},
    {VFW_E_NOT_COMMITTED, u"The allocator is not committed, so it hands out no buffers."},
    {VFW_E_SIZENOTSET, u"The allocator has no buffer size set."},
    {VFW_E_NO_CLOCK, u"No reference clock has been set, so nothing can be synchronised."},
    {VFW_E_NO_SINK, u"No quality sink has been set."},
    {VFW_E_NO_INTERFACE, u"A required interface is not offered."},
    {VFW_E_NOT_FOUND, u"The object was not found."},
    {VFW_E_CANNOT_CONNECT, u"No combination of filters was found to make the connection."},
    {VFW_E_CANNOT_RENDER, u"No combination of filters was found to play the stream."},
    {VFW_E_CHANGING_FORMAT, u"The format could not be changed."},
    {VFW_E_NO_COLOR_KEY_SET, u"No colour key has been set."},
    {VFW_E_NOT_OVERLAY_CONNECTION, u"The connection does not use an overlay transport."},
    {VFW_E_NOT_SAMPLE_CONNECTION, u"The connection does not use sample transport."},
    {VFW_E_PALETTE_SET, u"A palette is set on the connection."},
    {VFW_E_COLOR_KEY_SET, u"A colour key is set on the connection."},
    {VFW_E_NO_COLOR_KEY_FOUND, u"No matching colour key is available."},
    {VFW_E_NO_PALETTE_AVAILABLE, u"No palette is available."},
    {VFW_E_NO_DISPLAY_PALETTE, u"The display does not use a palette."},
    {VFW_E_TOO_MANY_COLORS, u"The display does not have enough colours."},
    {VFW_E_STATE_CHANGED, u"The state changed while the operation was waiting."},
    {VFW_E_NOT_STOPPED, u"The operation needs the graph to be stopped first."},
    {VFW_E_NOT_PAUSED, u"The operation needs the graph to be paused first."},
    {VFW_E_NOT_RUNNING, u"The operation needs the graph to be running."},
    {VFW_E_WRONG_STATE, u"The operation cannot be done in the current state."},
    {VFW_E_START_TIME_AFTER_END, u"The start time is after the end time."},
    {VFW_E_INVALID_RECT, u"The rectangle is not valid."},
    {VFW_E_TYPE_NOT_ACCEPTED, u"The pin does not accept this media type."},
    {VFW_E_SAMPLE_REJECTED, u"The sample cannot be rendered."},
    {VFW_E_SAMPLE_REJECTED_EOS, u"The sample came after the end of the stream and cannot be rendered."},
    {VFW_E_DUPLICATE_NAME, u"A filter with this name is already in the graph."},
    {VFW_S_DUPLICATE_NAME, u"A filter of that name was already in the graph; the name was made unique."},
    {VFW_E_TIMEOUT, u"The operation timed out."},
    {VFW_E_INVALID_FILE_FORMAT, u"The file is not in a format that can be read."},
    {VFW_E_ENUM_OUT_OF_RANGE, u"The list holds no item at that position."},
    {VFW_E_CIRCULAR_GRAPH, u"The connection would make a loop in the graph."},
    {VFW_E_NOT_ALLOWED_TO_SAVE, u"Saving the graph is not allowed in this state."},
    {VFW_E_TIME_ALREADY_PASSED, u"The time has already passed."},
    {VFW_E_ALREADY_CANCELLED, u"The request was already cancelled."},
    {VFW_E_CORRUPT_GRAPH_FILE, u"The saved graph file is damaged."},
    {VFW_E_ADVISE_ALREADY_SET, u"A notification request is already set."},
    {VFW_S_STATE_INTERMEDIATE, u"The state change has not finished yet."},
    {VFW_E_NO_MODEX_AVAILABLE, u"No full-screen display mode is available."},
    {VFW_E_NO_ADVISE_SET, u"No notification request was set, so none can be cancelled."},
    {VFW_E_NO_FULLSCREEN, u"Full-screen playback is not available."},
    {VFW_E_IN_FULLSCREEN_MODE, u"This cannot be done while playing full screen."},
    {VFW_E_UNKNOWN_FILE_TYPE, u"The file type is not recognised."},
    {VFW_E_CANNOT_LOAD_SOURCE_FILTER, u"The source filter for this file could not be loaded."},
    {VFW_S_PARTIAL_RENDER, u"Some streams of this file are in a format that cannot be played."},
    {VFW_E_FILE_TOO_SHORT, u"The file is shorter than its format says it should be."},
    {VFW_E_INVALID_FILE_VERSION, u"The file's version number is not valid."},
    {VFW_S_SOME_DATA_IGNORED, u"The file contained data that was not used."},
    {VFW_S_CONNECTIONS_DEFERRED, u"Some connections were put off until they are needed."},
    {VFW_E_INVALID_CLSID, u"The class id in the file is not valid."},
    {VFW_E_INVALID_MEDIA_TYPE, u"The media type in the file is not valid."},
    {VFW_E_SAMPLE_TIME_NOT_SET, u"The sample has no time stamp."},
    {VFW_S_RESOURCE_NOT_NEEDED, u"The resource is not needed."},
    {VFW_E_MEDIA_TIME_NOT_SET, u"The sample has no media time."},
    {VFW_E_NO_TIME_FORMAT_SET, u"No time format has been chosen."},
    {VFW_E_MONO_AUDIO_HW, u"The audio device plays mono only."},
    {VFW_S_MEDIA_TYPE_IGNORED, u"The media type was not used."},
    {VFW_E_NO_DECOMPRESSOR, u"No decoder for this stream is installed."},
    {VFW_E_NO_AUDIO_HARDWARE, u"No audio device is available for playback."},
    {VFW_S_VIDEO_NOT_RENDERED, u"The video stream of this file cannot be played."},
    {VFW_S_AUDIO_NOT_RENDERED, u"The audio stream of this file cannot be played."},
    {VFW_E_RPZA, u"This video compression type cannot be played."},
    {VFW_E_PROCESSOR_NOT_SUITABLE, u"The processor cannot play this stream."},
    {VFW_E_UNSUPPORTED_AUDIO, u"The audio format is not supported."},
    {VFW_E_UNSUPPORTED_VIDEO, u"The video format is not supported."},
    {VFW_E_MPEG_NOT_CONSTRAINED, u"The MPEG stream is not a constrained stream."},
    {VFW_E_NOT_IN_GRAPH, u"The object is not in the filter graph."},
    {VFW_S_ESTIMATED, u"The value is an estimate."},
    {VFW_E_NO_TIME_FORMAT, u"The object does not support that time format."},
    {VFW_E_READ_ONLY, u"The object is read-only."},
    {VFW_E_BUFFER_UNDERFLOW, u"The buffer holds too little data."},
    {VFW_E_UNSUPPORTED_STREAM, u"The file holds no stream that can be decoded."},
    {VFW_E_NO_TRANSPORT, u"The pins have no transport in common."},
    {VFW_S_STREAM_OFF, u"The stream is turned off."},
    {VFW_S_CANT_CUE, u"The graph cannot cue the stream."},
    {VFW_S_NO_STOP_TIME, u"The sample has a start time but no stop time."},
    {VFW_E_OUT_OF_VIDEO_MEMORY, u"There is not enough video memory to play at this size."},
    {VFW_E_VP_NEGOTIATION_FAILED, u"The video port connection could not be agreed."},
    {VFW_E_DDRAW_CAPS_NOT_SUITABLE, u"The display does not have the abilities this needs."},
    {VFW_E_NO_VP_HARDWARE, u"No video port hardware is available."},
    {VFW_E_NO_CAPTURE_HARDWARE, u"No capture hardware is available."},
    {VFW_E_BAD_KEY, u"The registry entry is damaged."},
};

}  // namespace

// MaxLen counts characters, not bytes, and includes the place for the closing zero.
extern "C" ZP_EXPORT DWORD WINAPI AMGetErrorTextW(HRESULT hr, LPWSTR pbuffer, DWORD MaxLen) {
    // The test for zero must come before MaxLen - 1 is worked out below: DWORD is unsigned, so 0 -
    // 1 would wrap to 4294967295 and the limit on the copy would be gone.
    if (!pbuffer || MaxLen == 0) return 0;
    for (const ErrorText& e : kTexts) {
        // Codes with similar names stay apart: VFW_E_DUPLICATE_NAME reports a refused name, while
        // VFW_S_DUPLICATE_NAME says the name was made unique.
        if (e.code != hr) continue;
        // The view measures the text up to its closing zero and leaves that zero out of the size,
        // which is why it is written separately below.
        std::u16string_view text(e.text);
        // One place is kept for the closing zero. "The pin is not connected." has 25 characters:
        // with MaxLen 26 or more all 25 are copied, with MaxLen 10 only the first 9, "The pin i".
        // The texts use plain ASCII, so a cut cannot split a character; one that needs two UTF-16
        // units could be split here.
        DWORD n = DWORD(text.size()) < MaxLen - 1 ? DWORD(text.size()) : MaxLen - 1;
        // memcpy counts bytes, so the number of characters is scaled by the size of one: 9
        // characters take 18 bytes.
        std::memcpy(pbuffer, text.data(), n * sizeof(char16_t));
        // n is at most MaxLen - 1, so this write stays inside the buffer even when the text was
        // cut. With MaxLen 1 nothing is copied, and the buffer holds just this zero.
        pbuffer[n] = 0;
        // The closing zero is not counted. A shortened text gives MaxLen - 1, and so does one that
        // fits exactly, so the result alone does not tell the two apart.
        return n;
    }
    // A code without an entry, such as E_FAIL or S_OK, ends here with the buffer untouched, so a
    // caller must look at the result before it reads the buffer.
    return 0;
}
