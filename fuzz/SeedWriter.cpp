// Writes the seed inputs that need our own writers: ringtones (MIDI files of both formats with
// tempo maps, running status, SMPTE time and SysEx; ".mmf" scores; a WAV tone), each with the
// family byte the emulator target reads first, and SAMI files in the encodings and markup they
// use. scripts/fuzz.sh adds the media and picture seeds that ffmpeg writes.
//   zp_fuzz_seeds OUTDIR   (writes OUTDIR/emulator and OUTDIR/sami)
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <numbers>
#include <string>
#include <vector>

#include "midi_writer.h"

namespace fs = std::filesystem;
using zp::test::MidiTrack;

namespace {

// Puts the family byte in front of the content. The emulator target takes that byte modulo 3 to
// choose a loader and hands the loader only what follows, so the bytes after it have to form a
// whole file by themselves.
bool Put(const fs::path& dir, const std::string& name, std::uint8_t family, const std::vector<std::uint8_t>& bytes) {
    std::vector<std::uint8_t> withFamily = {family};
    withFamily.insert(withFamily.end(), bytes.begin(), bytes.end());
    return zp::test::WriteFile((dir / name).string(), withFamily);
}

// Adds no family byte. The text goes out byte for byte, so the escapes in a literal decide the
// encoding of the file.
bool PutText(const fs::path& dir, const std::string& name, const std::string& text) {
    return zp::test::WriteFile((dir / name).string(), std::vector<std::uint8_t>(text.begin(), text.end()));
}

// Builds a 16-bit PCM WAV in memory: a 440 Hz sine with the same sample in each channel.
// Tone(8000, 1, 800) gives a 44-byte header and 1600 data bytes, a tenth of a second of sound.
std::vector<std::uint8_t> Tone(int rate, int channels, int frames) {
    // The four zeros after RIFF keep the place of the size, which is filled in at the end from the
    // final length.
    std::vector<std::uint8_t> wav = {'R', 'I', 'F', 'F', 0, 0, 0, 0, 'W', 'A', 'V', 'E', 'f', 'm', 't', ' ', 16, 0, 0, 0, 1, 0};
    // Appends the low bytes of v, lowest first, whatever the byte order of the host. A negative
    // sample arrives as its 16-bit pattern, so -2 becomes FE FF.
    auto le = [&](std::uint32_t v, int bytes) {
        for (int i = 0; i < bytes; ++i) wav.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
    };
    le(static_cast<std::uint32_t>(channels), 2);
    le(static_cast<std::uint32_t>(rate), 4);
    // Bytes per second, then bytes per frame: 44100 and 4 for 11025 Hz stereo.
    le(static_cast<std::uint32_t>(rate * channels * 2), 4);
    le(static_cast<std::uint32_t>(channels * 2), 2);
    le(16, 2);
    wav.insert(wav.end(), {'d', 'a', 't', 'a'});
    le(static_cast<std::uint32_t>(frames * channels * 2), 4);
    for (int i = 0; i < frames; ++i)
        for (int c = 0; c < channels; ++c)
            le(static_cast<std::uint16_t>(static_cast<std::int16_t>(9000 * std::sin(2 * std::numbers::pi * 440 * i / rate))), 2);
    // The RIFF size leaves out the tag and the size field itself: 1644 - 8 = 1636 for the mono
    // tone.
    const std::uint32_t riff = static_cast<std::uint32_t>(wav.size() - 8);
    for (int i = 0; i < 4; ++i) wav[4 + i] = static_cast<std::uint8_t>(riff >> (8 * i));
    return wav;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: zp_fuzz_seeds OUTDIR\n");
        return 2;
    }
    const fs::path out(argv[1]);
    const fs::path emu = out / "emulator", sami = out / "sami";
    fs::create_directories(emu);
    fs::create_directories(sami);
    // The results are gathered with &=, which does not short-circuit, so the later seeds are still
    // attempted after one write fails.
    bool ok = true;

