// The media files of a folder, in name order: what PageDown and PageUp (and, among the pictures,
// Left and Right over a photo) step through, and what the built-in file list shows. Paths are the
// operating system's bytes, so names that are not UTF-8 are listed and opened as they are.
#pragma once

#include "MediaKind.h"  // LowerExtension

#include <string>
#include <vector>

// Whether a file name has the extension of a medium zorbel-play shows or plays.
bool IsMediaFileName(const std::string& name);
// Name order as people read it: letters without regard to case, runs of digits by their value
// ("2.jpg" before "10.jpg"), then the bytes themselves so the order is total.
bool NameLess(const std::string& a, const std::string& b);
// The regular media files of a folder, full paths in name order; empty when it cannot be read.
std::vector<std::string> MediaFilesInFolder(const std::string& folder);
// The SAMI subtitle files (".smi" in any case) of a folder, full paths in name order.
std::vector<std::string> SubtitleFilesInFolder(const std::string& folder);
// Whether the player finds a subtitle file for the video: one beside it with its name and ".smi",
// letters in any case.
bool HasSubtitleFileBeside(const std::string& video);
// The folders inside a folder (hidden ones, whose names start with a dot, left out), full paths in
// name order; empty when it cannot be read.
std::vector<std::string> SubfoldersOf(const std::string& folder);
// The folder part of a path ("." for a bare name).
std::string FolderOf(const std::string& path);
// The name part of a path.
std::string NameOf(const std::string& path);
