// Why a file cannot be opened, in words a user understands, with the system's error code that is
// printed after them.
#pragma once

#include <string>

// The words for an error code of the checks below and of a file that opened but did not play.
inline constexpr unsigned long kErrorFileNotFound = 2;     // ERROR_FILE_NOT_FOUND
inline constexpr unsigned long kErrorAccessDenied = 5;     // ERROR_ACCESS_DENIED
inline constexpr unsigned long kErrorBadFormat = 11;       // ERROR_BAD_FORMAT
inline constexpr unsigned long kErrorDirectory = 267;      // ERROR_DIRECTORY
inline constexpr const char* kNotPlayable = "not a media file this program can play";

// False when the path names a regular file this process may read; otherwise true with the words
// ("no such file", "cannot read the file (permission)", "a folder, not a file") and the code.
bool FileProblem(const std::string& nativePath, std::string& words, unsigned long& code);
