// A file h8board writes beside the run (--trace, --ports): a write that
// fails is reported once on stderr, with the file's name, its option and
// the reason, and the file is written no more; the run goes on.
#pragma once

#include <cstdio>
#include <string>

namespace board {

class SideFile {
public:
    SideFile() = default;
    SideFile(const SideFile&) = delete;
    SideFile& operator=(const SideFile&) = delete;
    ~SideFile();

    // Creates (truncates) the file; false with the reason in errno.
    bool open(const std::string& path, const char* option);
    bool is_open() const { return file_ != nullptr; }
    void write(const char* text);
    void printf(const char* fmt, ...) __attribute__((format(printf, 2, 3)));
    void flush();
    // Flushes and closes; false when a write failed at any time.
    bool close();
    bool failed() const { return failed_; }

private:
    void fail(int error);

    std::FILE* file_ = nullptr;
    std::string path_, option_;
    bool failed_ = false;
};

} // namespace board
