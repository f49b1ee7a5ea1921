// The host application's choice of media type: by extension where it settles it, else by the
// file's content; and headless runs of files that show a still picture or nothing must end.
#include <gtest/gtest.h>

#include <sys/wait.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>

#include "Options.h"

namespace fs = std::filesystem;

namespace {

class MediaDir {
public:
    MediaDir() : m_dir(fs::path(testing::TempDir()) / ("zorbel-media-kind-" + std::to_string(::getpid()))) {
        fs::create_directories(m_dir);
    }
    ~MediaDir() {
        std::error_code ec;
        fs::remove_all(m_dir, ec);
    }
    std::string Path(const std::string& name) const { return (m_dir / name).string(); }
    // Runs a shell command in the folder; true when it exited with 0.
    bool Make(const std::string& command) const {
        const std::string cmd = "cd '" + m_dir.string() + "' && " + command + " >/dev/null 2>&1";
        return std::system(cmd.c_str()) == 0;
    }

private:
    fs::path m_dir;
};

// The exit code of a command, or -1 when it was killed or did not run.
int ExitCode(const std::string& command) {
    const int status = std::system(command.c_str());
    return status != -1 && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

}  // namespace

TEST(ZorbelPlayMediaKind, ExtensionFirstThenTheFileContent) {
    MediaDir dir;
    const char* ff = "ffmpeg -nostdin -loglevel error -y";
    ASSERT_TRUE(dir.Make("convert -size 16x12 gradient:red-blue p.png"));
    struct Case {
        const char* name;
        std::string make;  // writes the file
        int type;
    } cases[] = {
        {"still.webp", "cwebp -quiet p.png -o still.webp", 2},
        {"scan.tif", "convert p.png scan.tif", 2},
        {"scan.TIFF", "convert p.png tiff:scan.TIFF", 2},
        {"webp-no-extension", "cwebp -quiet p.png -o webp-no-extension", 2},
        {"tiff.dat", "convert p.png tiff:tiff.dat", 2},
        {"jpeg.bin", "convert p.png jpeg:jpeg.bin", 2},
        {"png.download", "cp p.png png.download", 2},
        {"gif-no-extension", "convert p.png gif:gif-no-extension", 2},
        {"bitmap.img", "convert p.png bmp:bitmap.img", 2},
        {"song.dat", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a libmp3lame -f mp3 song.dat", 4},
        {"voice", std::string(ff) + " -f lavfi -i sine=d=0.2 -f wav voice", 4},
        {"tune.bin", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a flac -f flac tune.bin", 4},
        {"ogg-sound.x", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a libvorbis -f ogg ogg-sound.x", 4},
        {"clip.bin", std::string(ff) + " -f lavfi -i testsrc=size=64x48:d=0.2 -c:v mpeg4 -f mp4 clip.bin", 3},
        {"ogg-video.x", std::string(ff) + " -f lavfi -i testsrc=size=64x48:d=0.2 -c:v libtheora -f ogg ogg-video.x", 3},
        // A video extension on a container holding sound alone: the audio player (spectrum view,
        // equaliser); a cover picture is no video.
        {"music.mp4", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a aac -f mp4 music.mp4", 4},
        {"music.mkv", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a flac -f matroska music.mkv", 4},
        {"music.mov", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a pcm_s16le -f mov music.mov", 4},
        {"broadcast.ts", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a mp2 -f mpegts broadcast.ts", 4},
        {"covered.mp4", std::string(ff) + " -f lavfi -i sine=d=0.2 -i p.png -map 0 -map 1 -c:a aac -c:v mjpeg"
                        " -disposition:v attached_pic -f mp4 covered.mp4", 4},
        {"sound-no-extension", std::string(ff) + " -f lavfi -i sine=d=0.2 -c:a aac -f mp4 sound-no-extension", 4},
        {"film.mp4", std::string(ff) + " -f lavfi -i testsrc=size=64x48:d=0.2 -f lavfi -i sine=d=0.2"
                     " -c:v mpeg4 -c:a aac -f mp4 film.mp4", 3},
        {"film.mkv", std::string(ff) + " -f lavfi -i testsrc=size=64x48:d=0.2 -c:v mpeg4 -f matroska film.mkv", 3},
        // Otherwise a known video extension settles it, whatever the file holds.
        {"picture.mp4", "cp p.png picture.mp4", 3},
        {"garbage.mkv", "head -c 600 /dev/urandom > garbage.mkv", 3},
        {"noise.xyz", "head -c 600 /dev/urandom > noise.xyz", 3},
        {"empty", ": > empty", 3},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        ASSERT_TRUE(dir.Make(c.make)) << c.make;
        EXPECT_EQ(MediaTypeForPath(dir.Path(c.name)), c.type);
    }
    EXPECT_EQ(MediaTypeForPath(dir.Path("missing-file")), 3);
}

// Headless without --play-for: a photo is shown and the run ends; so does a file the video player
// opens that reports no length and never moves.
TEST(ZorbelPlayMediaKind, HeadlessRunsOfStillsEnd) {
    MediaDir dir;
    ASSERT_TRUE(dir.Make("convert -size 640x480 gradient:red-blue p.png && cwebp -quiet p.png -o photo.webp"
                         " && convert p.png photo.tif && cp photo.webp webp-as.mp4 && convert p.png still.ppm"));
    struct Case {
        const char* name;
        bool screenshot;  // a photo: its picture is on the screenshot
    } cases[] = {{"photo.webp", true}, {"photo.tif", true}, {"webp-as.mp4", false}, {"still.ppm", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string shot = dir.Path(std::string(c.name) + ".png");
        const auto start = std::chrono::steady_clock::now();
        const int code = ExitCode("timeout 60 '" ZORBEL_PLAY_BINARY "' --headless --size 320x240 --screenshot '" + shot +
                                  "' '" + dir.Path(c.name) + "' >/dev/null 2>&1");
        const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
        EXPECT_EQ(code, 0) << "after " << seconds << " s";
        EXPECT_TRUE(fs::exists(shot));
        if (c.screenshot) {
            // The fitted gradient: red at the top, blue at the bottom.
            auto pixel = [&](int y, const char* expected) {
                return ExitCode("convert '" + shot + "' -crop 1x1+160+" + std::to_string(y) +
                                " -depth 8 txt:- | grep -q -E '" + expected + "'");
            };
            EXPECT_EQ(pixel(10, "\\(2[0-9]{2},[0-9],[0-9]{1,2}\\)"), 0) << "no red at the top of the photo";
            EXPECT_EQ(pixel(230, "\\([0-9]{1,2},[0-9],2[0-9]{2}\\)"), 0) << "no blue at the bottom of the photo";
        }
    }
}
