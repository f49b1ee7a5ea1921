/*
 * Turns loaded contents into 16-bit stereo sound, either pulled by an audio stream or asked for
 * through Generate, with one mutex guarding the device's state. EmuInitialize stores the record
 * and leaves the state at Emulator, Initialize raises it to Device, and only there is content
 * loaded, started or rendered. Load and PhraseSetData turn images into players, StartPlayer
 * readies the synthesizer and sets a player going, and Pull or Generate run RenderLocked, which
 * drives the playing ones block by block. Events raised while rendering are collected in a list
 * and posted after the mutex is released, so a callback may call back into the device.
 */
#include "EmuDevice.h"

#include "SoundFontSynth.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#if defined(__x86_64__)
#include <emmintrin.h>
#endif

namespace zp::emu {
namespace {

constexpr int kBlockFrames = 64;  // score events are placed to this many frames
// Must stay a multiple of kBlockFrames (now 256 blocks): a full stretch that ended inside a block
// would hand the synthesizer a short one and put the lanes out of step.
constexpr int kStretchFrames = 16384;  // frames the synthesizer renders at one go
static_assert(kStretchFrames <= SoundFontSynth::kMaxStretchFrames);

int Rate(const MapiInitRecord& r) { return r.nRate; }
bool ToDevice(const MapiInitRecord& r) { return (r.nMode & MAPI_MODE_DEVICE_OUTPUT) != 0; }
// EmuInitialize refuses a mode whose low seven bits exceed 3, so this mask drops nothing but the
// flags above them.
int Quality(const MapiInitRecord& r) { return r.nMode & 0x03; }

// Attenuation only, as the argument is unsigned: 0 gives 1.0, 6 about 0.5 and 20 gives 0.1. The
// byte becomes an int before the minus, so it cannot wrap.
double DbGain(std::uint8_t db) { return std::pow(10.0, -db / 20.0); }

// A mixed sample as 16-bit PCM: rounded to the nearest (ties to even, the default rounding), then
// held to the range. Exactly std::lrint's rounding, without a call into the maths library for
// every sample: on x86-64 lrint is that one conversion instruction.
inline std::int16_t ToPcm16(double v) {
#if defined(__x86_64__)
    const long long rounded = _mm_cvtsd_si64(_mm_set_sd(v));
#else
    const long long rounded = std::llrint(v);
#endif
    // The clamp has to come before the narrowing: 1.5 * 32767 rounds to 49150 and is held at
    // 32767, where a bare cast would wrap to a negative sample.
    return static_cast<std::int16_t>(std::clamp(rounded, -32768ll, 32767ll));
}

// Synthesizers worth using to render a score offline: a note sounds on about two voices, and its
// release lasts about a second, so the most notes started within one second tell the voices.
int LanesFor(const Content& content) {
    // The score is sorted by time: a window over its note starts, one second wide.
    std::vector<double> starts;
    // A note-on with velocity 0 is a note-off in MIDI, so it starts no voice and is left out.
    for (const auto& e : content.score)
        if ((e.status & 0xF0) == 0x90 && e.data2 > 0) starts.push_back(e.timeUs);
    // For starts at 0, 0.4, 0.9 and 1.0 s the window holds three notes at 0.9 s; at 1.0 s the
    // first one drops out and it holds three again, so peak is 3. The window's start cannot pass
    // i, because a note is no distance from itself.
    std::size_t first = 0, peak = 0;
    for (std::size_t i = 0; i < starts.size(); ++i) {
        while (starts[i] - starts[first] >= 1e6) ++first;
        peak = std::max(peak, i - first + 1);
    }
    // Two voices a note, divided rounding up. If a lane held 64 voices, a peak of 100 notes would
    // give (200 + 63) / 64 = 4 lanes.
    const std::size_t lanes = (2 * peak + SoundFontSynth::kVoicesPerLane - 1) / SoundFontSynth::kVoicesPerLane;
    // A score without notes comes out at 0 and is lifted to one lane. OfflineLanes must be at
    // least 1 for the bounds to be in order.
    return static_cast<int>(std::clamp<std::size_t>(lanes, 1, static_cast<std::size_t>(SoundFontSynth::OfflineLanes())));
}

}  // namespace

EmuDevice& EmuDevice::Instance() {
    // Never destroyed: the audio and event threads may outlive the static destructors.
    static EmuDevice* device = new EmuDevice;
    return *device;
}

// ---- Device ----

std::int32_t EmuDevice::EmuInitialize(std::int32_t mode, const MapiInitRecord* record) {
    if (!record) return MAPI_E_ARGUMENT;
    MapiInitRecord r;
    // Copied as bytes, so the caller's record needs no particular alignment and may change or go
    // away after the call.
    std::memcpy(&r, record, sizeof r);
    const int low = r.nMode & 0x7F;
    // Checked before anything is torn down: a bad record leaves a running emulator as it was.
    if (r.nRate < 8000 || r.nRate > 96000 || low > 3 || r.nValue < 0 || r.nValue > 1)
        return MAPI_E_ARGUMENT;
    // EmuTerminate takes m_mutex itself and the mutex is not recursive, so this has to come before
    // the lock below.
    EmuTerminate();  // a second initialisation starts the emulator anew
    std::lock_guard lock(m_mutex);
    m_record = r;
    m_emuMode = mode;
    m_state = State::Emulator;
    m_events.Start();
    return MAPI_OK;
}

std::int32_t EmuDevice::EmuTerminate() {
    Terminate();
    {
        std::lock_guard lock(m_mutex);
        m_state = State::Off;
    }
    // Stop joins the event thread, and a callback running there may be waiting for m_mutex.
    // Joining with the lock held would deadlock.
    m_events.Stop();
    return MAPI_OK;
}

// Also accepted when the device is already up: the mode and the controls return to their defaults,
// while loaded contents stay.
std::int32_t EmuDevice::Initialize() {
    std::lock_guard lock(m_mutex);
    if (m_state == State::Off) return MAPI_E_STATE;
    m_state = State::Device;
    m_mode = 0;
    ResetControls();
    return MAPI_OK;
}

// The lock is held on entry and on return but released in between, so nothing read before the call
// can be relied on after it. Terminate tests m_state only afterwards for that reason. Moving the
// stream out first means that another caller arriving in the gap does not stop the same stream
// twice.
void EmuDevice::CloseDevice(std::unique_lock<std::mutex>& lock) {
    // The stream's pull takes our lock: stop it with the lock released.
    auto stream = std::move(m_stream);
    lock.unlock();
    if (stream) stream->Stop();
    stream.reset();
    lock.lock();
}

std::int32_t EmuDevice::Terminate() {
    std::unique_lock lock(m_mutex);
    CloseDevice(lock);
    if (m_state == State::Device) {
        m_contents.clear();
        // Frames left over from this session would otherwise open the next one.
        m_carry.clear();
        m_phrase.reset();
        // The players were destroyed without a Stop of their own, so their notes are silenced here
        // all at once.
        SoundFontSynth::Instance().AllSoundOff();
        m_state = State::Emulator;
    }
    return MAPI_OK;
}

std::int32_t EmuDevice::SetMode(std::int32_t mode) {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Device) return MAPI_E_STATE;
    if (mode < 0 || mode > 2) return MAPI_E_ARGUMENT;
    m_mode = mode;
    return MAPI_OK;
}

