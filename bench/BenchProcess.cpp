// Peer programs run as child processes: their wall time or their CPU time, and the MIDI input of
// the duration measurement.
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>

#include "BenchCommands.h"
#include "midi_writer.h"

namespace {

// Runs argv[0..] with its output discarded; wall and CPU seconds of the child, and its peak
// resident size in megabytes.
bool RunChild(int argc, char** argv, double& wall, double& cpu, double* peakMb = nullptr) {
    if (argc < 1) return false;
    auto start = std::chrono::steady_clock::now();
    pid_t pid = fork();
    if (pid < 0) return false;
    if (pid == 0) {
        if (!freopen("/dev/null", "r", stdin)) _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[0], argv);
        _exit(127);
    }
    int status = 0;
    rusage ru{};
    if (wait4(pid, &status, 0, &ru) != pid) return false;
    wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    cpu = ru.ru_utime.tv_sec + ru.ru_stime.tv_sec + (ru.ru_utime.tv_usec + ru.ru_stime.tv_usec) / 1e6;
    if (peakMb) *peakMb = double(ru.ru_maxrss) / 1024.0;  // kilobytes on Linux
    return WIFEXITED(status) && WEXITSTATUS(status) == 0;
}

}  // namespace

int BenchPeerTime(int argc, char** argv, double& figure) {
    double wall = 0, cpu = 0;
    if (!RunChild(argc, argv, wall, cpu)) return 3;
    figure = wall;
    return 0;
}

int BenchPeerCpu(int argc, char** argv, double& figure) {
    double wall = 0, cpu = 0;
    if (!RunChild(argc, argv, wall, cpu)) return 3;
    figure = cpu;
    return 0;
}

int BenchPeerRss(int argc, char** argv, double& figure) {
    double wall = 0, cpu = 0, peak = 0;
    if (!RunChild(argc, argv, wall, cpu, &peak)) return 3;
    figure = peak;
    return 0;
}

namespace {

// CPU seconds (all threads, user and system) a running process has used so far; -1 when it is gone.
double ProcessCpu(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    if (!std::getline(in, line)) return -1;
    // The fields after the command name (which is in parentheses and may hold spaces).
    std::istringstream rest(line.substr(line.rfind(')') + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    for (int i = 3; i <= 15 && rest >> field; ++i) {
        if (i == 14) utime = std::stoull(field);
        if (i == 15) stime = std::stoull(field);
    }
    return static_cast<double>(utime + stime) / static_cast<double>(sysconf(_SC_CLK_TCK));
}

}  // namespace

// SETTLE MEASURE CMD ARGS...: starts the program, lets it settle for SETTLE seconds (open its file,
// show it), then reports the share of one core it used over the next MEASURE seconds, and ends it.
int BenchIdleCpu(int argc, char** argv, double& figure) {
    if (argc < 3) return 2;
    const double settle = std::atof(argv[0]), measure = std::atof(argv[1]);
    if (settle < 0 || measure <= 0) return 2;
    pid_t pid = fork();
    if (pid < 0) return 3;
    if (pid == 0) {
        if (!freopen("/dev/null", "r", stdin)) _exit(126);
        freopen("/dev/null", "w", stdout);
        freopen("/dev/null", "w", stderr);
        execvp(argv[2], argv + 2);
        _exit(127);
    }
    std::this_thread::sleep_for(std::chrono::duration<double>(settle));
    const double before = ProcessCpu(pid);
    auto start = std::chrono::steady_clock::now();
    std::this_thread::sleep_for(std::chrono::duration<double>(measure));
    const double after = ProcessCpu(pid);
    const double wall = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
    kill(pid, SIGKILL);
    int status = 0;
    waitpid(pid, &status, 0);
    if (before < 0 || after < 0) return 3;  // it ended on its own: nothing idle was measured
    figure = (after - before) / wall;
    return 0;
}

// OUT BYTES: a format 1 MIDI file of about BYTES bytes (four tracks of notes, tempo changes).
int BenchWriteMidi(int argc, char** argv, double& figure) {
    if (argc < 2) return 2;
    const long target = std::atol(argv[1]);
    std::vector<zp::test::MidiTrack> tracks(4);
    tracks[0].Tempo(0, 500000);
    long written = 0;
    int n = 0;
    while (written < target) {
        for (int t = 1; t < 4; ++t) {
            tracks[static_cast<size_t>(t)].NoteOn(n % 7 ? 10 : 0, t, 48 + (n * 5 + t) % 36, 90);
            tracks[static_cast<size_t>(t)].NoteOff(60, t, 48 + (n * 5 + t) % 36);
        }
        if (n % 50 == 0) tracks[0].Tempo(240, 400000 + (n % 7) * 50000);
        written += 3 * 8;
        ++n;
    }
    for (auto& t : tracks) t.End(0);
    if (!zp::test::WriteFile(argv[0], zp::test::WriteMidiFile(1, 480, tracks))) return 3;
    figure = 0;
    return 0;
}

// OUT SECONDS: a ringtone-like MIDI file: a lead melody in eighths, a bass in quarters, a chord
// every bar and a drum pattern, at 120 beats a minute.
int BenchWriteRingtone(int argc, char** argv, double& figure) {
    if (argc < 2) return 2;
    const int seconds = std::atoi(argv[1]);
    if (seconds <= 0 || seconds > 3600) return 2;
    const int tpq = 480, eighth = tpq / 2, bars = seconds / 2;  // one 4/4 bar lasts 2 s
    std::vector<zp::test::MidiTrack> tracks(5);
    tracks[0].Tempo(0, 500000).TimeSignature(0, 4, 2);
    tracks[1].Program(0, 0, 80);   // lead
    tracks[2].Program(0, 1, 33);   // bass
    tracks[3].Program(0, 2, 4);    // chords
    const int scale[8] = {0, 2, 4, 5, 7, 9, 11, 12};
    for (int bar = 0; bar < bars; ++bar) {
        const int root = 60 + (bar % 4 == 1 ? 5 : bar % 4 == 2 ? 7 : bar % 4 == 3 ? -3 : 0);
        for (int i = 0; i < 8; ++i) {
            const int key = root + scale[(i * 3 + bar) % 8];
            tracks[1].NoteOn(0, 0, key, 100).NoteOff(eighth, 0, key);
            tracks[4].NoteOn(0, 9, i % 4 == 2 ? 38 : (i % 4 == 0 ? 36 : 42), 90).NoteOff(eighth, 9, i % 4 == 2 ? 38 : (i % 4 == 0 ? 36 : 42));
        }
        for (int q = 0; q < 4; ++q) tracks[2].NoteOn(0, 1, root - 24, 100).NoteOff(tpq, 1, root - 24);
        tracks[3].NoteOn(0, 2, root - 12, 70).NoteOn(0, 2, root - 8, 70).NoteOn(0, 2, root - 5, 70);
        tracks[3].NoteOff(4 * tpq, 2, root - 12).NoteOff(0, 2, root - 8).NoteOff(0, 2, root - 5);
    }
    for (auto& t : tracks) t.End(0);
    if (!zp::test::WriteFile(argv[0], zp::test::WriteMidiFile(1, tpq, tracks))) return 3;
    figure = 0;
    return 0;
}