    // Event times are deltas from the event before. The tempo changes at tick 480, just where the
    // two held notes of the other track end (10 + 470), so a reader has to merge the tracks by
    // time.
    MidiTrack conductor;
    conductor.TimeSignature(0, 3, 2).Tempo(0, 500000).Tempo(480, 300000).End(480);
    // The SysEx sits between channel events while two notes sound, because in a MIDI file it
    // cancels running status.
    MidiTrack notes;
    notes.UseRunningStatus(true).Program(0, 0, 19).Controller(0, 0, 7, 100).NoteOn(0, 0, 60, 100).NoteOn(0, 0, 64, 90)
        .SysEx(10, {0x7E, 0x7F, 0x09, 0x01, 0xF7}).NoteOff(470, 0, 60).NoteOff(0, 0, 64).NoteOn(0, 9, 36, 100)
        .NoteOff(240, 9, 36).End(0);
    MidiTrack single;
    single.Tempo(0, 400000).Program(0, 1, 40).NoteOn(0, 1, 67, 110).NoteOff(96, 1, 67).End(10);
    const auto format1 = zp::test::WriteMidiFile(1, 480, {conductor, notes});
    const auto format0 = zp::test::WriteMidiFile(0, 96, {single});
    auto smpte = zp::test::WriteMidiFile(0, 480, {single});
    // Bytes 12 and 13 of a MIDI file are its time division. A negative high byte means SMPTE time:
    // 25 frames of 40 ticks make 1000 ticks a second, and the tempo event no longer sets the
    // length of a tick.
    smpte[12] = static_cast<std::uint8_t>(-25);
    smpte[13] = 40;
    const std::vector<std::uint8_t> sequence = {0x00, 0xC0, 40, 0x00, 0xB0, 7, 100, 0x00, 0x90, 60, 100, 0x83, 0x74,
                                                0x83, 0x74, 0x80, 64, 0x81, 0x48, 0x00, 0xE0, 0, 64, 0x00, 0xFF, 0x2F, 0x00};
    const auto mmf = zp::test::WriteMmfScore(sequence);
    const auto wav = Tone(8000, 1, 800);
    // Family 0 Melody, 1 Phrase_Audio, 2 Phrase (the emulator target's first byte).
    ok &= Put(emu, "melody-format1.mid", 0, format1);
    ok &= Put(emu, "melody-format0.mid", 0, format0);
    ok &= Put(emu, "melody-smpte.mid", 0, smpte);
    // The same score is written again under families 1 and 2, so each of the three loaders gets
    // it.
    ok &= Put(emu, "melody-score.mmf", 0, mmf);
    ok &= Put(emu, "melody-tone.wav", 0, wav);
    ok &= Put(emu, "audio-tone.wav", 1, Tone(11025, 2, 500));
    ok &= Put(emu, "audio-score.mmf", 1, mmf);
    ok &= Put(emu, "phrase-format0.mid", 2, format0);
    ok &= Put(emu, "phrase-score.mmf", 2, mmf);

    // Two classes share the first SYNC, and the last SYNC has no paragraph. The entity &#54620; is
    // U+D55C in decimal.
    ok &= PutText(sami, "classes.smi",
                  "<SAMI>\n<HEAD>\n<STYLE TYPE=\"text/css\"><!--\nP { margin-left: 8pt; font-size: 20pt; }\n"
                  ".KRCC { Name: Korean; lang: ko-KR; }\n.ENCC { Name: English; lang: en-US; }\n--></STYLE>\n</HEAD>\n<BODY>\n"
                  "<SYNC Start=0><P Class=KRCC>\xEC\x95\x88\xEB\x85\x95\xED\x95\x98\xEC\x84\xB8\xEC\x9A\x94<br>\xEB\x91\x98\xEC\xA7\xB8 \xEC\xA4\x84\n"
                  "<P Class=ENCC>Hello <b>bold</b> <i>italic</i> <u>under</u>\n"
                  "<SYNC Start=1500><P Class=KRCC>&nbsp;\n<SYNC Start=2000><P Class=ENCC><font color=\"#ff8000\" face=\"DejaVu Sans\" size=5>colour</font> &amp; &lt;entities&gt; &#54620;\n"
                  "<SYNC Start=3000>\n</BODY>\n</SAMI>\n");
    // The start times run 2000, 500, 1000 and then a word that is no number; the class has no
    // style to match.
    ok &= PutText(sami, "unordered.smi",
                  "<sami><body><sync start=2000><p>second<sync start=500><p>first<!-- a comment -->"
                  "<sync start=1000><p class=unknown>third<sync start=abc><p>bad time</body></sami>");
    // UTF-16LE with its byte-order mark.
    const std::u16string wide = u"<SAMI><BODY><SYNC Start=100><P>UTF-16 \uD55C\uAE00<SYNC Start=900><P>&nbsp;</BODY></SAMI>";
    std::vector<std::uint8_t> utf16 = {0xFF, 0xFE};
    // Low byte first, to agree with the mark FF FE: U+D55C becomes 5C D5.
    for (char16_t c : wide) {
        utf16.push_back(static_cast<std::uint8_t>(c));
        utf16.push_back(static_cast<std::uint8_t>(c >> 8));
    }
    ok &= zp::test::WriteFile((sami / "utf16.smi").string(), utf16);
    // A legacy Korean code page (EUC-KR bytes for "한글").
    ok &= PutText(sami, "euc-kr.smi", "<SAMI><BODY><SYNC Start=0><P>\xC7\xD1\xB1\xDB</SAMI>");

    if (!ok) {
        std::fprintf(stderr, "zp_fuzz_seeds: could not write into %s\n", out.c_str());
        return 1;
    }
    return 0;
}