std::int32_t EmuDevice::GetMode() {
    std::lock_guard lock(m_mutex);
    return m_state == State::Device ? m_mode : MAPI_E_STATE;
}

std::int32_t EmuDevice::GetInfo(std::int32_t what) {
    switch (what) {
    case MAPI_INFO_VERSION: return 0x0300;
    case MAPI_INFO_SOUNDFONT_LOADS: return SoundFontSynth::LoadCount();
    case MAPI_INFO_SYNTH_LANES: return SoundFontSynth::Instance().Lanes();
    // The enumerators' order is the answer callers get: Off 0, Emulator 1, Device 2. The braces
    // keep the lock to this case; the others do not take it.
    case MAPI_INFO_DEVICE_STATE: {
        std::lock_guard lock(m_mutex);
        return static_cast<std::int32_t>(m_state);
    }
    default: return MAPI_E_ARGUMENT;
    }
}

std::int32_t EmuDevice::SetSoundFontPath(const char* path) {
    if (!path) return MAPI_E_ARGUMENT;
    SoundFontSynth::Instance().SetPreferredPath(path);
    return MAPI_OK;
}

// Full level on both channels: no attenuation, and 511 / 511 as master gain. The caller holds
// m_mutex.
void EmuDevice::ResetControls() {
    std::memset(m_attenuation, 0, sizeof m_attenuation);
    m_master = 511;
    m_route[0] = m_route[1] = 0;
    m_effect[0] = m_effect[1] = 0;
}

