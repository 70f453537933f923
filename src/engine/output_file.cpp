// Checked writes straight to the file descriptor: no stdio buffer stands between a write
// and the file, so what Append reports is what the file holds, and a failure is seen at
// the write that met it rather than at some later flush.
#include "engine/output_file.h"

#include <fcntl.h>
#include <sys/types.h>
#include <unistd.h>

#include <cerrno>
#include <cstring>

namespace engine {

std::string CannotWrite(const std::string& path, int error) {
    return "cannot write '" + path + "': " + std::strerror(error);
}

bool OutputFile::Fail(int error) {
    if (!error_) error_ = error ? error : EIO;
    return false;
}

bool OutputFile::Open(const std::string& path, bool exclusive) {
    Close();
    path_ = path;
    error_ = 0;
    size_ = 0;
    fd_ = ::open(path.c_str(), O_WRONLY | O_CREAT | O_CLOEXEC | (exclusive ? O_EXCL : O_TRUNC), 0644);
    if (fd_ < 0) return Fail(errno);
    seekable_ = ::lseek(fd_, 0, SEEK_CUR) >= 0;
    return true;
}

bool OutputFile::Append(const void* bytes, size_t size) {
    if (fd_ < 0 || error_) return false;
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::write(fd_, p, size);
        if (n < 0 && errno == EINTR) continue;  // a signal's handler ran: write the rest
        if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
        p += n;
        size -= (size_t)n;
        size_ += (uint64_t)n;
    }
    return true;
}

bool OutputFile::Overwrite(uint64_t offset, const void* bytes, size_t size) {
    if (fd_ < 0 || !seekable_) return false;
    const char* p = static_cast<const char*>(bytes);
    while (size > 0) {
        const ssize_t n = ::pwrite(fd_, p, size, (off_t)offset);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) return Fail(n < 0 ? errno : ENOSPC);
        p += n;
        size -= (size_t)n;
        offset += (uint64_t)n;
    }
    return true;
}

void OutputFile::Truncate(uint64_t size) {
    // Cutting back needs no room on the disk; a device or a pipe has nothing to cut.
    if (fd_ >= 0 && seekable_ && size < size_ && ::ftruncate(fd_, (off_t)size) == 0) size_ = size;
}

bool OutputFile::Close() {
    if (fd_ < 0) return false;
    // Some file systems (over a network) report a failed write only here.
    if (::close(fd_) != 0) Fail(errno);
    fd_ = -1;
    return !error_;
}

}  // namespace engine
