// The media type of a file whose extension does not settle it, from what the file holds.
#pragma once

#include <string>

// For a known video extension (lower case, with its dot): 4 when the container holds sound and no
// moving pictures (an audio-only ".mp4" or ".mkv"), else 3. Otherwise from the file's first
// bytes: 2 for a picture (JPEG, PNG, GIF, BMP, WebP, TIFF), 4 for sound alone (MP3, FLAC, WAV,
// Ogg Vorbis or Opus, AIFF, AMR, an MP4 of the audio brand, or any container the demuxer finds
// holding sound alone), 3 for anything else, which the video player then tries.
int MediaTypeFromContent(const std::string& path, const std::string& extension);