std::int32_t EmuDevice::DeviceControl(std::int32_t command, std::int32_t index, const void* value) {
    std::lock_guard lock(m_mutex);
    if (m_state != State::Device) return MAPI_E_STATE;
    // Reads through memcpy because value is untyped and may be unaligned. A null value yields
    // false, which the commands below report as a bad argument.
    auto readInt = [&](std::int32_t& v) {
        if (!value) return false;
        std::memcpy(&v, value, sizeof v);
        return true;
    };
    std::int32_t v = 0;
    switch (command) {
    case MAPI_DEVCTL_RESET:
        ResetControls();
        return MAPI_OK;
    case MAPI_DEVCTL_ATTENUATION:
        if (index < 0 || index > 2 || !value) return MAPI_E_ARGUMENT;
        // Two bytes, left then right, in dB. Index 0 acts on the score, 1 on the audio and 2 on
        // both, so {6, 0} at index 2 roughly halves the left channel alone.
        std::memcpy(m_attenuation[index], value, 2);
        return MAPI_OK;
    case MAPI_DEVCTL_MASTER:
        // The order of the tests matters: readInt has to fill v before its range is looked at.
        if (index != 2 || !readInt(v) || v < 0 || v > 511) return MAPI_E_ARGUMENT;
        m_master = v;
        return MAPI_OK;
    case MAPI_DEVCTL_ROUTE:
        if (index < 0 || index > 1 || !readInt(v) || v < 0 || v > 3) return MAPI_E_ARGUMENT;
        m_route[index] = v;
        return MAPI_OK;
    case MAPI_DEVCTL_EFFECT:
        if (index < 0 || index > 1 || !readInt(v) || v < 0 || v > 1) return MAPI_E_ARGUMENT;
        m_effect[index] = v;
        return MAPI_OK;
    default:
        return MAPI_E_GENERAL;
    }
}

// ---- Rendering ----

void EmuDevice::RenderLocked(std::int16_t* out, int frames, std::vector<PendingEvent>& events) {
    // The synthesizers render whole blocks only, so that every score event falls on the start of
    // one of their blocks and every lane stays in step: what a call asks beyond a whole number of
    // blocks is rendered to the end of the block and the rest kept for the next call.
    int served = std::min<int>(frames, static_cast<int>(m_carry.size() / 2));
    // With nothing carried, a call for 100 frames renders one whole block of 64, then another of
    // which 36 are used and 28 kept. The next call for 100 starts with those 28 and has 72 left to
    // render.
    std::copy_n(m_carry.begin(), 2 * served, out);
    m_carry.erase(m_carry.begin(), m_carry.begin() + 2 * served);
    const int rest = frames - served;
    // Going on from here means the carry is used up, so newly rendered frames follow the old ones
    // directly and the assign below overwrites nothing.
    if (rest <= 0) return;
    const int whole = rest / kBlockFrames * kBlockFrames;
    if (whole > 0) RenderBlocks(out + 2 * served, whole, events);
    if (whole < rest) {
        std::int16_t block[2 * kBlockFrames];
        RenderBlocks(block, kBlockFrames, events);
        const int part = rest - whole;
        std::copy_n(block, 2 * part, out + 2 * (served + whole));
        m_carry.assign(block + 2 * part, block + 2 * kBlockFrames);
    }
}

