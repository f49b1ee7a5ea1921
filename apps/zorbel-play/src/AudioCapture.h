// --audio-capture: records what the null sound device plays, written as a WAV file at the end.
#pragma once

#include <string>

void BeginAudioCapture();
bool FinishAudioCapture(const std::string& path);
