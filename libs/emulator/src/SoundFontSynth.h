// The process-wide General MIDI synthesizer: FluidSynth with a SoundFont loaded once, on the
// first time something has to sound. The FluidSynth library itself is opened at that moment too.
//
// For offline rendering the voices are shared out over several FluidSynth instances ("lanes"),
// each with its own copy of the SoundFont and its own thread, and their outputs are summed: a
// FluidSynth instance renders its voices on one core, and with the room effects off the sum of
// the lanes is the output one instance would give. Channel messages go to every lane; a note goes
// to the first lane with room for it (so a light score plays on one), and its release and key
// pressure follow it there. Channels whose notes depend on each other (drums with their exclusive
// classes, mono, legato, portamento) keep all their notes on one lane.
//
// Each lane has a thread that renders it, but a stretch does not wait for a thread that is late
// (the machine's other work took its core): a lane still untouched when another thread has done
// its own is rendered by that thread instead, the caller's among them. A lane renders on one
// thread at a time and its output does not depend on which, and the lanes are summed in their
// order: the output is the same whichever thread rendered what.
#pragma once

#include <array>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct _fluid_synth_t;
struct _fluid_hashtable_t;

namespace zp::emu {

class FluidSynthLibrary;

class SoundFontSynth {
public:
    static constexpr int kMaxLanes = 12;
    static constexpr int kVoicesPerLane = 8;  // voices a lane takes before notes go to the next
    static constexpr int kMaxStretchFrames = 1 << 20;  // the most frames Finish renders at one go

    static SoundFontSynth& Instance();

    // Creates the synthesizer and loads the SoundFont the first time; later calls only adjust
    // the rate and interpolation. `lanes` asks for that many instances (1 for a sound device);
    // missing ones are created and loaded in parallel. Returns false when FluidSynth cannot be
    // opened or no SoundFont loaded; a lane that cannot be loaded leaves fewer lanes in use.
    bool Ensure(int sampleRate, int interpolationQuality, int lanes = 1);
    bool IsReady() const { return m_active.load() > 0; }
    int Lanes() const { return m_active.load(); }
    // Lanes worth using for offline rendering on this machine.
    static int OfflineLanes();

    void SetPreferredPath(const std::string& path);
    static int LoadCount();  // times this process loaded the SoundFont (its lanes load together)

    // MIDI channel messages and resets; no effect before Ensure succeeded. Between Begin and
    // Finish they are queued and take effect at the frame reached then; otherwise at once.
    void Send(unsigned char status, unsigned char data1, unsigned char data2);
    void SystemReset();
    void AllSoundOff();

    // One stretch of output: Begin, then messages and Advance calls as the score is read, then
    // Finish, which renders the `frames` frames (the sum of the Advance calls, at most
    // kMaxStretchFrames) into the buffers.
    void Begin();
    void Advance(int frames) { m_cursor += frames; }
    void Finish(float* left, float* right, int frames);

private:
    enum class Kind : std::uint8_t { Midi, Reset, SoundOff };
    struct Message {
        int frame;
        Kind kind;
        std::uint8_t status, data1, data2;
    };
    struct Lane {
        std::atomic<_fluid_synth_t*> synth{nullptr};
        std::vector<Message> queue;
        std::vector<float> left, right;
        std::atomic<std::uint64_t> claimed{0};   // the last stretch a thread took this lane for
        std::atomic<std::uint64_t> rendered{0};  // the last stretch this lane was rendered for
    };
    // What a stretch asks, published in one word so that a thread sees its number, lanes and
    // frames together: the number in the high bits, the lanes in use, the frames.
    static constexpr int kFrameBits = 20, kLaneBits = 4;
    static_assert(kMaxStretchFrames <= (1 << kFrameBits) && kMaxLanes < (1 << kLaneBits));
    struct Job {
        std::uint64_t number;
        int lanes, frames;
    };
    static std::uint64_t PackJob(const Job& j) {
        return j.number << (kFrameBits + kLaneBits) | static_cast<std::uint64_t>(j.lanes) << kFrameBits |
               static_cast<std::uint64_t>(j.frames);
    }
    static Job UnpackJob(std::uint64_t w) {
        return Job{w >> (kFrameBits + kLaneBits), static_cast<int>(w >> kFrameBits) & ((1 << kLaneBits) - 1),
                   static_cast<int>(w & ((1u << kFrameBits) - 1))};
    }

    SoundFontSynth() = default;
    std::string FindSoundFont() const;
    _fluid_synth_t* Loaded(_fluid_synth_t* synth, const std::string& path) const;
    void Post(int lane, const Message& m);
    static bool IsSelection(const Message& m);  // a reset or a program change
    void Apply(_fluid_synth_t* synth, const Message& m) const;     // outside a stretch
    void Select(_fluid_synth_t* synth, const Message& m, int index);  // a lane's `index`th selection of the stretch
    void Dispatch(_fluid_synth_t* synth, const Message& m) const;
    void RenderLane(Lane& lane, int frames);
    // Takes lane `lane` for stretch `job` if no thread has yet, renders it and counts it done.
    bool TakeAndRender(int lane, const Job& job);
    void WorkerLoop(int lane, std::uint64_t seen);  // `seen`: the last stretch published before it
    int RouteNote(int channel);

    std::mutex m_loadMutex;
    std::string m_preferredPath;
    std::string m_loadedPath;
    const FluidSynthLibrary* m_fluid = nullptr;  // set before the first lane, never changes after
    _fluid_hashtable_t* m_settings = nullptr;
    std::array<Lane, kMaxLanes> m_lanes;
    std::atomic<int> m_active{0};  // lanes in use: they are the first ones, each with a synth
    int m_created = 0;             // lanes with a synth
    int m_rate = 0;

    // Routing, under the device's lock like every message.
    bool m_batching = false;
    int m_cursor = 0;
    std::array<std::array<std::uint8_t, 128>, 16> m_noteLane{};
    std::array<std::int8_t, 16> m_channelLane{-1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1, -1};
    std::array<int, kMaxLanes> m_laneLoad{};  // voices of each lane: at its last render, and notes sent since
    std::array<bool, 16> m_pinned{false, false, false, false, false, false, false, false, false, true};  // drums on 10

    // The lanes after the first have threads of their own; the caller's renders the first.
    std::vector<std::thread> m_workers;
    std::mutex m_poolMutex;
    std::condition_variable m_poolWake, m_poolDone;
    std::atomic<std::uint64_t> m_job{0};  // the last stretch published, packed (PackJob)
    std::atomic<int> m_jobPending{0};     // lanes of the stretch not yet rendered
    std::atomic<int> m_selectionsLed{0};  // selections of the stretch that some lane made first
    int m_sleepers = 0;                   // workers asleep, under m_poolMutex
};

}  // namespace zp::emu