// Expects m_mutex held and frames to be a multiple of kBlockFrames; RenderLocked sees to both.
void EmuDevice::RenderBlocks(std::int16_t* out, int frames, std::vector<PendingEvent>& events) {
    auto& synth = SoundFontSynth::Instance();
    const int rate = Rate(m_record);
    const double master = m_master / 511.0;
    double scoreGain[2], pcmGain[2];
    for (int ch = 0; ch < 2; ++ch) {
        // Decibels add up as gains multiply: 6 dB on the score and 6 dB on everything give 0.5 *
        // 0.5, about a quarter. The lock is held throughout, so the gains are worked out once per
        // call.
        double all = DbGain(m_attenuation[2][ch]) * master;
        scoreGain[ch] = DbGain(m_attenuation[0][ch]) * all;
        pcmGain[ch] = DbGain(m_attenuation[1][ch]) * all;
    }
    // A stretch at a time: the score is read block by block, the synthesizer renders the whole
    // stretch (its lanes at once), then the stretch is mixed with the block's score level.
    m_pcmMix.resize(kStretchFrames * 2);
    // The sizes are the same on every call, so the buffers are allocated on the first one and
    // reused after that.
    m_left.resize(kStretchFrames);
    m_right.resize(kStretchFrames);
    m_blockGain.resize(kStretchFrames / kBlockFrames + 1);
    for (int done = 0; done < frames;) {
        const int stretch = std::min(kStretchFrames, frames - done);
        // Players add to this buffer, so it has to start silent for each stretch.
        std::fill_n(m_pcmMix.begin(), stretch * 2, 0.0f);
        // Begin opens the stretch, Advance closes each block after its events were sent, and
        // Finish delivers the samples. An event sent after its block's Advance would land in the
        // next block.
        synth.Begin();
        for (int at = 0, block = 0; at < stretch; ++block) {
            const int n = std::min(kBlockFrames, stretch - at);
            bool anyScore = false;
            double gain = 0;
            auto render = [&](ContentPlayer& p) {
                if (!p.IsPlaying()) return;
                if (p.NeedsSynth()) {
                    anyScore = true;
                    // All scores share one synthesizer output and cannot be weighted apart
                    // afterwards, so the loudest playing score sets the level for all: gains of
                    // 0.3 and 0.8 give 0.8.
                    gain = std::max(gain, p.ScoreGain());
                }
                p.Render(synth, m_pcmMix.data() + 2 * at, n, rate, events);
            };
            for (auto& [handle, player] : m_contents) render(*player);
            if (m_phrase) render(*m_phrase);
            if (anyScore) m_scoreGain = gain;  // tails after a stop keep the last level
            // Kept per block because the samples arrive only at Finish, when the level may have
            // changed several times within the stretch.
            m_blockGain[static_cast<size_t>(block)] = m_scoreGain;
            synth.Advance(n);
            at += n;
        }
        synth.Finish(m_left.data(), m_right.data(), stretch);
        for (int i = 0; i < stretch; ++i) {
            const double level = m_blockGain[static_cast<size_t>(i / kBlockFrames)];
            const float synthFrame[2] = {m_left[i], m_right[i]};
            for (int ch = 0; ch < 2; ++ch) {
                // The block's score level applies to the synthesizer's part alone; the audio mix
                // takes only the device gains at this point. The sum may pass full scale, and
                // ToPcm16 then clips it.
                double v = synthFrame[ch] * level * scoreGain[ch] + m_pcmMix[2 * i + ch] * pcmGain[ch];
                out[2 * (done + i) + ch] = ToPcm16(v * 32767.0);
            }
        }
        done += stretch;
    }
}

