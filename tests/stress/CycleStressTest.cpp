// Many SetMediaFile switches between every kind of file, with play, seek and stop in between at
// random (a fixed seed): nothing crashes, every thread and descriptor a file brought goes with it,
// and resident memory stays where it was once the process had warmed up.
#include "StressSupport.h"

#include <cstdio>
#include <random>

using namespace zp::stress;

namespace {

class CycleStressTest : public HostFixture {};

}  // namespace

TEST_F(CycleStressTest, SetMediaFileAlternationLeavesNothingBehind) {
    // ZP_STRESS_CYCLES shortens the run (the CI's short form).
    // 3,000 switches: the threads each medium starts must leave no allocator arenas growing, so
    // resident memory after them stays within a tenth of what it was after the first 100.
    const int cycles = std::max(12, CountFromEnv("ZP_STRESS_CYCLES", 3000));
    const int warmUp = std::min(100, cycles / 2);
    MediaFiles files;
    struct Entry {
        std::string path;
        int type;
    };
    const std::vector<Entry> entries = {
        {files.Video(3.0), 3}, {files.Audio(3.0), 4}, {files.Ringtone(3000), 4},
        {files.Photo(), 2},    {files.AnimatedGif(), 2}, {files.Missing(), 3},
    };
    for (const Entry& e : entries) ASSERT_FALSE(e.path.empty());

    // Each kind once, played and stopped: every process-wide helper it starts (the multimedia
    // timer, the sound device, the synthesizer, the emulator's event thread) stays, and what runs
    // after that is the floor.
    for (const Entry& e : entries) {
        Open(e.path, e.type);
        m_pHost->MediaPlay();
        Pump(150);
        m_pHost->MediaStop();
    }
    m_pHost->CleanMedia();
    Pump(100);
    const int startThreads = ThreadCount();
    const int startDescriptors = OpenDescriptors();

    std::mt19937 rng(20261226);
    long warmResident = 0;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        const Entry& e = entries[static_cast<size_t>(cycle) % entries.size()];
        SCOPED_TRACE("cycle " + std::to_string(cycle) + ": " + e.path);
        Open(e.path, e.type);
        const int actions = static_cast<int>(rng() % 4);
        for (int a = 0; a < actions; ++a) {
            switch (rng() % 3) {
            case 0: m_pHost->MediaPlay(); break;
            case 1: {
                const LONGLONG duration = m_pHost->GetDuration();
                m_pHost->SetCurrentPos(duration > 0 ? static_cast<LONGLONG>(rng() % static_cast<unsigned>(duration / 10000 + 1)) * 10000 : 0);
                break;
            }
            default: m_pHost->MediaStop(); break;
            }
            Pump(static_cast<int>(rng() % 30));
        }
        if (cycle + 1 == warmUp) {
            // Measured in the state the end is measured in: nothing open, its threads gone.
            m_pHost->CleanMedia();
            PumpUntil([&] { return ThreadCount() <= startThreads; }, 5000);
            warmResident = ResidentKiB();
        }
        if (std::getenv("ZP_STRESS_VERBOSE") && cycle % 25 == 0) std::printf("cycle %d: %ld KiB, %d threads, %d fds\n", cycle, ResidentKiB(), ThreadCount(), OpenDescriptors());
    }
    m_pHost->CleanMedia();
    EXPECT_TRUE(PumpUntil([&] { return ThreadCount() <= startThreads; }, 10000))
        << ThreadCount() << " threads, " << startThreads << " before the cycles";
    EXPECT_TRUE(PumpUntil([&] { return OpenDescriptors() <= startDescriptors; }, 10000))
        << OpenDescriptors() << " descriptors, " << startDescriptors << " before the cycles";
    if (!SanitizerAllocator() && cycles >= 2 * warmUp) {
        const long resident = ResidentKiB();
        EXPECT_LE(resident, warmResident + warmResident / 10)
            << "resident " << resident << " KiB after " << cycles << " cycles, " << warmResident << " KiB after " << warmUp;
    }
    ExpectHostStillPlays(files);
}
