// zp-bench SUBCOMMAND ARGS...: runs one measurement of our code and prints its figure (seconds,
// unless the subcommand says otherwise) on stdout. scripts/bench.sh repeats it, takes medians and
// compares with a peer program doing the same work.
#include <cstdio>
#include <cstring>
#include <map>
#include <string>

#include "BenchCommands.h"

int main(int argc, char** argv) {
    const std::map<std::string, BenchCommand> commands = {
        {"decode", BenchDecode},       {"playback-cpu", BenchPlaybackCpu}, {"parameq", BenchParamEq},
        {"subtitle", BenchSubtitle},   {"sami-open", BenchSamiOpen}, {"open", BenchOpen},                {"seek", BenchSeek},
        {"duration", BenchDuration},        {"photo-open", BenchPhotoOpen},
        {"photo-repaint", BenchPhotoRepaint}, {"image-open", BenchImageOpen}, {"gif-cpu", BenchGifCpu},
        {"peer-time", BenchPeerTime},  {"peer-cpu", BenchPeerCpu},     {"write-midi", BenchWriteMidi},
        {"write-ringtone", BenchWriteRingtone}, {"idle-cpu", BenchIdleCpu},
        {"spectrum", BenchSpectrum},   {"visual-callback", BenchVisualCallback}, {"visual-cpu", BenchVisualCpu},
    };
    if (argc < 2 || !commands.count(argv[1])) {
        std::fprintf(stderr, "usage: zp-bench COMMAND ARGS...\ncommands:");
        for (const auto& c : commands) std::fprintf(stderr, " %s", c.first.c_str());
        std::fprintf(stderr, "\n");
        return 2;
    }
    double figure = -1;
    int rc = commands.at(argv[1])(argc - 2, argv + 2, figure);
    if (rc != 0 || figure < 0) {
        std::fprintf(stderr, "zp-bench %s: failed (%d)\n", argv[1], rc);
        return rc ? rc : 1;
    }
    std::printf("%.6f\n", figure);
    return 0;
}