// Runs on behalf of the stream, which needs its buffer filled whatever the state, hence silence
// instead of an error.
void EmuDevice::Pull(std::int16_t* out, int frames) {
    std::vector<PendingEvent> events;
    MapiPhraseEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        if (m_state != State::Device) {
            std::fill(out, out + 2 * frames, std::int16_t(0));
            return;
        }
        RenderLocked(out, frames, events);
        // Copied under the lock, so these events go to the handler that was set when they were
        // rendered, even if it is replaced before delivery.
        handler = m_phraseHandler;
    }
    m_events.Post(events, handler);
}

std::int32_t EmuDevice::Generate(std::int16_t* buffer, std::int32_t frames) {
    if (!buffer || frames < 0) return MAPI_E_ARGUMENT;
    std::vector<PendingEvent> events;
    MapiPhraseEventHandler handler;
    {
        std::lock_guard lock(m_mutex);
        // With device output the stream already consumes the sound; a second reader would take
        // frames away from it and move the positions on.
        if (m_state != State::Device || ToDevice(m_record)) return MAPI_E_STATE;
        RenderLocked(buffer, frames, events);
        handler = m_phraseHandler;
    }
    m_events.Post(events, handler);
    return frames;
}

// ---- Content ----

ContentPlayer* EmuDevice::Find(std::int32_t handle) {
    auto it = m_contents.find(handle);
    return it == m_contents.end() ? nullptr : it->second.get();
}

// Has the same signature as Find, so StartPlayer can be given either one.
ContentPlayer* EmuDevice::Phrase(std::int32_t channel) {
    return channel == 0 ? m_phrase.get() : nullptr;
}

std::int32_t EmuDevice::Load(const void* image, std::int32_t size, ContentFamily family) {
    if (!image || size <= 0) return MAPI_E_DATA;
    // Parsing needs no lock: the image is the caller's and stays valid while the content is loaded.
    auto content = ParseContent(static_cast<const std::uint8_t*>(image), static_cast<std::size_t>(size), family);
    std::lock_guard lock(m_mutex);
    // The state is reported before a parse failure, so a bad image loaded into a closed device
    // gives the state error.
    if (m_state != State::Device) return MAPI_E_STATE;
    if (!content) return MAPI_E_DATA;
    // Takes the next number not in use, going from INT32_MAX back to 1, so handles stay positive
    // and a freed one is not given out again until the count comes round.
    std::int32_t handle = m_nextHandle;
    while (m_contents.count(handle)) handle = handle == INT32_MAX ? 1 : handle + 1;
    m_nextHandle = handle == INT32_MAX ? 1 : handle + 1;
    m_contents[handle] = std::make_unique<ContentPlayer>(handle, std::move(content), false);
    return handle;
}

std::int32_t EmuDevice::Unload(std::int32_t handle) {
    std::lock_guard lock(m_mutex);
    auto it = m_contents.find(handle);
    if (it == m_contents.end()) return MAPI_E_HANDLE;
    // Stopped before it is destroyed, because the player itself keeps track of the keys it has
    // sounding.
    it->second->Stop(SoundFontSynth::Instance());
    m_contents.erase(it);
    return MAPI_OK;
}

std::int32_t EmuDevice::Open(std::int32_t handle, MapiEventCallback callback, void* user) {
    std::lock_guard lock(m_mutex);
    auto* p = Find(handle);
    if (!p) return MAPI_E_HANDLE;
    p->SetCallback(callback, user);
    return MAPI_OK;
}

// The content stays loaded: it can be opened and started again until Unload.
std::int32_t EmuDevice::Close(std::int32_t handle) {
    std::lock_guard lock(m_mutex);
    auto* p = Find(handle);
    if (!p) return MAPI_E_HANDLE;
    p->Stop(SoundFontSynth::Instance());
    p->SetCallback(nullptr, nullptr);
    return MAPI_OK;
}

std::int32_t EmuDevice::Standby(std::int32_t handle) {
    std::lock_guard lock(m_mutex);
    return Find(handle) ? MAPI_OK : MAPI_E_HANDLE;
}

