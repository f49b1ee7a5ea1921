// The first picture of a file's video, decoded on a thread of its own while the file is analysed
// and the graph is built: from a demuxer and a single-threaded decoder of its own, the first
// packet of the first video stream (a key frame), the decoder drained after it.
#pragma once

#include <memory>
#include <string>
#include <thread>

extern "C" {
#include <libavutil/rational.h>
}

struct AVFrame;
struct AVPacket;

namespace zp::dshow {

class FirstPicture {
public:
    // Starts decoding; null when out of memory. The thread ends by itself.
    static std::unique_ptr<FirstPicture> Start(const std::string& utf8Path);
    ~FirstPicture();
    FirstPicture(const FirstPicture&) = delete;
    FirstPicture& operator=(const FirstPicture&) = delete;

    // Waits for the thread and moves the picture and its packet out, when they are of `stream`
    // with that time base; false otherwise (another stream, or nothing decoded).
    bool Take(int stream, AVRational timeBase, AVFrame* picture, AVPacket* packet);

private:
    FirstPicture() = default;
    void Decode(const std::string& utf8Path);

    std::thread m_thread;
    AVFrame* m_picture = nullptr;
    AVPacket* m_packet = nullptr;
    int m_stream = -1;                   // set with the picture
    AVRational m_timeBase{0, 1};
};

}  // namespace zp::dshow
