/*
 * Wraps a stdio output stream so that callers can write without checking each call. Failing writes
 * and flushes end in fail(), which closes the stream; later output calls then find a null pointer
 * and do nothing. The failure flag outlives the stream, so close() still reports it.
 */
#include "side_file.h"

#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace board {

SideFile::~SideFile() { close(); }

bool SideFile::open(const std::string& path, const char* option)
{
    path_ = path;
    option_ = option;
    file_ = std::fopen(path.c_str(), "w");
    return file_ != nullptr;
}

void SideFile::fail(int error)
{
    if (!failed_)
        std::fprintf(stderr, "h8board: cannot write %s (%s): %s\n", path_.c_str(), option_.c_str(),
                     std::strerror(error ? error : EIO));
    failed_ = true;
    if (file_)
        std::fclose(file_);
    file_ = nullptr;
}

void SideFile::write(const char* text)
{
    if (file_ && std::fputs(text, file_) == EOF)
        fail(errno);
}

void SideFile::printf(const char* fmt, ...)
{
    if (!file_)
        return;
    va_list args;
    va_start(args, fmt);
    int n = std::vfprintf(file_, fmt, args);
    va_end(args);
    if (n < 0)
        fail(errno);
}

void SideFile::flush()
{
    if (file_ && std::fflush(file_) != 0)
        fail(errno);
}

bool SideFile::close()
{
    if (file_) {
        flush();
        // Tested again because a failed flush() has already closed the stream.
        if (file_ && std::fclose(file_) != 0) {
            // fclose() releases the stream even on failure, so fail() must not see it.
            file_ = nullptr;
            fail(errno);
        }
        file_ = nullptr;
    }
    return !failed_;
}

} // namespace board
