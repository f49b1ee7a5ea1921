// Writing a file whose name the user gave (a screenshot, a sound capture) without ever harming what
// that name points at: the bytes go to a temporary file in the same folder, which is renamed over
// the name only once everything is written and on disk. A failure removes only the temporary file,
// so a device node, a FIFO, a folder or an older file under the name stays as it was.
#pragma once

#include <cstdio>
#include <string>
#include "../windef.h"

namespace zp {

class ZP_EXPORT OutputFile {
public:
    OutputFile() = default;
    ~OutputFile();  // discards the temporary file unless Commit succeeded
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;

    // Creates the temporary file for NATIVE (the operating system's bytes for the path). A symbolic
    // link to a regular file is written through (the link stays, its file is replaced); a name
    // that is a FIFO, a device, a socket, a folder or a link to none of a regular file is refused.
    // False with errno and ErrorText() set.
    bool Open(const std::string& native);
    // The stream to write to; null before a successful Open.
    std::FILE* Stream() const { return m_file; }
    // Flushes and syncs the data, then renames the temporary file onto the name. On any failure the
    // temporary file is removed and false comes back with errno and ErrorText() set.
    bool Commit();
    // Removes the temporary file; the name is left as it was.
    void Discard();
    // The last failure in words, naming what was left behind (e.g. "No space left on device; the
    // partial file was removed and x.wav left as it was").
    const std::string& ErrorText() const { return m_error; }

    // The last failure of an OutputFile on this thread, for callers that pass only true or false on.
    static const std::string& LastErrorText();

private:
    bool Fail(int err, const std::string& why);

    std::string m_target;  // the file that is replaced on Commit (a link's file, not the link)
    std::string m_temp;
    std::FILE* m_file = nullptr;
    std::string m_error;
};

}  // namespace zp
