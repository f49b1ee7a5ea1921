// The trace sink behind Dump2Notepad: formats one line per call and hands it to the captures of
// the tests and to the target of ZP_PLAYER_TRACE (off, the standard error stream, or a file).
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "Dump2Notepad.h"

namespace zp::moviebase {
namespace {

struct FileCloser {
    void operator()(std::FILE* file) const {
        if (file) std::fclose(file);
    }
};

struct Sink {
    std::mutex lock;
    bool configured = false;
    bool toStderr = false;
    std::unique_ptr<std::FILE, FileCloser> file;
    std::vector<TraceCapture*> captures;
};

Sink& TheSink() {
    static Sink* sink = new Sink;  // lines may still come from static destructors
    return *sink;
}

// Reads the setting into the sink (its lock held).
void Configure(Sink& sink) {
    sink.configured = true;
    sink.toStderr = false;
    sink.file.reset();
    const char* value = std::getenv("ZP_PLAYER_TRACE");
    if (!value || !*value || std::strcmp(value, "0") == 0 || std::strcmp(value, "off") == 0) return;
    if (std::strcmp(value, "1") == 0 || std::strcmp(value, "stderr") == 0) {
        sink.toStderr = true;
        return;
    }
    sink.file.reset(std::fopen(value, "a"));
    if (!sink.file) std::fprintf(stderr, "trace: cannot open %s; tracing to the standard error stream\n", value);
    sink.toStderr = !sink.file;
}

// The formatted text as one line: line breaks inside become spaces, trailing ones are dropped.
std::string FormatLine(const char* format, va_list args) {
    if (!format) return "(null trace format)";
    va_list copy;
    va_copy(copy, args);
    char small[512];
    int needed = std::vsnprintf(small, sizeof small, format, copy);
    va_end(copy);
    std::string line;
    if (needed < 0) {
        line = format;  // a format the C library refuses is written as it stands
    } else if (static_cast<size_t>(needed) < sizeof small) {
        line.assign(small, static_cast<size_t>(needed));
    } else {
        line.resize(static_cast<size_t>(needed) + 1);
        std::vsnprintf(line.data(), line.size(), format, args);
        line.resize(static_cast<size_t>(needed));
    }
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r')) line.pop_back();
    for (char& c : line)
        if (c == '\n' || c == '\r') c = ' ';
    return line;
}

}  // namespace

void ReloadTraceSetting() {
    Sink& sink = TheSink();
    std::lock_guard guard(sink.lock);
    Configure(sink);
}

TraceCapture::TraceCapture() {
    Sink& sink = TheSink();
    std::lock_guard guard(sink.lock);
    sink.captures.push_back(this);
}

TraceCapture::~TraceCapture() {
    Sink& sink = TheSink();
    std::lock_guard guard(sink.lock);
    std::erase(sink.captures, this);
}

std::vector<std::string> TraceCapture::Lines() const {
    std::lock_guard guard(m_lock);
    return m_lines;
}

void TraceCapture::Clear() {
    std::lock_guard guard(m_lock);
    m_lines.clear();
}

void TraceCapture::Add(const std::string& line) {
    std::lock_guard guard(m_lock);
    m_lines.push_back(line);
}

}  // namespace zp::moviebase

void Dump2Notepad(const char* pszFormat, ...) {
    using namespace zp::moviebase;
    Sink& sink = TheSink();
    {
        // Nothing to do, and nothing formatted, while the sink is off and no test listens.
        std::lock_guard guard(sink.lock);
        if (!sink.configured) Configure(sink);
        if (!sink.toStderr && !sink.file && sink.captures.empty()) return;
    }
    va_list args;
    va_start(args, pszFormat);
    std::string line = FormatLine(pszFormat, args);
    va_end(args);

    std::lock_guard guard(sink.lock);  // whole lines, in call order, from any thread
    for (TraceCapture* capture : sink.captures) capture->Add(line);
    std::FILE* target = sink.file ? sink.file.get() : (sink.toStderr ? stderr : nullptr);
    if (target) {
        std::fwrite(line.data(), 1, line.size(), target);
        std::fputc('\n', target);
        std::fflush(target);
    }
}
