// The SAMI reader against hand-written files: encodings, ordering, entities, classes, styling and
// broken markup; cue times are also checked against FFmpeg's own SAMI demuxer.
#include <gtest/gtest.h>
#include <iconv.h>

extern "C" {
#include <libavformat/avformat.h>
}

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <random>
#include <set>
#include <string>
#include <vector>

#include "subtitle/SamiParser.h"
#include "subtitle/SamiTextDecoder.h"
#include "zp/Settings.h"
#include <winnls.h>

using namespace zp::subtitle;

namespace {

// Converts in a single iconv call, so the buffer must hold the whole result: four bytes per UTF-8
// byte is enough, as no UTF-8 byte turns into more than two bytes of UTF-16. Naming UTF-16LE, not
// plain UTF-16, fixes the byte order and keeps iconv from writing a byte order mark into the text.
std::u16string U16(const std::string& utf8) {
    iconv_t cd = iconv_open("UTF-16LE", "UTF-8");
    std::vector<char> out(utf8.size() * 4 + 4);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    std::u16string result;
    // The bytes written are the buffer's size less what iconv left free; empty input writes none
    // and the loop does not run.
    for (size_t i = 0; i + 1 < out.size() - outLeft; i += 2) {
        // The casts to uint8_t come before the shift and the OR because char may be signed: the
        // bytes E9 00 must give 0x00E9, while a sign-extended E9 would give 0xFFE9.
        result.push_back(static_cast<char16_t>(static_cast<uint8_t>(out[i]) | (static_cast<uint8_t>(out[i + 1]) << 8)));
    }
    return result;
}

std::vector<uint8_t> Bytes(const std::string& s) { return std::vector<uint8_t>(s.begin(), s.end()); }

// Writes each UTF-16 unit as two bytes after the byte order mark U+FEFF in the same order. 한,
// U+D55C, becomes D5 5C in big endian and 5C D5 in little endian. Surrogate pairs need no special
// care, since each half is swapped on its own.
std::vector<uint8_t> Utf16Bytes(const std::string& utf8, bool bigEndian) {
    std::vector<uint8_t> out = bigEndian ? std::vector<uint8_t>{0xFE, 0xFF} : std::vector<uint8_t>{0xFF, 0xFE};
    for (char16_t c : U16(utf8)) {
        if (bigEndian) {
            out.push_back(static_cast<uint8_t>(c >> 8));
            out.push_back(static_cast<uint8_t>(c & 0xFF));
        } else {
            out.push_back(static_cast<uint8_t>(c & 0xFF));
            out.push_back(static_cast<uint8_t>(c >> 8));
        }
    }
    return out;
}

// UTF-8 text in another encoding through iconv; empty when iconv cannot write it all.
std::vector<uint8_t> Encoded(const std::string& utf8, const char* encoding) {
    iconv_t cd = iconv_open(encoding, "UTF-8");
    // iconv_open reports an encoding it does not know with -1 rather than null, and such a
    // descriptor must not reach iconv or iconv_close.
    if (cd == reinterpret_cast<iconv_t>(-1)) return {};
    // Four bytes per input byte covers the widest target, UTF-32, where one ASCII byte grows to
    // four.
    std::vector<char> out(utf8.size() * 4 + 8);
    char* in = const_cast<char*>(utf8.data());
    size_t inLeft = utf8.size(), outLeft = out.size();
    char* o = out.data();
    const size_t rc = iconv(cd, &in, &inLeft, &o, &outLeft);
    iconv_close(cd);
    // On a character the target lacks iconv stops with -1, leaving only the text before it;
    // returning nothing keeps a half-written file from being used as test input.
    if (rc == static_cast<size_t>(-1)) return {};
    return std::vector<uint8_t>(out.begin(), out.begin() + static_cast<ptrdiff_t>(out.size() - outLeft));
}

// Uses EXPECT and not ASSERT because gtest's ASSERT macros return without a value, which does not
// compile in a function that returns a vector.
std::vector<uint8_t> Cp949Bytes(const std::string& utf8) {
    std::vector<uint8_t> bytes = Encoded(utf8, "CP949");
    EXPECT_FALSE(bytes.empty());
    return bytes;
}

// The SYNC at 2500 holds only a non-breaking space, so it ends the first cue without starting one,
// and nothing shows from 2500 to 3000. The same file is loaded from disk and mutated in later
// tests, so changing its cues means changing KoreanCues and the count of two in the disk test.
const char* kKoreanFile =
    "<SAMI>\n<HEAD>\n<TITLE>t</TITLE>\n<STYLE TYPE=\"text/css\">\n<!--\nP { margin-left: 8pt; }\n"
    ".KRCC { Name: Korean; lang: ko-KR; SAMIType: CC; }\n-->\n</STYLE>\n</HEAD>\n<BODY>\n"
    "<SYNC Start=1000><P Class=KRCC>안녕하세요\n"
    "<SYNC Start=2500><P Class=KRCC>&nbsp;\n"
    "<SYNC Start=3000><P Class=KRCC>둘째 줄<br>셋째\n"
    "</BODY>\n</SAMI>\n";

// Text and class are kept as UTF-8 for readable tables and converted when compared; a <br> is
// expected as a newline.
struct ExpectedCue {
    int64_t start;
    int64_t end;
    std::string cls;
    std::string text;
};

// The name ends up in the gtest test name and in a temporary file name, so it has to be unique and
// made of letters, digits and underscores.
struct SamiCase {
    const char* name;
    std::vector<uint8_t> bytes;
    std::vector<SamiClass> classes;
    std::vector<ExpectedCue> cues;
    bool ffmpegComparable;
};

// Two cues come from three SYNC blocks, as the blank one only sets the end at 2500. No SYNC
// follows the last cue, so its end is kSamiOpenEnd.
std::vector<ExpectedCue> KoreanCues() {
    return {{1000, 2500, "KRCC", "안녕하세요"}, {3000, kSamiOpenEnd, "KRCC", "둘째 줄\n셋째"}};
}

std::vector<SamiClass> KoreanClasses() { return {{u"KRCC", u"Korean", u"ko-KR"}}; }

// The first five cases hold the same document in different bytes and share one expected result, so
// a difference between them points to decoding and not to the markup.
std::vector<SamiCase> Cases() {
    std::vector<SamiCase> cases;
    cases.push_back({"utf8_plain", Bytes(kKoreanFile), KoreanClasses(), KoreanCues(), true});
    cases.push_back({"utf8_bom", Bytes(std::string("\xEF\xBB\xBF") + kKoreanFile), KoreanClasses(), KoreanCues(), true});
    cases.push_back({"utf16le_bom", Utf16Bytes(kKoreanFile, false), KoreanClasses(), KoreanCues(), true});
    cases.push_back({"utf16be_bom", Utf16Bytes(kKoreanFile, true), KoreanClasses(), KoreanCues(), true});
    cases.push_back({"cp949", Cp949Bytes(kKoreanFile), KoreanClasses(), KoreanCues(), true});

    // Ends have to be worked out after sorting by time. "second" starts at 3000 and is followed in
    // the file by 6000, yet it must end at 5000, where "third" begins.
    cases.push_back({"out_of_order",
                     Bytes("<SAMI><BODY>"
                           "<SYNC Start=5000><P>third"
                           "<SYNC Start=1000><P>first"
                           "<SYNC Start=3000><P>second"
                           "<SYNC Start=6000><P>&nbsp;"
                           "</BODY></SAMI>"),
                     {},
                     {{1000, 3000, "", "first"}, {3000, 5000, "", "second"}, {5000, 6000, "", "third"}},
                     true});

    // Decimal and hexadecimal references both resolve: 65 is A, 0x42 is B and 0xAC00 is 가. An
    // unknown entity and a bare ampersand stay as written. A non-breaking space within text is
    // kept as U+00A0 (C2 A0 in UTF-8) and not folded into an ordinary space.
    cases.push_back({"entities",
                     Bytes("<SAMI><BODY><SYNC Start=10><P>a &amp; b &lt;c&gt; &quot;d&quot; &#65;&#x42;&#xAC00;"
                           " &bogus; x & y&nbsp;z</BODY></SAMI>"),
                     {},
                     {{10, kSamiOpenEnd, "", "a & b <c> \"d\" AB가 &bogus; x & y\xC2\xA0z"}},
                     true});

    // A cue lasts until the next SYNC that has a paragraph of its own class. The Korean cue from
    // 100 therefore runs past the English-only SYNC at 200 and ends at 300, while the English one
    // ends at 200. Cues with equal starts keep the order of the file, and quotes around a Name
    // value are removed.
    cases.push_back({"two_classes",
                     Bytes("<SAMI><HEAD><STYLE><!--\n.KRCC {Name:Korean; lang:ko-KR;}\n"
                           ".ENCC {Name:\"English\"; lang:en-US;}\n--></STYLE></HEAD><BODY>"
                           "<SYNC Start=100><P Class=KRCC>하나<P Class=ENCC>one"
                           "<SYNC Start=200><P Class=ENCC>two"
                           "<SYNC Start=300><P Class=KRCC>&nbsp;<P Class=ENCC>&nbsp;"
                           "</BODY></SAMI>"),
                     {{u"KRCC", u"Korean", u"ko-KR"}, {u"ENCC", u"English", u"en-US"}},
                     {{100, 300, "KRCC", "하나"}, {100, 200, "ENCC", "one"}, {200, 300, "ENCC", "two"}},
                     true});

    // Tag and attribute names match in any case, but the class keeps its spelling. Runs of
    // whitespace shrink to one space and vanish at the ends and around <br>, and tags without a
    // style meaning leave their text behind. A class missing from the style block is still listed,
    // with its own name as display name and no language.
    cases.push_back({"markup_and_whitespace",
                     Bytes("<sami><body>\n<sync start=\"40\">\n  <p class=\"krcc\">  Hello\n   <ruby>big</ruby>"
                           "  world <br>  <span style=x>next</span> line  \n"
                           "<sync START=\"90\"></sync></body></sami>"),
                     {{u"krcc", u"krcc", u""}},
                     {{40, 90, "krcc", "Hello big world\nnext line"}},
                     true});

    // A SYNC without a usable Start loses its text as well, so the first cue is the one at 700.
    // The unclosed quote in the 800 tag ends at the bracket, a "<" followed by a space is plain
    // text, and a comment disappears along with the doubled space around it. The tag cut off by
    // the end of the file adds nothing to "cut".
    cases.push_back({"broken_markup",
                     Bytes("<SAMI><BODY>"
                           "<SYNC Start=abc><P>no time"
                           "<SYNC>no start attribute"
                           "<SYNC Start=700><P>kept <b>bold"
                           "<SYNC Start=\"800><P>unclosed quote"
                           "<SYNC Start=900><P>1 < 2 <!-- hidden --> shown"
                           "<SYNC Start=950><P>cut <font color=\"red"),
                     {},
                     {{700, 800, "", "kept bold"}, {800, 900, "", "unclosed quote"}, {900, 950, "", "1 < 2 shown"}, {950, kSamiOpenEnd, "", "cut"}},
                     false});

    // Spaces around the equals sign and single quotes are accepted, and the cue is still given
    // although BODY is never closed.
    cases.push_back({"single_quoted_and_spaced_attributes",
                     Bytes("<SAMI><BODY><SYNC Start = '70'><P CLASS = 'X'>q</SAMI>"),
                     {{u"X", u"X", u""}},
                     {{70, kSamiOpenEnd, "X", "q"}},
                     false});

    // A SYNC with no paragraph at all ends the open cues of both classes, unlike one that has a
    // paragraph for a single class. The start of 0 is a valid time here and not a sign of a
    // missing value.
    cases.push_back({"empty_sync_ends_every_class",
                     Bytes("<SAMI><BODY><SYNC Start=0><P Class=A>a<P Class=B>b<SYNC Start=50></SAMI>"),
                     {{u"A", u"A", u""}, {u"B", u"B", u""}},
                     {{0, 50, "A", "a"}, {0, 50, "B", "b"}},
                     true});
    return cases;
}

// gtest finds this through argument-dependent lookup, so it has to stay in the namespace of
// SamiCase; without it a failure would print the struct as raw bytes.
void PrintTo(const SamiCase& c, std::ostream* os) { *os << c.name; }

class SamiCaseTest : public ::testing::TestWithParam<SamiCase> {};

TEST_P(SamiCaseTest, GivesTheExpectedClassesAndCues) {
    const SamiCase& c = GetParam();
    const CSamiDocument doc = CSamiParser::Parse(c.bytes);
    EXPECT_EQ(doc.m_classes, c.classes);
    // Must be an ASSERT: the loop below indexes the parsed cues by the expected count.
    ASSERT_EQ(doc.m_cues.size(), c.cues.size());
    for (size_t i = 0; i < c.cues.size(); ++i) {
        SCOPED_TRACE("cue " + std::to_string(i));
        EXPECT_EQ(doc.m_cues[i].m_llStartMs, c.cues[i].start);
        EXPECT_EQ(doc.m_cues[i].m_llEndMs, c.cues[i].end);
        EXPECT_EQ(doc.m_cues[i].m_strClass, U16(c.cues[i].cls));
        EXPECT_EQ(Utf16ToUtf8(doc.m_cues[i].PlainText()), c.cues[i].text);
    }
}

// FFmpeg's demuxer gives one packet per SYNC; its times must be exactly the SYNC times we read.
class SamiFfmpegTest : public ::testing::TestWithParam<SamiCase> {};

// Writes the case to a temporary file, since the demuxer is opened by path, gathers its packet
// times in milliseconds and compares them with the parser's result for the same bytes.
TEST_P(SamiFfmpegTest, SyncTimesMatchFfmpeg) {
    const SamiCase& c = GetParam();
    // The process id and case name keep test processes running at the same time from overwriting
    // each other's file.
    const auto path = std::filesystem::temp_directory_path() /
                      ("zp_sami_" + std::to_string(::getpid()) + "_" + c.name + ".smi");
    {
        // Binary mode keeps the bytes as they are, which matters for the UTF-16 cases, and the
        // enclosing block closes and flushes the stream before FFmpeg opens the path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char*>(c.bytes.data()), static_cast<std::streamsize>(c.bytes.size()));
    }
    AVFormatContext* ctx = nullptr;
    // Passing the demuxer by name skips format probing, so the result does not depend on FFmpeg
    // recognising the content. The lookup gives null in an FFmpeg build without this demuxer.
    const AVInputFormat* sami = av_find_input_format("sami");
    ASSERT_NE(sami, nullptr);
    ASSERT_EQ(avformat_open_input(&ctx, path.c_str(), sami, nullptr), 0);
    std::set<int64_t> ffmpegTimes;
    AVPacket* pkt = av_packet_alloc();
    while (av_read_frame(ctx, pkt) >= 0) {
        const AVRational tb = ctx->streams[pkt->stream_index]->time_base;
        // Packet times count in the stream's own time base; rescaling to 1/1000 makes them
        // milliseconds like the parser's.
        ffmpegTimes.insert(av_rescale_q(pkt->pts, tb, AVRational{1, 1000}));
        // av_read_frame hands over a reference to the packet's data on each success, so it has to
        // be released before the next read.
        av_packet_unref(pkt);
    }
    av_packet_free(&pkt);
    avformat_close_input(&ctx);
    std::filesystem::remove(path);

    const CSamiDocument doc = CSamiParser::Parse(c.bytes);
    // Both sides are sets, so order and repeated times do not matter, only which times occur.
    const std::set<int64_t> ours(doc.m_syncTimes.begin(), doc.m_syncTimes.end());
    EXPECT_EQ(ours, ffmpegTimes);
    // Cue starts must be SYNC times unchanged; this would catch a start that was shifted or made
    // up even when the SYNC list itself is right.
    for (const SamiCue& cue : doc.m_cues) EXPECT_TRUE(ffmpegTimes.count(cue.m_llStartMs)) << cue.m_llStartMs;
}

// FFmpeg reads invalid or single-quoted Start values as 0, so only the other files compare.
std::vector<SamiCase> FfmpegComparableCases() {
    std::vector<SamiCase> cases = Cases();
    std::erase_if(cases, [](const SamiCase& c) { return !c.ffmpegComparable; });
    return cases;
}

// The lambda uses the case name as the test's suffix in place of a number, so one case can be
// selected with a filter, for example Files/SamiCaseTest.GivesTheExpectedClassesAndCues/cp949.
INSTANTIATE_TEST_SUITE_P(Files, SamiCaseTest, ::testing::ValuesIn(Cases()),
                         [](const auto& info) { return std::string(info.param.name); });
INSTANTIATE_TEST_SUITE_P(Files, SamiFfmpegTest, ::testing::ValuesIn(FfmpegComparableCases()),
                         [](const auto& info) { return std::string(info.param.name); });

// The text compared has no byte order mark, so the decoder must remove it as well as recognise it.
// The CP949 row has no mark and its bytes are not valid UTF-8, which leaves the code page.
TEST(SamiParserTest, DetectsTheEncoding) {
    const std::string korean = "<SAMI>한국어</SAMI>";
    struct Row {
        std::vector<uint8_t> bytes;
        SamiEncoding encoding;
    } rows[] = {
        {Bytes("\xEF\xBB\xBF" + korean), SamiEncoding::Utf8Bom},
        {Utf16Bytes(korean, false), SamiEncoding::Utf16LE},
        {Utf16Bytes(korean, true), SamiEncoding::Utf16BE},
        {Bytes(korean), SamiEncoding::Utf8},
        {Cp949Bytes(korean), SamiEncoding::CodePage},
    };
    for (const Row& row : rows) {
        const SamiDecodedText decoded = DecodeSamiText(row.bytes);
        EXPECT_EQ(decoded.m_encoding, row.encoding);
        EXPECT_EQ(decoded.m_strText, U16(korean));
    }
}

// Takes the mark by value and appends to that copy, so the caller's table row stays unchanged; an
// empty mark gives the bytes as they are.
std::vector<uint8_t> WithMark(std::vector<uint8_t> mark, const std::vector<uint8_t>& bytes) {
    mark.insert(mark.end(), bytes.begin(), bytes.end());
    return mark;
}

// The same cue written in each encoding a SAMI file comes in, with the classes' languages naming
// the code page where the file has no mark and is not UTF-8: the text decoded is the text written.
TEST(SamiParserTest, EveryEncodingDecodesToTheTextWritten) {
    // The newline after the text belongs to the paragraph's markup and is trimmed by the parser,
    // so the cue's text can be compared with the row's text exactly.
    auto file = [](const std::string& langs, const std::string& text) {
        return "<SAMI><HEAD><STYLE TYPE=\"text/css\"><!--\n" + langs + "--></STYLE></HEAD><BODY>\n<SYNC Start=0><P>" +
               text + "\n</BODY></SAMI>\n";
    };
    auto cls = [](const char* name, const char* lang) {
        return std::string(".") + name + " { Name: " + name + "; lang: " + lang + "; }\n";
    };
    const std::string japanese = "日本語の字幕です。カタカナ、ひらがな";
    // Some rows check a choice and not only a table entry. With an English class before a Japanese
    // one, 932 must win over 1252. The GB 18030 row holds a character outside the basic plane,
    // written in four bytes, and must still decode under 936. The Windows-31J row adds characters
    // that plain Shift-JIS lacks.
    struct Row {
        const char* what;
        std::string langs;  // the <STYLE> block's classes
        std::string text;
        const char* encoding;          // iconv's name for writing the file
        std::vector<uint8_t> mark;     // written before it
        SamiEncoding expected;
        // Stays 0 for the UTF encodings, where the decoder reports no code page.
        unsigned codePage;             // for SamiEncoding::CodePage
    } rows[] = {
        {"Shift-JIS", cls("JPCC", "ja-JP"), japanese, "SHIFT_JIS", {}, SamiEncoding::CodePage, 932},
        {"Windows-31J", cls("JPCC", "ja-JP"), japanese + "①㈱", "CP932", {}, SamiEncoding::CodePage, 932},
        {"Big5", cls("TWCC", "zh-TW"), "繁體中文字幕，臺灣", "BIG5", {}, SamiEncoding::CodePage, 950},
        {"Big5 for Hong Kong", cls("HKCC", "zh-HK"), "繁體中文字幕", "CP950", {}, SamiEncoding::CodePage, 950},
        {"GBK", cls("CNCC", "zh-CN"), "简体中文字幕，你好", "GBK", {}, SamiEncoding::CodePage, 936},
        {"GB 18030", cls("CNCC", "zh-CN"), "简体中文字幕𠀀€", "GB18030", {}, SamiEncoding::CodePage, 936},
        {"CP949", cls("KRCC", "ko-KR"), "한국어 자막, 똠방각하", "CP949", {}, SamiEncoding::CodePage, 949},
        {"CP1250", cls("PLCC", "pl-PL"), "Zażółć gęślą jaźń", "CP1250", {}, SamiEncoding::CodePage, 1250},
        {"CP1251", cls("RUCC", "ru-RU"), "Русские субтитры", "CP1251", {}, SamiEncoding::CodePage, 1251},
        {"CP1252", cls("FRCC", "fr-FR"), "Sous-titres français, à côté", "CP1252", {}, SamiEncoding::CodePage, 1252},
        {"CP1253", cls("GRCC", "el-GR"), "Ελληνικοί υπότιτλοι", "CP1253", {}, SamiEncoding::CodePage, 1253},
        {"CP1254", cls("TRCC", "tr-TR"), "Türkçe altyazı ğış", "CP1254", {}, SamiEncoding::CodePage, 1254},
        {"CP1255", cls("HECC", "he-IL"), "כתוביות בעברית", "CP1255", {}, SamiEncoding::CodePage, 1255},
        {"CP1256", cls("ARCC", "ar-SA"), "ترجمة عربية", "CP1256", {}, SamiEncoding::CodePage, 1256},
        {"CP1257", cls("LTCC", "lt-LT"), "Lietuviški subtitrai", "CP1257", {}, SamiEncoding::CodePage, 1257},
        {"CP874", cls("THCC", "th-TH"), "คำบรรยายภาษาไทย", "CP874", {}, SamiEncoding::CodePage, 874},
        {"an East Asian class after an English one", cls("ENCC", "en-US") + cls("JPCC", "ja-JP"), japanese, "CP932", {},
         SamiEncoding::CodePage, 932},
        {"no language: CP949", "", "한국어 자막", "CP949", {}, SamiEncoding::CodePage, 949},
        {"UTF-8", cls("JPCC", "ja-JP"), japanese, "UTF-8", {}, SamiEncoding::Utf8, 0},
        {"UTF-8 with BOM", cls("JPCC", "ja-JP"), japanese, "UTF-8", {0xEF, 0xBB, 0xBF}, SamiEncoding::Utf8Bom, 0},
        {"UTF-16LE", cls("JPCC", "ja-JP"), japanese + "𠀀", "UTF-16LE", {0xFF, 0xFE}, SamiEncoding::Utf16LE, 0},
        {"UTF-16BE", cls("JPCC", "ja-JP"), japanese + "𠀀", "UTF-16BE", {0xFE, 0xFF}, SamiEncoding::Utf16BE, 0},
        {"UTF-32LE", cls("JPCC", "ja-JP"), japanese + "𠀀", "UTF-32LE", {0xFF, 0xFE, 0, 0}, SamiEncoding::Utf32LE, 0},
        {"UTF-32BE", cls("JPCC", "ja-JP"), japanese + "𠀀", "UTF-32BE", {0, 0, 0xFE, 0xFF}, SamiEncoding::Utf32BE, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        const std::string utf8 = file(row.langs, row.text);
        const std::vector<uint8_t> body = Encoded(utf8, row.encoding);
        // Stops here when iconv lacks the encoding or a character, so that a gap in the test
        // machine's iconv is not mistaken for a decoder failure.
        ASSERT_FALSE(body.empty()) << "iconv cannot write the text in " << row.encoding;
        const std::vector<uint8_t> bytes = WithMark(row.mark, body);
        // The languages are read from the undecoded bytes, because they are needed to choose the
        // code page that decodes the rest.
        const SamiDecodedText decoded = DecodeSamiText(bytes, CSamiParser::DeclaredLanguages(bytes));
        EXPECT_EQ(decoded.m_encoding, row.expected);
        EXPECT_EQ(decoded.m_nCodePage, row.codePage);
        // Comparing inside EXPECT_TRUE keeps a failure to the short message rather than a dump of
        // two long UTF-16 strings.
        EXPECT_TRUE(decoded.m_strText == U16(utf8)) << "the text decoded differs from the text written";
        // Parse receives only the bytes, so it has to find the languages and the code page by
        // itself and arrive at the same text.
        const CSamiDocument doc = CSamiParser::Parse(bytes);
        ASSERT_EQ(doc.m_cues.size(), 1u);
        EXPECT_TRUE(doc.m_cues[0].PlainText() == U16(row.text)) << "the cue's text differs from the text written";
    }
}

// A file without languages read in the ANSI code page the platform is set to, when it is not UTF-8.
TEST(SamiParserTest, WithoutLanguagesTheAnsiCodePageReadsTheFile) {
    const std::string text = "<SAMI><BODY><SYNC Start=0><P>日本語の字幕</BODY></SAMI>";
    const std::vector<uint8_t> bytes = Encoded(text, "CP932");
    // The setting is shared by the whole process, so it is changed only around the one decode
    // below.
    ASSERT_TRUE(zp::settings::SetAnsiCodePage(932));
    const SamiDecodedText decoded = DecodeSamiText(bytes, CSamiParser::DeclaredLanguages(bytes));
    // Put back before the checks: the last expectation depends on it, and tests that run later in
    // this process would otherwise read files without languages as 932.
    zp::settings::SetAnsiCodePage(CP_UTF8);
    EXPECT_EQ(decoded.m_nCodePage, 932u);
    EXPECT_TRUE(decoded.m_strText == U16(text));
    // The same bytes without languages now fall back to 949, as UTF-8 cannot be the code page of a
    // file that is not valid UTF-8.
    EXPECT_EQ(DecodeSamiText(bytes).m_nCodePage, 949u) << "with the ANSI code page UTF-8";
}

TEST(SamiParserTest, CodePagesOfLanguageTags) {
    // Tags match in any case, with "-" or "_" between the parts, and a bare language is enough.
    // For Chinese the region decides: TW and HK give 950, also behind a script part as in
    // zh-Hant-TW, while CN, SG and no region give 936. An unknown, empty or separator-only tag
    // gives 0, meaning no code page.
    const struct {
        const char16_t* tag;
        unsigned codePage;
    } rows[] = {{u"ja-JP", 932}, {u"ja", 932},     {u"zh-TW", 950},   {u"zh_HK", 950}, {u"zh-Hant-TW", 950},
                {u"zh-CN", 936}, {u"zh-SG", 936},  {u"zh", 936},      {u"ko-KR", 949}, {u"KO-kr", 949},
                {u"en-US", 1252}, {u"ru", 1251},   {u"el-GR", 1253},  {u"th", 874},    {u"xx-YY", 0},
                {u"", 0},        {u"-", 0}};
    for (const auto& row : rows) {
        // The tags are ASCII, so narrowing each unit to a char loses nothing in the message.
        EXPECT_EQ(CodePageOfLanguage(row.tag), row.codePage) << std::string(row.tag, row.tag + std::char_traits<char16_t>::length(row.tag));
    }
}

TEST(SamiParserTest, StyledSpansCarryFontBoldItalicUnderline) {
    const CSamiDocument doc = CSamiParser::Parse(Bytes(
        "<SAMI><BODY><SYNC Start=0><P>plain <font color=\"#00FF00\" face='Nanum Myeongjo' size=5>green "
        "<b>bold <i>both</i></b></font> <u>under</u> <font color=yellow size=+2>y</font></SAMI>"));
    ASSERT_EQ(doc.m_cues.size(), 1u);
    const std::vector<SamiSpan>& spans = doc.m_cues[0].m_spans;
    // A new span starts wherever the style changes, so the single spaces between the styled words
    // count too: plain, green, bold, both, space, under, space, y.
    ASSERT_EQ(spans.size(), 8u);
    EXPECT_EQ(spans[0].m_strText, u"plain ");
    EXPECT_EQ(spans[0].m_style, SamiTextStyle{});
    EXPECT_EQ(spans[1].m_strText, u"green ");
    // The colour is held as 0xRRGGBB, and being optional it also fails this comparison when it is
    // not set.
    EXPECT_EQ(spans[1].m_style.m_rgbColor, 0x00FF00u);
    EXPECT_EQ(spans[1].m_style.m_strFace, u"Nanum Myeongjo");
    EXPECT_EQ(spans[1].m_style.m_nSize, 5);
    EXPECT_EQ(spans[2].m_strText, u"bold ");
    EXPECT_TRUE(spans[2].m_style.m_bBold);
    EXPECT_FALSE(spans[2].m_style.m_bItalic);
    EXPECT_EQ(spans[3].m_strText, u"both");
    EXPECT_TRUE(spans[3].m_style.m_bBold && spans[3].m_style.m_bItalic);
    // Inner tags add to the style around them: "both" is bold and italic and still has the green
    // of the enclosing font tag.
    EXPECT_EQ(spans[3].m_style.m_rgbColor, 0x00FF00u);
    EXPECT_EQ(spans[4].m_strText, u" ");
    // Closing the font tag brings back an unset colour, which is different from black.
    EXPECT_FALSE(spans[4].m_style.m_rgbColor.has_value());
    EXPECT_EQ(spans[5].m_strText, u"under");
    EXPECT_TRUE(spans[5].m_style.m_bUnderline);
    EXPECT_EQ(spans[6].m_strText, u" ");
    EXPECT_EQ(spans[7].m_strText, u"y");
    EXPECT_EQ(spans[7].m_style.m_rgbColor, 0xFFFF00u);
    // A signed size is relative to HTML's base size of 3, so +2 gives 5, the same as the absolute
    // size=5 above.
    EXPECT_EQ(spans[7].m_style.m_nSize, 5);
}

TEST(SamiParserTest, ActiveCuesFollowTheSelectedClass) {
    const CSamiDocument doc = CSamiParser::Parse(Bytes(
        "<SAMI><HEAD><STYLE>.KRCC{Name:Korean;lang:ko-KR}.ENCC{Name:English;lang:en-US}</STYLE></HEAD><BODY>"
        "<SYNC Start=100><P Class=KRCC>kr1<P Class=ENCC>en1"
        "<SYNC Start=200><P Class=ENCC>en2"
        "<SYNC Start=400><P Class=KRCC>&nbsp;<P Class=ENCC>&nbsp;</SAMI>"));
    ASSERT_EQ(doc.m_classes.size(), 2u);
    // The class is found whatever its case and returned as an index into m_classes, the number
    // ActiveCues takes; -1 means no such class.
    EXPECT_EQ(doc.FindClass(u"encc"), 1);
    EXPECT_EQ(doc.FindClass(u"JPCC"), -1);
    // Joins the active texts with a semicolon after each, so one comparison checks which cues are
    // active, how many and in what order.
    auto text = [&](int cls, int64_t t) {
        std::string all;
        for (size_t i : doc.ActiveCues(cls, t)) all += Utf16ToUtf8(doc.m_cues[i].PlainText()) + ";";
        return all;
    };
    // A cue is active from its start up to but not including its end. "kr1" covers 100 to 400, as
    // the SYNC at 200 has no Korean paragraph: 99 gives nothing, 100 and 399 give the cue, 400
    // gives nothing.
    EXPECT_EQ(text(0, 99), "");
    EXPECT_EQ(text(0, 100), "kr1;");
    EXPECT_EQ(text(0, 399), "kr1;");
    EXPECT_EQ(text(0, 400), "");
    EXPECT_EQ(text(1, 150), "en1;");
    // At the shared boundary of 200 only the new cue is active, so two cues of one class that
    // follow each other do not overlap.
    EXPECT_EQ(text(1, 200), "en2;");
    // Indexes outside the class list, including the -1 that FindClass returns, select no cues and
    // need no check by the caller.
    EXPECT_EQ(text(-1, 150), "");
    EXPECT_EQ(text(7, 150), "");
}

TEST(SamiParserTest, MissingFileAndEmptyInput) {
    // A file that cannot be opened gives no document at all, while empty input gives a document
    // without cues.
    EXPECT_FALSE(CSamiParser::LoadFile("/nonexistent/dir/file.smi").has_value());
    const CSamiDocument empty = CSamiParser::Parse({});
    EXPECT_TRUE(empty.m_cues.empty());
    // Asking for class 0 must work even though the document has no classes.
    EXPECT_TRUE(empty.ActiveCues(0, 0).empty());
}

TEST(SamiParserTest, LoadsAFileFromDisk) {
    const auto path = std::filesystem::temp_directory_path() / ("zp_sami_load_" + std::to_string(::getpid()) + ".smi");
    {
        // The block closes the stream, so the file is complete on disk before LoadFile reads it.
        std::ofstream out(path, std::ios::binary);
        out << kKoreanFile;
    }
    const std::optional<CSamiDocument> doc = CSamiParser::LoadFile(path.string());
    // Removed before the checks, so a failing ASSERT does not leave the file behind.
    std::filesystem::remove(path);
    ASSERT_TRUE(doc.has_value());
    EXPECT_EQ(doc->m_cues.size(), 2u);
}

// A cue's text stops at the limit, never inside a surrogate pair, and the cues after it are read
// as usual; a cue within the limit keeps every character.
TEST(SamiParserTest, LongCueTextIsCutOnACharacterBoundary) {
    // The limit counts UTF-16 units, so an emoji uses two of it.
    const size_t limit = CSamiParser::kMaxCueChars;
    const std::u16string emoji = u"\U0001F600";  // two UTF-16 units
    struct Case {
        const char* name;
        // Worked out from the limit: after limit - 1 letters a pair would end one unit over, so
        // the text stops at limit - 1; after limit - 2 letters the pair ends exactly at the limit
        // and stays, and only the "f" is dropped.
        std::u16string text;
        std::u16string expected;
    } const cases[] = {
        {"a megabyte of letters", std::u16string(1 << 20, u'a'), std::u16string(limit, u'a')},
        {"exactly the limit", std::u16string(limit, u'b'), std::u16string(limit, u'b')},
        // The pair that straddles the limit goes whole.
        {"surrogate pair across the limit", std::u16string(limit - 1, u'c') + emoji + u"dd", std::u16string(limit - 1, u'c')},
        {"surrogate pair ending at the limit", std::u16string(limit - 2, u'e') + emoji + u"f", std::u16string(limit - 2, u'e') + emoji},
    };
    for (const Case& c : cases) {
        // The second SYNC shows that cutting a long cue does not lose the parser's place: "next"
        // must still come out whole. ParseText takes UTF-16 directly, so no encoding detection is
        // involved.
        const std::u16string file = u"<SAMI><BODY><SYNC Start=0><P>" + c.text + u"<SYNC Start=500><P>next</SAMI>";
        const CSamiDocument doc = CSamiParser::ParseText(file);
        ASSERT_EQ(doc.m_cues.size(), 2u) << c.name;
        // Checked apart from the content because a wrong length is printed as two numbers, while
        // the comparison below only says true or false.
        EXPECT_EQ(doc.m_cues[0].PlainText().size(), c.expected.size()) << c.name;
        EXPECT_TRUE(doc.m_cues[0].PlainText() == c.expected) << c.name;
        EXPECT_TRUE(doc.m_cues[1].PlainText() == u"next") << c.name;
    }
    // Styled runs after the cut are dropped; the one cut keeps its style.
    std::u16string styled = u"<SAMI><BODY><SYNC Start=0><P><b>" + std::u16string(limit - 10, u'x') +
                            u"</b><i>" + std::u16string(100, u'y') + u"</i><u>zzz</u></SAMI>";
    const CSamiDocument doc = CSamiParser::ParseText(styled);
    ASSERT_EQ(doc.m_cues.size(), 1u);
    ASSERT_EQ(doc.m_cues[0].m_spans.size(), 2u);
    EXPECT_TRUE(doc.m_cues[0].m_spans[0].m_style.m_bBold);
    EXPECT_TRUE(doc.m_cues[0].m_spans[1].m_style.m_bItalic);
    // The limit applies to the cue as a whole and not to each span: limit - 10 bold letters leave
    // room for 10 of the 100 italic ones, and nothing for the underlined run, which gets no empty
    // span.
    EXPECT_EQ(doc.m_cues[0].m_spans[1].m_strText.size(), 10u);
}

// Random mutations of a valid file must parse without crashing and give cues in order.
TEST(SamiParserTest, SurvivesMutatedInput) {
    const std::string base = kKoreanFile;
    // The fixed seed gives the same mutations on each run, so a failing round can be repeated.
    std::mt19937 rng(1234);
    for (int round = 0; round < 400; ++round) {
        std::vector<uint8_t> bytes(base.begin(), base.end());
        const int edits = 1 + static_cast<int>(rng() % 12);
        // Deletions can empty the buffer, and the position below is taken modulo its size, so the
        // loop has to stop at zero bytes.
        for (int e = 0; e < edits && !bytes.empty(); ++e) {
            const size_t at = rng() % bytes.size();
            switch (rng() % 3) {
            case 0: bytes[at] = static_cast<uint8_t>(rng()); break;
            case 1: bytes.erase(bytes.begin() + static_cast<ptrdiff_t>(at)); break;
            // Inserts one of seven characters that matter to markup; the modulo must match that
            // count so the string's terminator is not picked.
            default: bytes.insert(bytes.begin() + static_cast<ptrdiff_t>(at), "<>&;\"'="[rng() % 7]); break;
            }
        }
        // Rounds 0, 50 and so on up to 350 also lose their second half, which can end the input
        // inside a tag or a multi-byte character.
        if (round % 50 == 0) bytes.resize(bytes.size() / 2);
        const CSamiDocument doc = CSamiParser::Parse(bytes);
        for (size_t i = 1; i < doc.m_cues.size(); ++i) {
            // Equal starts are allowed, as two classes may begin at the same SYNC.
            ASSERT_LE(doc.m_cues[i - 1].m_llStartMs, doc.m_cues[i].m_llStartMs);
        }
        // Strictly less: a cue of zero length would never be active, since the end is exclusive.
        // It also requires kSamiOpenEnd to lie above any start the parser accepts.
        for (const SamiCue& cue : doc.m_cues) ASSERT_LT(cue.m_llStartMs, cue.m_llEndMs);
    }
}

}  // namespace
