/*
 * Builds Standard MIDI Files and ".mmf" score containers as byte vectors in memory, with a
 * separate step that puts bytes on disk. Track calls append delta time and event straight to the
 * track's bytes, so call order is playing order and nothing is sorted or checked. The last status
 * byte is the state the event methods share: it decides whether a channel message may leave its
 * own out. The file builders then wrap finished bytes in chunks of tag, big-endian length and
 * content.
 */
#include "midi_writer.h"

#include <fstream>

namespace zp::test {
namespace {

// Seven bits per byte, most significant group first, with the top bit set on all but the last
// byte. The loop collects groups from the low end, so they are written back in reverse: 480 gives
// 0x60, then 0x83, and goes out as 83 60. Zero still yields one byte, and 32 bits need at most
// five.
void PutVlq(std::vector<std::uint8_t>& out, std::uint32_t v) {
    std::uint8_t buf[5];
    int n = 0;
    buf[n++] = v & 0x7F;
    while (v >>= 7) buf[n++] = 0x80 | (v & 0x7F);
    while (n) out.push_back(buf[--n]);
}

void PutBE32(std::vector<std::uint8_t>& out, std::uint32_t v) {
    for (int s = 24; s >= 0; s -= 8) out.push_back(static_cast<std::uint8_t>(v >> s));
}

// Reads exactly four chars, so a three-letter literal also contributes its terminating zero.
void PutTag(std::vector<std::uint8_t>& out, const char* tag) {
    for (int i = 0; i < 4; ++i) out.push_back(static_cast<std::uint8_t>(tag[i]));
}

}  // namespace

void MidiTrack::Delta(std::uint32_t delta) { PutVlq(m_bytes, delta); }

// The status is remembered even while running status is off, so switching it on affects the very
// next message if its status matches. Data bytes must stay below 0x80, or a reader takes them for
// a status.
void MidiTrack::Channel(std::uint32_t delta, std::uint8_t status, std::initializer_list<std::uint8_t> data) {
    Delta(delta);
    if (!m_running || status != m_lastStatus) m_bytes.push_back(status);
    m_lastStatus = status;
    m_bytes.insert(m_bytes.end(), data);
}

// The channel is 0..15 and is OR-ed into the low half of the status; a larger value would spill
// into the message type.
MidiTrack& MidiTrack::NoteOn(std::uint32_t delta, int channel, int key, int velocity) {
    Channel(delta, static_cast<std::uint8_t>(0x90 | channel), {std::uint8_t(key), std::uint8_t(velocity)});
    return *this;
}
MidiTrack& MidiTrack::NoteOff(std::uint32_t delta, int channel, int key) {
    // With running status a note-off is a note-on of velocity 0, as sequencers write it.
    if (m_running) return NoteOn(delta, channel, key, 0);
    Channel(delta, static_cast<std::uint8_t>(0x80 | channel), {std::uint8_t(key), 0});
    return *this;
}
MidiTrack& MidiTrack::Program(std::uint32_t delta, int channel, int program) {
    Channel(delta, static_cast<std::uint8_t>(0xC0 | channel), {std::uint8_t(program)});
    return *this;
}
MidiTrack& MidiTrack::Controller(std::uint32_t delta, int channel, int controller, int value) {
    Channel(delta, static_cast<std::uint8_t>(0xB0 | channel), {std::uint8_t(controller), std::uint8_t(value)});
    return *this;
}
// Only the low 24 bits are kept: 500000 us per quarter (120 beats a minute) becomes 07 A1 20.
MidiTrack& MidiTrack::Tempo(std::uint32_t delta, std::uint32_t us) {
    Delta(delta);
    m_bytes.insert(m_bytes.end(), {0xFF, 0x51, 0x03, std::uint8_t(us >> 16), std::uint8_t(us >> 8), std::uint8_t(us)});
    // Meta events cancel running status. Zero matches no channel status, so the next channel
    // message writes its status byte again.
    m_lastStatus = 0;
    return *this;
}
// The denominator is a power of two: 6/8 is passed as 6 and 3.
MidiTrack& MidiTrack::TimeSignature(std::uint32_t delta, int numerator, int denominatorPower) {
    Delta(delta);
    m_bytes.insert(m_bytes.end(), {0xFF, 0x58, 0x04, std::uint8_t(numerator), std::uint8_t(denominatorPower), 24, 8});
    m_lastStatus = 0;
    return *this;
}
MidiTrack& MidiTrack::PolyPressure(std::uint32_t delta, int channel, int key, int value) {
    Channel(delta, static_cast<std::uint8_t>(0xA0 | channel), {std::uint8_t(key), std::uint8_t(value)});
    return *this;
}
MidiTrack& MidiTrack::ChannelPressure(std::uint32_t delta, int channel, int value) {
    Channel(delta, static_cast<std::uint8_t>(0xD0 | channel), {std::uint8_t(value)});
    return *this;
}
// The low seven bits go first: the centre, 8192, is sent as 00 40.
MidiTrack& MidiTrack::PitchBend(std::uint32_t delta, int channel, int value14) {
    Channel(delta, static_cast<std::uint8_t>(0xE0 | channel),
            {std::uint8_t(value14 & 0x7F), std::uint8_t((value14 >> 7) & 0x7F)});
    return *this;
}
MidiTrack& MidiTrack::SysEx(std::uint32_t delta, const std::vector<std::uint8_t>& body) {
    Packet(delta, 0xF0, body);
    return *this;
}
MidiTrack& MidiTrack::SysExPacket(std::uint32_t delta, const std::vector<std::uint8_t>& body) {
    Packet(delta, 0xF7, body);
    return *this;
}
// The length counts the body without the kind byte. No closing F7 is added, so a body that ends
// the message must carry its own.
void MidiTrack::Packet(std::uint32_t delta, std::uint8_t kind, const std::vector<std::uint8_t>& body) {
    Delta(delta);
    m_bytes.push_back(kind);
    PutVlq(m_bytes, static_cast<std::uint32_t>(body.size()));
    m_bytes.insert(m_bytes.end(), body.begin(), body.end());
    m_lastStatus = 0;
}
// Call this last on each track; WriteMidiFile copies the bytes as they are and adds no end marker.
MidiTrack& MidiTrack::End(std::uint32_t delta) {
    Delta(delta);
    m_bytes.insert(m_bytes.end(), {0xFF, 0x2F, 0x00});
    return *this;
}

std::vector<std::uint8_t> WriteMidiFile(int format, int ticksPerQuarter, const std::vector<MidiTrack>& tracks) {
    std::vector<std::uint8_t> out;
    PutTag(out, "MThd");
    PutBE32(out, 6);
    // Three 16-bit big-endian fields make up the six bytes announced above; 480 ticks are written
    // as 01 E0. Ticks must stay below 0x8000, since the top bit selects SMPTE timing.
    out.insert(out.end(), {0, std::uint8_t(format), std::uint8_t(tracks.size() >> 8), std::uint8_t(tracks.size()),
                           std::uint8_t(ticksPerQuarter >> 8), std::uint8_t(ticksPerQuarter)});
    for (const auto& t : tracks) {
        PutTag(out, "MTrk");
        PutBE32(out, static_cast<std::uint32_t>(t.Bytes().size()));
        out.insert(out.end(), t.Bytes().begin(), t.Bytes().end());
    }
    return out;
}

// Built from the inside out, because each length precedes its content. A sequence of 10 bytes
// gives a track of 38, a body of 59 and an outer length of 61.
std::vector<std::uint8_t> WriteMmfScore(const std::vector<std::uint8_t>& sequence) {
    std::vector<std::uint8_t> track = {2, 0, 0x00, 0x00};  // uncompressed, stream, 1 ms ticks and gates
    track.insert(track.end(), 16, 0);                       // channel status
    PutTag(track, "Mtsq");
    PutBE32(track, static_cast<std::uint32_t>(sequence.size()));
    track.insert(track.end(), sequence.begin(), sequence.end());

    std::vector<std::uint8_t> body;
    PutTag(body, "CNTI");
    PutBE32(body, 5);
    body.insert(body.end(), {0, 0, 0, 0, 0});
    PutTag(body, "MTR");  // the literal's terminating zero is the track number
    PutBE32(body, static_cast<std::uint32_t>(track.size()));
    body.insert(body.end(), track.begin(), track.end());

    std::vector<std::uint8_t> out;
    PutTag(out, "MMMD");
    // The two extra bytes are the check sum appended after the body.
    PutBE32(out, static_cast<std::uint32_t>(body.size() + 2));
    out.insert(out.end(), body.begin(), body.end());
    out.insert(out.end(), {0, 0});  // check sum, not verified by readers here
    return out;
}

// Replaces an existing file. If the file cannot be opened, the stream is already failed, the write
// does nothing and the result is false.
bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream f(path, std::ios::binary);
    f.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(f);
}

}  // namespace zp::test