// Takes a lookup function and a number instead of a player, because the lock is released midway
// and the player has to be found again. Returns with the lock held on every path.
std::int32_t EmuDevice::StartPlayer(std::unique_lock<std::mutex>& lock, ContentPlayer* (EmuDevice::*find)(std::int32_t), std::int32_t id) {
    auto* p = (this->*find)(id);
    if (!p) return MAPI_E_HANDLE;
    if (p->NeedsSynth()) {
        auto& synth = SoundFontSynth::Instance();
        // A sound device plays in real time on one synthesizer. Offline rendering shares a dense
        // score's voices out over several, on as many cores; their number changes only while
        // nothing else sounds.
        int lanes = 1;
        if (!ToDevice(m_record)) {
            // The player being started is left out, so restarting the only sounding score may
            // still change the number of lanes.
            bool others = m_phrase && m_phrase.get() != p && m_phrase->IsPlaying() && m_phrase->NeedsSynth();
            for (auto& [handle, player] : m_contents)
                others = others || (player.get() != p && player->IsPlaying() && player->NeedsSynth());
            // While another score sounds the current count is kept, or 1 if there are no lanes
            // yet.
            lanes = others ? std::max(1, synth.Lanes()) : LanesFor(p->GetContent());
        }
        const int before = synth.Lanes();
        // The SoundFont loads the first time something has to sound; that is slow, so unlocked.
        const int rate = Rate(m_record), quality = Quality(m_record);
        lock.unlock();
        bool ready = synth.Ensure(rate, quality, lanes);
        lock.lock();
        if (!ready) return MAPI_E_RESOURCE;
        p = (this->*find)(id);  // the content may have gone meanwhile
        if (!p) return MAPI_E_HANDLE;
        if (synth.Lanes() != before) p->RequestChase();  // new lanes learn the channels' state
    }
    // The device may have been terminated while the lock was released, and content without a score
    // has not been checked at all until here.
    if (m_state != State::Device) return MAPI_E_STATE;
    p->Start();
    // The stream opens with the first start and then stays for later ones until CloseDevice. The
    // player is started before it, so it is already playing when the first pull comes.
    if (ToDevice(m_record) && !m_stream) {
        m_stream = audio::OpenStream(audio::Format{Rate(m_record), 2}, [this](std::int16_t* out, int frames) { Pull(out, frames); },
                                     "ringtone");
        m_stream->Start();
    }
    return MAPI_OK;
}

std::int32_t EmuDevice::Start(std::int32_t handle) {
    std::unique_lock lock(m_mutex);
    return StartPlayer(lock, &EmuDevice::Find, handle);
}

std::int32_t EmuDevice::Stop(std::int32_t handle) {
    std::lock_guard lock(m_mutex);
    auto* p = Find(handle);
    if (!p) return MAPI_E_HANDLE;
    p->Stop(SoundFontSynth::Instance());
    return MAPI_OK;
}

std::int32_t EmuDevice::Seek(std::int32_t handle, std::int32_t ms) {
    std::lock_guard lock(m_mutex);
    auto* p = Find(handle);
    return p ? p->Seek(ms) : MAPI_E_HANDLE;
}

std::int32_t EmuDevice::Control(std::int32_t handle, std::int32_t code, std::int32_t* value) {
    std::lock_guard lock(m_mutex);
    auto* p = Find(handle);
    if (!p) return MAPI_E_HANDLE;
    // Queries come first because they answer through the return value and need no pointer. The
    // settings further down read *value and never write to it, so null is refused in between.
    switch (code) {
    case MAPI_CTRL_POSITION:
    case MAPI_CTRL_HVS_POSITION: return p->PositionMs();
    case MAPI_CTRL_LENGTH: return p->GetContent().LengthMs();
    default: break;
    }
    if (!value) return MAPI_E_ARGUMENT;
    switch (code) {
    case MAPI_CTRL_KEY: return p->SetKey(*value);
    case MAPI_CTRL_VOLUME: return p->SetVolume(*value);
    case MAPI_CTRL_TEMPO: return p->SetTempo(*value);
    case MAPI_CTRL_REPEAT: return p->SetRepeat(*value);
    default: return MAPI_E_ARGUMENT;
    }
}

