// The measurements of zp-bench. Each takes its arguments and sets `figure`; 0 on success.
#pragma once

using BenchCommand = int (*)(int argc, char** argv, double& figure);

int BenchDecode(int argc, char** argv, double& figure);       // FILE W H: seconds, graph without clock
int BenchPlaybackCpu(int argc, char** argv, double& figure);  // FILE W H SECONDS: CPU seconds, real time
int BenchParamEq(int argc, char** argv, double& figure);      // RAW.s16 (48 kHz stereo): seconds, ten bands
int BenchSubtitle(int argc, char** argv, double& figure);     // FRAMES: milliseconds per 1080p frame
int BenchSamiOpen(int argc, char** argv, double& figure);     // FILE [CUES]: seconds to open a SAMI file
int BenchOpen(int argc, char** argv, double& figure);         // FILE: seconds to the first frame on screen
int BenchSeek(int argc, char** argv, double& figure);         // FILE POS_S: seconds to the new frame
int BenchDuration(int argc, char** argv, double& figure);     // FILE: seconds of GetMmfDuration
int BenchPhotoOpen(int argc, char** argv, double& figure);    // FILE W H: seconds to the first fitted paint
int BenchImageOpen(int argc, char** argv, double& figure);    // FILE W H: seconds of load and fitted draw
int BenchPhotoRepaint(int argc, char** argv, double& figure); // FILE W H: seconds of one repaint
int BenchGifCpu(int argc, char** argv, double& figure);       // FILE SECONDS: CPU share of one core
int BenchSpectrum(int argc, char** argv, double& figure);     // N W H FRAMES [GRID]: median microseconds of DrawSpectrum
int BenchVisualCallback(int argc, char** argv, double& figure); // CALLS: median microseconds of the sample callback
int BenchVisualCpu(int argc, char** argv, double& figure);    // FILE VIEWTYPE SECONDS: CPU seconds of audio playback
int BenchPeerTime(int argc, char** argv, double& figure);     // CMD ARGS...: wall seconds of a peer run
int BenchPeerCpu(int argc, char** argv, double& figure);      // CMD ARGS...: CPU seconds of a peer run
int BenchIdleCpu(int argc, char** argv, double& figure);      // SETTLE MEASURE CMD ARGS...: share of a core a running program uses
int BenchWriteMidi(int argc, char** argv, double& figure);    // OUT BYTES: writes a MIDI input (figure 0)
int BenchWriteRingtone(int argc, char** argv, double& figure); // OUT SECONDS: writes a ringtone-like MIDI file (figure 0)
