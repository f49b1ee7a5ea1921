// Opening a file for reading only when it is a regular file: the one check every reader of the
// platform, the libraries and the application uses, so that a FIFO, a device, a socket or a folder
// given as a medium, subtitle, picture or ringtone gets an error instead of blocking or streaming
// for ever.
#pragma once

#include <cstdio>
#include <string>
#include "../windef.h"

// A path names something that is not a regular file (a FIFO, a device node, a socket).
#ifndef ERROR_BAD_FILE_TYPE
#define ERROR_BAD_FILE_TYPE 222L
#endif

namespace zp {

// Opens NATIVE (the operating system's bytes for the path) read-only when it is a regular file or a
// symbolic link to one. The open itself never blocks (O_NONBLOCK, cleared once the descriptor is
// known to be a regular file) and the kind is checked on the opened descriptor, so a FIFO put in
// place between a check and the open cannot block either. Returns the descriptor (close-on-exec),
// or -1 with the last error set: ERROR_FILE_NOT_FOUND or ERROR_PATH_NOT_FOUND when it is missing,
// ERROR_ACCESS_DENIED when it is not readable or is a folder, ERROR_BAD_FILE_TYPE when it is a FIFO,
// a device or a socket, ERROR_INVALID_PARAMETER for an empty path.
ZP_EXPORT int OpenRegularFileForRead(const std::string& native);
// The same for a UTF-16 path (through NativePath).
ZP_EXPORT int OpenRegularFileForRead(const WCHAR* path);
// The same as a stdio stream opened "rb"; null with the last error set as above.
ZP_EXPORT std::FILE* OpenRegularFileStream(const std::string& native);
// True when NATIVE is a regular file or a symbolic link to one; never opens it, so never blocks.
ZP_EXPORT bool IsRegularFile(const std::string& native);

}  // namespace zp
