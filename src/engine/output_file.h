// A file the program writes (the WAV, the trace, a screenshot), with every write and the
// close checked. The first failure is kept with its reason and ends the writing: nothing
// is appended after it, so the file holds a clean beginning of what was meant for it, and
// the owner can cut it back to whole records and say what went wrong.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace engine {

// The line that names a file that could not be written, and why (the system's reason for
// `error`, an errno value): "cannot write 'out.wav': No space left on device".
std::string CannotWrite(const std::string& path, int error);

class OutputFile {
public:
    OutputFile() = default;
    OutputFile(const OutputFile&) = delete;
    OutputFile& operator=(const OutputFile&) = delete;
    ~OutputFile() { Close(); }

    // Creates `path`, or empties the file that is there; `exclusive`: only a file that is
    // not there yet. False (Error() says why) if it cannot be opened.
    bool Open(const std::string& path, bool exclusive = false);
    // All of `bytes` after what was written, or false: then nothing more is appended.
    bool Append(const void* bytes, size_t size);
    // Writes over bytes already written, at `offset` (a header brought up to date). A
    // stream (a pipe, a terminal) has no offsets: see Seekable.
    bool Overwrite(uint64_t offset, const void* bytes, size_t size);
    // After a failure: cuts the file back to its first `size` bytes, so that it ends on a
    // whole record. Nothing is appended after it.
    void Truncate(uint64_t size);
    // Closes the file; true if it was opened and every write and the close succeeded.
    bool Close();

    bool IsOpen() const { return fd_ >= 0; }
    bool Seekable() const { return seekable_; }
    bool Failed() const { return error_ != 0; }
    int ErrorCode() const { return error_; }
    std::string Error() const { return CannotWrite(path_, error_); }
    // The bytes appended that reached the file.
    uint64_t Size() const { return size_; }

private:
    bool Fail(int error);

    int fd_ = -1;
    bool seekable_ = false;
    int error_ = 0;  // the first failure's errno
    uint64_t size_ = 0;
    std::string path_;
};

}  // namespace engine
