// The media type of a file whose extension does not settle it, from what the file holds.
#pragma once

#include <string>

struct AVFormatContext;

// For a known video extension (lower case, with its dot): 4 when the container holds sound and no
// moving pictures (an audio-only ".mp4" or ".mkv"), else 3. Otherwise from the file's first
// bytes: 2 for a picture (JPEG, PNG, GIF, BMP, WebP, TIFF), 4 for sound alone (MP3, FLAC, WAV,
// Ogg Vorbis or Opus, AIFF, AMR, an MP4 of the audio brand, or any container the demuxer finds
// holding sound alone), 3 for anything else, which the video player then tries.
int MediaTypeFromContent(const std::string& path, const std::string& extension);

// The extension of a path's file name in lower case, with its dot ("" for none, or a name that
// only starts with a dot).
std::string LowerExtension(const std::string& path);

// The media type a lower-case extension (with its dot) names: 2 photo, 4 audio or ringtone, 3 video,
// 0 none of them.
int MediaTypeForExtension(const std::string& extension);
// Why a regular, readable file that the library did not open failed, in words for the user and
// the system's error code: a SAMI file given on its own, a file that is a medium by its extension
// or first bytes but damaged or cut short (ERROR_FILE_CORRUPT), or no medium at all
// (ERROR_BAD_FORMAT). nMediaType is the type the file was opened as (2 photo, 3 video, 4 audio).
void WhyNotPlayable(const std::string& path, int nMediaType, std::string& words, unsigned long& code);

// How long one frame of a video lasts, in 100-nanosecond units, from its frame rate (a 25 fps
// frame when the file tells none).
long long FrameDuration(const std::string& path);

// The tags a sound file names itself by (empty where it has none).
struct MediaTags {
    std::string title;
    std::string artist;
    std::string album;
};
// The file's tags, from the container or, where it keeps them there (Ogg), its sound stream;
// false when it has none or cannot be opened.
bool ReadMediaTags(const std::string& path, MediaTags& tags);

// The demuxer on a local regular file, quietly: only that file is read (never a URL, nor a file
// that a playlist in it names). Null when it cannot be opened; avformat_close_input closes it.
AVFormatContext* OpenLocalFile(const std::string& path);
