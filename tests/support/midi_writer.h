// Writes Standard MIDI Files (and ".mmf" score containers) for tests.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace zp::test {

class MidiTrack {
public:
    // Each event is written after `delta` ticks from the previous one.
    MidiTrack& NoteOn(std::uint32_t delta, int channel, int key, int velocity);
    MidiTrack& NoteOff(std::uint32_t delta, int channel, int key);
    MidiTrack& Program(std::uint32_t delta, int channel, int program);
    MidiTrack& Controller(std::uint32_t delta, int channel, int controller, int value);
    MidiTrack& Tempo(std::uint32_t delta, std::uint32_t usPerQuarter);
    MidiTrack& TimeSignature(std::uint32_t delta, int numerator, int denominatorPower);
    MidiTrack& PolyPressure(std::uint32_t delta, int channel, int key, int value);
    MidiTrack& ChannelPressure(std::uint32_t delta, int channel, int value);
    MidiTrack& PitchBend(std::uint32_t delta, int channel, int value14);
    MidiTrack& SysEx(std::uint32_t delta, const std::vector<std::uint8_t>& body);
    // An F7 packet: the continuation of a SysEx sent in several packets (or an escape).
    MidiTrack& SysExPacket(std::uint32_t delta, const std::vector<std::uint8_t>& body);
    MidiTrack& End(std::uint32_t delta);
    // Running status: the next channel message of the same status omits its status byte.
    MidiTrack& UseRunningStatus(bool on) { m_running = on; return *this; }

    const std::vector<std::uint8_t>& Bytes() const { return m_bytes; }

private:
    void Delta(std::uint32_t delta);
    void Channel(std::uint32_t delta, std::uint8_t status, std::initializer_list<std::uint8_t> data);
    // A SysEx packet (F0 or F7), its length and its bytes; running status ends there.
    void Packet(std::uint32_t delta, std::uint8_t kind, const std::vector<std::uint8_t>& body);

    std::vector<std::uint8_t> m_bytes;
    bool m_running = false;
    std::uint8_t m_lastStatus = 0;
};

// A complete file: format 0 with one track, format 1 with several.
std::vector<std::uint8_t> WriteMidiFile(int format, int ticksPerQuarter, const std::vector<MidiTrack>& tracks);

// A ".mmf" container with one uncompressed score track: `sequence` is the track's sequence data
// (duration, event) with 1 ms ticks.
std::vector<std::uint8_t> WriteMmfScore(const std::vector<std::uint8_t>& sequence);

bool WriteFile(const std::string& path, const std::vector<std::uint8_t>& bytes);

}  // namespace zp::test
