// Writes a one-second MIDI file (two notes at 120 beats a minute) for the install check.
#include "midi_writer.h"

int main(int argc, char** argv) {
    if (argc < 2) return 2;
    zp::test::MidiTrack track;
    track.Tempo(0, 500000).NoteOn(0, 0, 60, 100).NoteOff(480, 0, 60).NoteOn(0, 0, 64, 100).NoteOff(480, 0, 64).End(0);
    return zp::test::WriteFile(argv[1], zp::test::WriteMidiFile(0, 480, {track})) ? 0 : 1;
}
