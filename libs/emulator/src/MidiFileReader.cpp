/*
 * Turns a Standard MIDI File into a list of channel messages stamped in microseconds. ReadTrack
 * gathers the events and tempo changes of each track in ticks; ReadMidiFile merges them by tick
 * and only then converts, since a tempo change in one track also governs the others. Damage inside
 * a track costs just the rest of that track, while a bad header or a file without tracks is
 * refused.
 */
#include "MidiFileReader.h"

#include "ByteReader.h"

#include <algorithm>
#include <cstring>

namespace zp::emu {
namespace {

struct TickEvent {
    std::uint32_t tick;
    ScoreEvent event;
};
struct TempoChange {
    std::uint32_t tick;
    std::uint32_t usPerQuarter;
};

int DataBytes(std::uint8_t status) {
    std::uint8_t kind = status & 0xF0;
    return (kind == 0xC0 || kind == 0xD0) ? 1 : 2;
}

// Reads one MTrk body; a track cut short keeps the events read before the cut.
void ReadTrack(ByteReader r, std::vector<TickEvent>& events, std::vector<TempoChange>& tempos, std::uint32_t& endTick) {
    // Deltas add up from the start of the track, so each track begins again at tick 0 and the
    // tracks run side by side.
    std::uint32_t tick = 0;
    std::uint8_t running = 0;
    while (!r.AtEnd()) {
        std::uint32_t delta;
        if (!r.Vlq(delta)) return;
        tick += delta;
        std::uint8_t b;
        if (!r.U8(b)) return;
        if (b == 0xFF) {
            std::uint8_t type;
            std::uint32_t len;
            if (!r.U8(type) || !r.Vlq(len) || r.Remaining() < len) return;
            const std::uint8_t* d = r.Here();
            // The three bytes are one big-endian number: 07 A1 20 gives 500000 microseconds per
            // quarter note. Zero is dropped, as it would make the following ticks take no time.
            if (type == 0x51 && len == 3) {
                std::uint32_t us = d[0] << 16 | d[1] << 8 | d[2];
                if (us > 0) tempos.push_back({tick, us});
            } else if (type == 0x2F) {
                // The end mark may lie after the last note; counting its tick keeps the closing
                // silence in the length.
                endTick = std::max(endTick, tick);
                return;
            }
            r.Skip(len);
            endTick = std::max(endTick, tick);
            continue;
        }
        if (b == 0xF0 || b == 0xF7) {  // system exclusive: skipped
            std::uint32_t len;
            if (!r.Vlq(len) || !r.Skip(len)) return;
            running = 0;
            continue;
        }
        std::uint8_t status;
        std::uint8_t first;
        if (b & 0x80) {
            if (b >= 0xF0) return;  // other system messages do not belong in a file
            status = running = b;
            if (!r.U8(first)) return;
        } else {
            // A data byte with no earlier status to repeat cannot be interpreted, so the track
            // ends here.
            if (!running) return;
            status = running;
            first = b;
        }
        std::uint8_t second = 0;
        if (DataBytes(status) == 2 && !r.U8(second)) return;
        ScoreEvent e;
        e.status = status;
        e.data1 = first & 0x7F;
        e.data2 = second & 0x7F;
        if ((status & 0xF0) == 0x90 && e.data2 == 0)
            e.status = 0x80 | (status & 0x0F);  // note-on with velocity 0 is a note-off
        events.push_back({tick, e});
        endTick = std::max(endTick, tick);
    }
}

}  // namespace

bool ReadMidiFile(const std::uint8_t* data, std::size_t size, Content& out) {
    ByteReader r(data, size);
    std::uint32_t id = 0, len = 0, format = 0, tracks = 0, division = 0;
    if (!r.BE32(id) || id != 0x4D546864 /* MThd */ || !r.BE32(len) || len < 6)
        return false;
    if (!r.BE16(format) || !r.BE16(tracks) || !r.BE16(division) || !r.Skip(len - 6))
        return false;
    if (format > 1 || division == 0)
        return false;

    std::vector<TickEvent> events;
    std::vector<TempoChange> tempos;
    std::uint32_t endTick = 0;
    std::uint32_t found = 0;
    while (found < tracks && r.Remaining() >= 8) {
        r.BE32(id);
        r.BE32(len);
        // A chunk that claims more than the file holds is cut to what is left, so a truncated last
        // track is still read.
        std::size_t bodyLen = std::min<std::size_t>(len, r.Remaining());
        if (id == 0x4D54726B /* MTrk */) {
            ReadTrack(ByteReader(r.Here(), bodyLen), events, tempos, endTick);
            ++found;
        }
        r.Skip(bodyLen);
    }
    if (found == 0)
        return false;

    // Stability keeps events of equal tick in file order, so a program change written before a
    // note still comes before it.
    std::stable_sort(events.begin(), events.end(), [](const TickEvent& a, const TickEvent& b) { return a.tick < b.tick; });
    std::stable_sort(tempos.begin(), tempos.end(), [](const TempoChange& a, const TempoChange& b) { return a.tick < b.tick; });

    // Ticks to microseconds: SMPTE divisions count frames, metrical ones follow the tempo map.
    auto smpte = static_cast<std::int8_t>(division >> 8);
    double smpteUsPerTick = 0;
    if (smpte < 0) {
        // The high byte is the negated frame rate, with 29 standing for 29.97. For 0xE728 that is
        // 25 frames of 40 ticks, or 1000 microseconds per tick.
        double fps = -smpte == 29 ? 29.97 : -smpte;
        int perFrame = division & 0xFF;
        if (perFrame == 0) return false;
        smpteUsPerTick = 1e6 / (fps * perFrame);
    }
    std::size_t tempoIndex = 0;
    std::uint32_t segTick = 0;
    double segUs = 0;
    double usPerQuarter = 500000;  // 120 beats per minute until the first tempo event
    auto toUs = [&](std::uint32_t tick) {
        if (smpte < 0) return tick * smpteUsPerTick;
        // The tempo position only moves forward, so ticks must be passed in rising order, as the
        // sorted events are. With 480 ticks per quarter and a change to 250000 at tick 480, tick
        // 960 lies at 500000 + 250000 = 750000 microseconds.
        while (tempoIndex < tempos.size() && tempos[tempoIndex].tick <= tick) {
            segUs += double(tempos[tempoIndex].tick - segTick) * usPerQuarter / division;
            segTick = tempos[tempoIndex].tick;
            usPerQuarter = tempos[tempoIndex].usPerQuarter;
            ++tempoIndex;
        }
        return segUs + double(tick - segTick) * usPerQuarter / division;
    };
    out.score.clear();
    out.score.reserve(events.size());
    for (auto& te : events) {
        te.event.timeUs = toUs(te.tick);
        out.score.push_back(te.event);
    }
    out.lengthUs = toUs(std::max(endTick, events.empty() ? 0u : events.back().tick));
    return true;
}

}  // namespace zp::emu
