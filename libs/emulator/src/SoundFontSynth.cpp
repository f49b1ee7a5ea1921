#include "SoundFontSynth.h"

#include "FluidSynthLibrary.h"

#include <zp/ProcessCores.h>
#include <zp/RegularFile.h>

// Only for the library's constants: every call goes through FluidSynthLibrary.
#include <fluidsynth.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cstddef>
#include <cstdlib>

namespace zp::emu {
namespace {

std::atomic<int> g_loadCount{0};

// Selecting programs (a reset selects every channel's) reads their samples in, or lets them go,
// through FluidSynth's cache of sample data, which the lanes share. The cache locks itself, but
// two synthesizers that miss the same samples at once both read them, and it keeps both copies.
// So the first lane to come to a selection of a stretch makes it alone, under this lock, reading
// what is missing; the others find everything in the cache and make it at the same time (one
// after the other, the first reset of a dense score took a tenth of a second). Selections
// outside a stretch take the lock too.
std::mutex g_selecting;

// About what reading a General MIDI SoundFont's presets and instruments allocates.
constexpr std::size_t kLoadArenaBytes = 16u << 20;

int Interpolation(int quality) {
    switch (quality) {
    case 0: return FLUID_INTERP_NONE;
    case 1: return FLUID_INTERP_LINEAR;
    case 2: return FLUID_INTERP_4THORDER;
    default: return FLUID_INTERP_7THORDER;
    }
}

// Reading a SoundFont's structure makes thousands of small allocations. In a new thread's malloc
// arena each one past the arena's end grows it by a page, through a system call that holds up
// every thread of the process (the other lanes load at the same time). Allocating and freeing
// a large stretch first, with a small block above it so that the free space is not given back,
// lets those allocations come from memory the arena already has; the destructor gives it back.
class ArenaReserve {
public:
    explicit ArenaReserve(std::size_t bytes) {
        constexpr std::size_t kChunk = 96 * 1024;  // below malloc's threshold for a mapping of its own
        std::vector<void*> chunks;
        chunks.reserve(bytes / kChunk + 1);
        for (std::size_t n = 0; n < bytes; n += kChunk) chunks.push_back(std::malloc(kChunk));
        m_guard = std::malloc(64);
        for (void* c : chunks) std::free(c);
    }
    ~ArenaReserve() { std::free(m_guard); }
    ArenaReserve(const ArenaReserve&) = delete;
    ArenaReserve& operator=(const ArenaReserve&) = delete;

private:
    void* m_guard = nullptr;
};

}  // namespace

SoundFontSynth& SoundFontSynth::Instance() {
    // Lives for the whole process: audio threads may still render while statics are destroyed.
    static SoundFontSynth* instance = new SoundFontSynth;
    return *instance;
}

int SoundFontSynth::LoadCount() { return g_loadCount.load(); }

void SoundFontSynth::SetPreferredPath(const std::string& path) {
    std::lock_guard lock(m_loadMutex);
    m_preferredPath = path;
}

std::string SoundFontSynth::FindSoundFont() const {
    if (zp::IsRegularFile(m_preferredPath)) return m_preferredPath;
    if (const char* env = std::getenv("ZP_SOUNDFONT"); env && zp::IsRegularFile(env)) return env;
    for (const char* path : {"/usr/share/sounds/sf2/FluidR3_GM.sf2", "/usr/share/sounds/sf2/TimGM6mb.sf2",
                             "/usr/share/sounds/sf2/default-GM.sf2", "/usr/share/soundfonts/default.sf2"})
        if (zp::IsRegularFile(path)) return path;
    return {};
}

int SoundFontSynth::OfflineLanes() {
    // The cores this process may run on, not the machine's: more lanes than cores only take
    // turns, and every stretch waits for the last of them.
    int cores = zp::ProcessCores();
    if (const char* env = std::getenv("ZP_EMU_LANES")) cores = std::atoi(env);
    return std::clamp(cores, 1, kMaxLanes);
}

// Loads the SoundFont at `path` into `synth`; deletes the synthesizer and gives null when that fails.
fluid_synth_t* SoundFontSynth::Loaded(fluid_synth_t* synth, const std::string& path) const {
    // Without selecting programs for the channels: that reads samples, and the lanes load at once.
    // The first content's reset selects them.
    if (synth && m_fluid->sfload(synth, path.c_str(), 0) == FLUID_FAILED) {
        m_fluid->delete_synth(synth);
        return nullptr;
    }
    return synth;
}

bool SoundFontSynth::Ensure(int sampleRate, int interpolationQuality, int lanes) {
    std::lock_guard lock(m_loadMutex);
    lanes = std::clamp(lanes, 1, kMaxLanes);
    if (m_created == 0) {
        m_loadedPath = FindSoundFont();
        if (m_loadedPath.empty()) return false;
    }
    if (!m_settings) {
        const FluidSynthLibrary* fluid = FluidSynthLibrary::Get();
        if (!fluid) return false;
        fluid->set_log_function(FLUID_WARN, nullptr, nullptr);
        fluid->set_log_function(FLUID_INFO, nullptr, nullptr);
        fluid->set_log_function(FLUID_DBG, nullptr, nullptr);
        m_settings = fluid->new_settings();
        if (!m_settings) return false;
        fluid->settings_setnum(m_settings, "synth.gain", 0.5);
        fluid->settings_setint(m_settings, "synth.polyphony", 128);
        // Only the samples of the programs in use are read, when a channel selects them: a
        // ringtone uses a few of the SoundFont's instruments.
        fluid->settings_setint(m_settings, "synth.dynamic-sample-loading", 1);
        // A ringtone chip has no room effects; without them a stop is silent at once, and the
        // lanes' outputs add up to one synthesizer's.
        fluid->settings_setint(m_settings, "synth.reverb.active", 0);
        fluid->settings_setint(m_settings, "synth.chorus.active", 0);
        m_fluid = fluid;
    }
    if (m_created < lanes) {
        m_fluid->settings_setnum(m_settings, "synth.sample-rate", sampleRate);
        // The synthesizers are made one after the other (FluidSynth's set-up shares state between
        // them), then each missing lane loads its own copy of the SoundFont, all at the same time.
        std::array<fluid_synth_t*, kMaxLanes> made{};
        for (int i = m_created; i < lanes; ++i) made[i] = m_fluid->new_synth(m_settings);
        std::vector<std::thread> loaders;
        for (int i = m_created + 1; i < lanes; ++i)
            loaders.emplace_back([this, i, &made] {
                const ArenaReserve reserve(kLoadArenaBytes);
                made[i] = Loaded(made[i], m_loadedPath);
            });
        made[m_created] = Loaded(made[m_created], m_loadedPath);
        for (auto& t : loaders) t.join();
        if (made[m_created]) ++g_loadCount;  // the lanes load together: one load of the device's
        for (int i = m_created; i < lanes && made[i]; ++i) {
            m_lanes[i].synth.store(made[i]);
            // A new lane's thread waits for the stretch after the last one published: a lane not
            // yet in use when a stretch is published sits it out.
            if (i > 0) m_workers.emplace_back([this, i, job = UnpackJob(m_job.load()).number] { WorkerLoop(i, job); });
            m_created = i + 1;
        }
        // A lane after one that failed is not used: the lanes in use are always the first ones.
        for (int i = m_created; i < lanes; ++i)
            if (made[i]) m_fluid->delete_synth(made[i]);
        if (m_created == 0) return false;
        if (m_rate == 0) m_rate = sampleRate;
    }
    if (m_rate != sampleRate) {
        for (int i = 0; i < m_created; ++i) m_fluid->set_sample_rate(m_lanes[i].synth.load(), static_cast<float>(sampleRate));
        m_rate = sampleRate;
    }
    const int use = std::min(lanes, m_created);
    for (int i = 0; i < m_created; ++i) {
        fluid_synth_t* synth = m_lanes[i].synth.load();
        m_fluid->set_interp_method(synth, -1, Interpolation(interpolationQuality));
        // A lane leaving use falls silent and forgets its channels' state.
        if (i >= use && i < m_active.load()) {
            m_fluid->all_sounds_off(synth, -1);
            Apply(synth, Message{0, Kind::Reset, 0, 0, 0});
        }
    }
    m_active.store(use);
    return true;
}

int SoundFontSynth::RouteNote(int channel) {
    const int lanes = m_active.load();
    if (lanes <= 1) return 0;
    const auto ch = static_cast<size_t>(channel);
    if (m_pinned[ch] && m_channelLane[ch] >= 0 && m_channelLane[ch] < lanes) return m_channelLane[ch];
    // The least loaded lane, the last of equals: lane 0 renders on the calling thread, which also
    // reads the score and sums the lanes, so it takes a note only when it is the lightest.
    int best = lanes - 1;
    for (int i = lanes - 2; i >= 0; --i)
        if (m_laneLoad[static_cast<size_t>(i)] < m_laneLoad[static_cast<size_t>(best)]) best = i;
    if (m_pinned[ch]) m_channelLane[ch] = static_cast<std::int8_t>(best);
    m_laneLoad[static_cast<size_t>(best)] += 2;  // a note starts a voice or two; the next render tells
    return best;
}

bool SoundFontSynth::IsSelection(const Message& m) {
    return m.kind == Kind::Reset || (m.kind == Kind::Midi && (m.status & 0xF0) == 0xC0);
}

void SoundFontSynth::Apply(fluid_synth_t* synth, const Message& m) const {
    if (IsSelection(m)) {
        std::lock_guard lock(g_selecting);
        Dispatch(synth, m);
    } else {
        Dispatch(synth, m);
    }
}

void SoundFontSynth::Select(fluid_synth_t* synth, const Message& m, int index) {
    if (m_selectionsLed.load(std::memory_order_acquire) <= index) {
        std::unique_lock lock(g_selecting);
        // A lane reaches its selections in order, so the count is `index` here unless another
        // lane made this one meanwhile.
        if (m_selectionsLed.load(std::memory_order_relaxed) <= index) {
            Dispatch(synth, m);
            m_selectionsLed.store(index + 1, std::memory_order_release);
            return;
        }
    }
    Dispatch(synth, m);
}

void SoundFontSynth::Dispatch(fluid_synth_t* synth, const Message& m) const {
    const FluidSynthLibrary& f = *m_fluid;
    switch (m.kind) {
    case Kind::Reset: f.system_reset(synth); return;
    case Kind::SoundOff: f.all_sounds_off(synth, -1); return;
    case Kind::Midi: break;
    }
    const int ch = m.status & 0x0F;
    switch (m.status & 0xF0) {
    case 0x80: f.noteoff(synth, ch, m.data1); break;
    case 0x90: f.noteon(synth, ch, m.data1, m.data2); break;
    case 0xA0: f.key_pressure(synth, ch, m.data1, m.data2); break;
    case 0xB0: f.cc(synth, ch, m.data1, m.data2); break;
    case 0xC0: f.program_change(synth, ch, m.data1); break;
    case 0xD0: f.channel_pressure(synth, ch, m.data1); break;
    case 0xE0: f.pitch_bend(synth, ch, m.data1 | (m.data2 << 7)); break;
    default: break;
    }
}

void SoundFontSynth::Post(int lane, const Message& m) {
    Lane& l = m_lanes[static_cast<size_t>(lane)];
    fluid_synth_t* synth = l.synth.load();
    if (!synth) return;
    if (m_batching) l.queue.push_back(m);
    else Apply(synth, m);
}

void SoundFontSynth::Send(unsigned char status, unsigned char data1, unsigned char data2) {
    const int lanes = m_active.load();
    if (lanes <= 0) return;
    const Message m{m_cursor, Kind::Midi, status, data1, data2};
    const int ch = status & 0x0F;
    const int kind = status & 0xF0;
    const std::uint8_t key = data1 & 0x7F;
    auto& noteLane = m_noteLane[static_cast<size_t>(ch)][key];
    switch (kind) {
    case 0x90:
        if (data2 != 0) {
            noteLane = static_cast<std::uint8_t>(RouteNote(ch));
            Post(noteLane, m);
            return;
        }
        [[fallthrough]];  // a note-on of velocity 0 releases the key
    case 0x80:
    case 0xA0:
        // The lane that started the key, even if the lanes in use changed since.
        Post(noteLane, m);
        return;
    case 0xB0:
        // Bank select to a drum bank, portamento, its control, legato and mono mode make a
        // channel's notes depend on each other: from then on they stay on one lane.
        if ((data1 == 0 && data2 >= 120) || (data1 == 65 && data2 >= 64) || data1 == 84 || (data1 == 68 && data2 >= 64) ||
            data1 == 126)
            m_pinned[static_cast<size_t>(ch)] = true;
        break;
    default: break;
    }
    for (int i = 0; i < lanes; ++i) Post(i, m);
}

void SoundFontSynth::SystemReset() {
    m_pinned.fill(false);
    m_pinned[9] = true;  // the drum channel
    m_channelLane.fill(-1);
    const int lanes = m_active.load();
    for (int i = 0; i < lanes; ++i) Post(i, Message{m_cursor, Kind::Reset, 0, 0, 0});
}

void SoundFontSynth::AllSoundOff() {
    const int lanes = m_active.load();
    for (int i = 0; i < lanes; ++i) Post(i, Message{m_cursor, Kind::SoundOff, 0, 0, 0});
}

void SoundFontSynth::Begin() {
    m_batching = true;
    m_cursor = 0;
}

// Renders one lane's stretch, each queued message at its frame.
void SoundFontSynth::RenderLane(Lane& lane, int frames) {
    fluid_synth_t* synth = lane.synth.load();
    lane.left.resize(static_cast<size_t>(frames));
    lane.right.resize(static_cast<size_t>(frames));
    // A synthesizer without voices gives silence: such stretches are not rendered.
    auto render = [&](int from, int to) {
        if (to <= from) return;
        if (m_fluid->active_voice_count(synth) > 0) {
            m_fluid->write_float(synth, to - from, lane.left.data(), from, 1, lane.right.data(), from, 1);
        } else {
            std::fill(lane.left.begin() + from, lane.left.begin() + to, 0.0f);
            std::fill(lane.right.begin() + from, lane.right.begin() + to, 0.0f);
        }
    };
    int at = 0, selections = 0;
    for (const Message& m : lane.queue) {
        const int until = std::min(m.frame, frames);
        render(at, until);
        at = std::max(at, until);
        // Every lane in use gets the same selections in the same order.
        if (IsSelection(m)) Select(synth, m, selections++);
        else Dispatch(synth, m);
    }
    render(at, frames);
    lane.queue.clear();
    m_laneLoad[static_cast<size_t>(&lane - m_lanes.data())] = m_fluid->active_voice_count(synth);
}

// Waits a short while by spinning before sleeping: the next stretch usually follows within
// microseconds during offline rendering, and a sleeping thread takes far longer to wake.
template <class Ready>
static bool SpinFor(Ready ready) {
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(2);
    for (int i = 1;; ++i) {
        if (ready()) return true;
        if (i % 64 == 0) {
            if (std::chrono::steady_clock::now() >= until) return ready();
            std::this_thread::yield();
        }
    }
}

bool SoundFontSynth::TakeAndRender(int lane, const Job& job) {
    Lane& l = m_lanes[static_cast<size_t>(lane)];
    // Stretch numbers only grow: a lane is free for this stretch while it was last taken for an
    // earlier one. A thread that saw a stretch late finds every lane of it taken.
    std::uint64_t last = l.claimed.load(std::memory_order_relaxed);
    do {
        if (last >= job.number) return false;
    } while (!l.claimed.compare_exchange_weak(last, job.number, std::memory_order_acq_rel, std::memory_order_relaxed));
    RenderLane(l, job.frames);
    l.rendered.store(job.number, std::memory_order_release);
    // The stretch is not over before this count reaches zero, so no count of it reaches the next.
    if (m_jobPending.fetch_sub(1, std::memory_order_acq_rel) == 1) {
        std::lock_guard lock(m_poolMutex);
        m_poolDone.notify_one();
    }
    return true;
}

void SoundFontSynth::WorkerLoop(int lane, std::uint64_t seen) {
    auto published = [&] { return UnpackJob(m_job.load(std::memory_order_acquire)).number != seen; };
    for (;;) {
        if (!SpinFor(published)) {
            std::unique_lock lock(m_poolMutex);
            ++m_sleepers;
            m_poolWake.wait(lock, published);
            --m_sleepers;
        }
        const Job job = UnpackJob(m_job.load(std::memory_order_acquire));
        seen = job.number;
        // Its own lane first, then any other that no thread has taken yet, from the last (the
        // caller's thread takes from the first).
        if (lane < job.lanes) TakeAndRender(lane, job);
        for (int i = job.lanes - 1; i > 0; --i)
            if (i != lane) TakeAndRender(i, job);
    }
}

void SoundFontSynth::Finish(float* left, float* right, int frames) {
    m_batching = false;
    m_cursor = 0;
    const int lanes = m_active.load();
    if (lanes <= 0 || frames <= 0) {
        for (auto& l : m_lanes) l.queue.clear();
        std::fill(left, left + std::max(frames, 0), 0.0f);
        std::fill(right, right + std::max(frames, 0), 0.0f);
        return;
    }
    const Job job{UnpackJob(m_job.load(std::memory_order_relaxed)).number + 1, lanes, frames};
    m_jobPending.store(lanes, std::memory_order_relaxed);
    m_selectionsLed.store(0, std::memory_order_relaxed);
    if (lanes > 1) {
        std::lock_guard lock(m_poolMutex);  // a worker going to sleep sees the new stretch or is woken
        m_job.store(PackJob(job), std::memory_order_release);
        if (m_sleepers > 0) m_poolWake.notify_all();
    } else {
        m_job.store(PackJob(job), std::memory_order_relaxed);
    }
    TakeAndRender(0, job);
    std::copy_n(m_lanes[0].left.data(), frames, left);
    std::copy_n(m_lanes[0].right.data(), frames, right);
    if (lanes == 1) return;
    // Each lane is added as soon as it and the lanes before it are done, while the others still
    // render; always in the lanes' order, so the sum does not depend on which finishes first.
    int next = 1;
    auto addDone = [&] {
        for (; next < lanes && m_lanes[static_cast<size_t>(next)].rendered.load(std::memory_order_acquire) == job.number; ++next) {
            const float* l = m_lanes[static_cast<size_t>(next)].left.data();
            const float* r = m_lanes[static_cast<size_t>(next)].right.data();
            for (int f = 0; f < frames; ++f) {
                left[f] += l[f];
                right[f] += r[f];
            }
        }
        return next == lanes;
    };
    // Lanes whose threads have not started on them yet are rendered here, from the first.
    for (int i = 1; i < lanes; ++i) {
        addDone();
        TakeAndRender(i, job);
    }
    // The stretch ends once every lane is rendered and counted, so that no count from it reaches
    // the next one.
    if (!SpinFor([&] { return addDone() && m_jobPending.load(std::memory_order_acquire) == 0; })) {
        {
            std::unique_lock lock(m_poolMutex);
            m_poolDone.wait(lock, [&] { return m_jobPending.load(std::memory_order_acquire) == 0; });
        }
        addDone();  // each lane was marked rendered before it was counted
    }
}

}  // namespace zp::emu