// ---- Phrase channel ----

std::int32_t EmuDevice::PhraseSetData(std::int32_t channel, const void* image, std::int32_t size) {
    if (channel != 0) return MAPI_E_ARGUMENT;
    if (!image || size <= 0) return MAPI_E_DATA;
    auto content = ParseContent(static_cast<const std::uint8_t*>(image), static_cast<std::size_t>(size), ContentFamily::Phrase);
    std::lock_guard lock(m_mutex);
    if (m_state != State::Device) return MAPI_E_STATE;
    if (!content) return MAPI_E_DATA;
    if (m_phrase) m_phrase->Stop(SoundFontSynth::Instance());
    // Handle 0 is one that Load never gives out. The new player does not take over the volume,
    // tempo or repeat set on the old one.
    m_phrase = std::make_unique<ContentPlayer>(0, std::move(content), true);
    return MAPI_OK;
}

std::int32_t EmuDevice::PhraseRemove(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    if (!p) return MAPI_E_HANDLE;
    p->Stop(SoundFontSynth::Instance());
    m_phrase.reset();
    return MAPI_OK;
}

// Succeeds on an empty channel too, where PhraseRemove reports a missing handle.
std::int32_t EmuDevice::PhraseKill() {
    std::lock_guard lock(m_mutex);
    if (m_phrase) m_phrase->Stop(SoundFontSynth::Instance());
    m_phrase.reset();
    return MAPI_OK;
}

std::int32_t EmuDevice::PhrasePlay(std::int32_t channel, std::int32_t repeat) {
    std::unique_lock lock(m_mutex);
    auto* p = Phrase(channel);
    if (!p) return MAPI_E_HANDLE;
    if (repeat < 0) return MAPI_E_ARGUMENT;
    // Set before the start so that it governs this playback; it stays in force even if the start
    // then fails.
    p->SetRepeat(repeat);
    return StartPlayer(lock, &EmuDevice::Phrase, channel);
}

std::int32_t EmuDevice::PhraseStop(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    if (!p) return MAPI_E_HANDLE;
    p->Stop(SoundFontSynth::Instance());
    return MAPI_OK;
}

std::int32_t EmuDevice::PhraseSeek(std::int32_t channel, std::int32_t ms) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    return p ? p->Seek(ms) : MAPI_E_HANDLE;
}

std::int32_t EmuDevice::PhraseGetPosition(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    return p ? p->PositionMs() : MAPI_E_HANDLE;
}

std::int32_t EmuDevice::PhraseGetLength(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    return p ? p->GetContent().LengthMs() : MAPI_E_HANDLE;
}

std::int32_t EmuDevice::PhraseSetVolume(std::int32_t channel, std::int32_t volume) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    return p ? p->SetVolume(volume) : MAPI_E_HANDLE;
}

std::int32_t EmuDevice::PhraseGetVolume(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    auto* p = Phrase(channel);
    return p ? p->GetVolume() : MAPI_E_HANDLE;
}

// 0 means no content, 1 content that is not playing, 2 playing.
std::int32_t EmuDevice::PhraseGetStatus(std::int32_t channel) {
    std::lock_guard lock(m_mutex);
    if (channel != 0) return MAPI_E_ARGUMENT;
    if (!m_phrase) return 0;
    return m_phrase->IsPlaying() ? 2 : 1;
}

// Works in any state and is not cleared by Terminate, so a handler set once serves later sessions
// until it is replaced.
std::int32_t EmuDevice::PhraseSetHandler(MapiPhraseEventHandler handler) {
    std::lock_guard lock(m_mutex);
    m_phraseHandler = handler;
    return MAPI_OK;
}

}  // namespace zp::emu
