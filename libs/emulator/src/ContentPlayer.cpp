/*
 * Plays one Content block by block, keeping its position in microseconds of content time. Render
 * sends the score events due in a block to the synth as MIDI messages, adds PCM straight into the
 * mix, and queues an event when a pass ends. Start, Stop and Seek change only the play state and
 * position; after a seek or rewind, m_needChase makes the next Render rebuild the synth's state
 * through Chase before anything sounds. The table m_sounding remembers which key was really sent
 * for each note, so that it can be released later.
 */
#include "ContentPlayer.h"

#include "SoundFontSynth.h"

#include <algorithm>
#include <cmath>

namespace zp::emu {
namespace {

constexpr int kDrumChannel = 9;

// Volume 64 gives (64 / 127) squared, about 0.25, so half the range is a quarter of the amplitude.
double VolumeGain(std::int32_t volume) {
    double v = volume / 127.0;
    return v * v;  // the usual MIDI volume curve
}

}  // namespace

ContentPlayer::ContentPlayer(std::int32_t handle, std::shared_ptr<const Content> content, bool phrase)
    : m_handle(handle), m_content(std::move(content)), m_phrase(phrase) {}

double ContentPlayer::ScoreGain() const { return VolumeGain(m_volume); }

void ContentPlayer::Start() {
    if (m_playing) return;
    // Content at its end starts over with a fresh pass count; stopped midway, it resumes where it
    // was.
    if (m_ended || m_posUs >= m_content->lengthUs) {
        m_posUs = 0;
        m_next = 0;
        m_needChase = true;
        m_passesDone = 0;
    }
    m_ended = false;
    m_playing = true;
}

void ContentPlayer::Stop(SoundFontSynth& synth) {
    if (!m_playing) return;
    m_playing = false;
    if (NeedsSynth()) {
        ReleaseNotes(synth);
        synth.AllSoundOff();
    }
}

std::int32_t ContentPlayer::Seek(std::int32_t ms) {
    if (ms < 0) return MAPI_E_ARGUMENT;
    // Seeking past the end lands on the end, from where Start rewinds. m_next is left stale here,
    // since Chase recomputes it.
    m_posUs = std::min<double>(ms * 1000.0, m_content->lengthUs);
    m_needChase = true;
    m_ended = false;
    return MAPI_OK;
}

std::int32_t ContentPlayer::PositionMs() const {
    // Content that played to its end reports exactly its length, so a listener comparing the
    // position with the length sees the end whatever the rounding of the last block.
    const std::int32_t length = m_content->LengthMs();
    if (m_ended) return length;
    return std::min(length, static_cast<std::int32_t>(std::floor(m_posUs / 1000.0)));
}

std::int32_t ContentPlayer::SetKey(std::int32_t key) {
    if (key < -12 || key > 12) return MAPI_E_ARGUMENT;
    m_key = key;
    return MAPI_OK;
}

std::int32_t ContentPlayer::SetVolume(std::int32_t volume) {
    if (volume < 0 || volume > 127) return MAPI_E_ARGUMENT;
    m_volume = volume;
    return MAPI_OK;
}

std::int32_t ContentPlayer::SetTempo(std::int32_t percent) {
    if (percent < 25 || percent > 400) return MAPI_E_ARGUMENT;
    m_tempo = percent;
    return MAPI_OK;
}

std::int32_t ContentPlayer::SetRepeat(std::int32_t count) {
    if (count < -1) return MAPI_E_ARGUMENT;
    // Zero stands for endless, and -1 is folded into it. Clearing the count makes the current pass
    // the first of the new number.
    m_repeat = count < 0 ? 0 : count;
    m_passesDone = 0;
    return MAPI_OK;
}

void ContentPlayer::SendEvent(SoundFontSynth& synth, const ScoreEvent& e) {
    const int ch = e.status & 0x0F;
    const int kind = e.status & 0xF0;
    if (kind == 0x90 || kind == 0x80) {
        // A slot holds the sent key plus one, 0 meaning silent. With m_key at 2, key 60 goes out
        // as 62 and stores 63, so its release still reaches 62 after SetKey has changed the
        // transposition.
        auto& slot = m_sounding[ch][e.data1];
        if (slot) {  // the key sounds already (or this is its release): end it where it was sent
            synth.Send(0x80 | ch, slot - 1, 0);
            slot = 0;
        }
        if (kind == 0x90) {
            int key = e.data1 + (ch == kDrumChannel ? 0 : m_key);
            // A key transposed out of range is dropped with its slot at 0, so its release sends
            // nothing.
            if (key < 0 || key > 127) return;
            synth.Send(e.status, static_cast<std::uint8_t>(key), e.data2);
            slot = static_cast<std::uint8_t>(key + 1);
        }
        return;
    }
    synth.Send(e.status, e.data1, e.data2);
}

void ContentPlayer::ReleaseNotes(SoundFontSynth& synth) {
    for (int ch = 0; ch < 16; ++ch)
        for (auto& slot : m_sounding[ch])
            if (slot) {
                synth.Send(0x80 | ch, slot - 1, 0);
                slot = 0;
            }
}

void ContentPlayer::Chase(SoundFontSynth& synth) {
    // Programs, controllers and bends before the position are replayed so that a seek sounds as
    // if the content had played up to it; notes before it stay silent.
    m_needChase = false;
    if (!NeedsSynth()) return;
    ReleaseNotes(synth);
    // Without the reset, controllers set later in the score would survive a backward seek.
    synth.SystemReset();
    const auto& score = m_content->score;
    m_next = 0;
    // Events exactly at the position are left for Render, which sends them once.
    while (m_next < score.size() && score[m_next].timeUs < m_posUs) {
        const auto& e = score[m_next];
        const int kind = e.status & 0xF0;
        // Key pressure (0xA0) belongs to a note, so it is skipped along with the notes.
        if (kind != 0x80 && kind != 0x90 && kind != 0xA0)
            synth.Send(e.status, e.data1, e.data2);
        ++m_next;
    }
}

void ContentPlayer::MixPcm(float* mix, int frames, int rate, double startUs) {
    const auto& c = *m_content;
    const std::size_t total = c.pcm.size() / c.pcmChannels;
    const double gain = VolumeGain(m_volume) / 32768.0;
    // Source frames per output frame: 22050 Hz content at 44100 Hz advances by 0.5, and the
    // fraction weights two neighbouring samples.
    const double step = double(c.pcmRate) / rate;
    double src = startUs * c.pcmRate / 1e6;
    for (int i = 0; i < frames; ++i, src += step) {
        auto i0 = static_cast<std::size_t>(src);
        if (i0 >= total) break;
        std::size_t i1 = std::min(i0 + 1, total - 1);
        double t = src - double(i0);
        for (int ch = 0; ch < 2; ++ch) {
            // Mono content feeds both output channels.
            int sc = std::min(ch, c.pcmChannels - 1);
            double a = c.pcm[i0 * c.pcmChannels + sc], b = c.pcm[i1 * c.pcmChannels + sc];
            mix[2 * i + ch] += static_cast<float>((a + (b - a) * t) * gain);
        }
    }
}

PendingEvent ContentPlayer::MakeEvent(std::int32_t code) const {
    PendingEvent e;
    e.callback = m_callback;
    e.user = m_user;
    e.handle = m_handle;
    e.phrase = m_phrase;
    if (m_phrase)
        e.code = code == MAPI_EVENT_END ? MAPI_PHRASE_EVENT_END : MAPI_PHRASE_EVENT_REPEAT;
    else
        e.code = code;
    return e;
}

void ContentPlayer::Render(SoundFontSynth& synth, float* mix, int frames, int rate, std::vector<PendingEvent>& events) {
    if (!m_playing || frames <= 0) return;
    if (m_needChase) Chase(synth);
    const auto& c = *m_content;
    const auto& score = c.score;
    // Audio tracks keep their own speed; the tempo applies to scores alone.
    const double speed = c.HasPcm() ? 1.0 : m_tempo / 100.0;
    // Content time covered by the block: 441 frames at 44100 Hz are 10,000 microseconds, or 20,000
    // at tempo 200.
    const double blockUs = frames * 1e6 / rate * speed;
    while (m_next < score.size() && score[m_next].timeUs < m_posUs + blockUs)
        SendEvent(synth, score[m_next++]);
    if (c.HasPcm()) MixPcm(mix, frames, rate, m_posUs);
    m_posUs += blockUs;
    if (m_posUs < c.lengthUs) return;

    // One pass is over: finish its last events, then go round again or end.
    while (m_next < score.size()) SendEvent(synth, score[m_next++]);
    ReleaseNotes(synth);
    ++m_passesDone;
    // A repeat count of 3 yields two repeat events and then the end event.
    const bool again = c.lengthUs > 0 && (m_repeat == 0 || m_passesDone < m_repeat);
    if (again) {
        m_posUs = 0;
        m_next = 0;
        // The chase at position 0 replays nothing but resets the synth, so each pass begins from
        // the same state.
        m_needChase = true;
        events.push_back(MakeEvent(MAPI_EVENT_REPEAT));
    } else {
        m_posUs = c.lengthUs;
        m_playing = false;
        m_ended = true;
        events.push_back(MakeEvent(MAPI_EVENT_END));
    }
}

}  // namespace zp::emu
