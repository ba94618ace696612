// h8board: the virtual H8/300H board on a pseudo-terminal.
#include "board_files.h"
#include "debug/symbols.h"
#include "debug/wave_recorder.h"
#include "flash_input.h"
#include "input_files.h"
#include "cpu/disasm.h"
#include "options.h"
#include "gdb_server.h"
#include "server.h"
#include "side_file.h"
#include "tarn_version.h"

#include <algorithm>
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstring>
#include <iostream>
#include <memory>
#include <vector>
#include <fcntl.h>
#include <unistd.h>

namespace {

// A bad input file is a bad argument (status 2) unless it cannot be read.
int report(board::FileStatus status, const std::string& path, std::size_t expected_size = 0)
{
    std::fprintf(stderr, "h8board: %s\n", board::file_message(status, path, expected_size).c_str());
    return status == board::FileStatus::cannot_open || status == board::FileStatus::cannot_write ? 1 : 2;
}

// A standard stream that was not open at the start gets a stand-in, so that
// no file opened later takes its number: standard input reads as empty,
// standard output is a pipe without a reader (the console's output has gone
// from the start), standard error is /dev/null.
void stand_in_for_closed_streams()
{
    for (int fd = 0; fd <= 2; ++fd) {
        if (fcntl(fd, F_GETFD) >= 0 || errno != EBADF)
            continue;
        int p[2];
        if (fd == 1 && pipe(p) == 0) {
            signal(SIGPIPE, SIG_IGN); // a write fails with EPIPE instead
            dup2(p[1], 1); // p[0] may be 1 itself: then the read end is closed here
            for (int end : p)
                if (end != 1)
                    close(end);
        } else {
            int n = open("/dev/null", fd == 0 ? O_RDONLY : O_WRONLY);
            if (n >= 0 && n != fd) {
                dup2(n, fd);
                close(n);
            }
        }
    }
}

} // namespace

int main(int argc, char** argv)
{
    stand_in_for_closed_streams();
    board::Options o;
    std::string error;
    if (!board::parse_options(argc, argv, o, error)) {
        std::fprintf(stderr, "h8board: %s\nTry 'h8board --help'.\n", error.c_str());
        return 2;
    }
    if (o.help) {
        board::print_help(stdout);
        return 0;
    }
    if (o.version) {
        std::printf("h8board %s\n", TARN_VERSION);
        return 0;
    }
    if (!o.disassemble.empty()) {
        std::vector<std::uint8_t> bytes;
        if (auto st = board::read_input_file(o.disassemble, bytes); st != board::FileStatus::ok)
            return report(st, o.disassemble);
        h8::disassemble_binary(std::cout, bytes, o.base);
        return 0;
    }

    board::Trace trace;
    if (!o.trace.empty() && !trace.open(o.trace)) {
        std::fprintf(stderr, "h8board: cannot write %s (--trace): %s\n", o.trace.c_str(), std::strerror(errno));
        return 1;
    }
    trace.instructions = o.trace_instructions && !o.trace.empty();
    board::Board b(o.board, trace);
    board::Symbols symbols;
    if (!o.symbols.empty()) {
        std::vector<std::uint8_t> bytes;
        if (auto st = board::read_input_file(o.symbols, bytes); st != board::FileStatus::ok)
            return report(st, o.symbols);
        if (!symbols.load_bytes(bytes, o.symbols, error)) {
            std::fprintf(stderr, "h8board: %s\n", error.c_str());
            return 2;
        }
        b.set_symbols(&symbols);
    }
    if (!o.flash_in.empty()) {
        std::vector<std::uint8_t> image(board::flash_size);
        if (int st = board::read_flash_input(o.flash_in, image, error); st != 0) {
            std::fprintf(stderr, "h8board: %s\n", error.c_str());
            return st;
        }
        std::copy(image.begin(), image.end(), b.flash().cells().begin());
        b.bus().invalidate(0, board::flash_size - 1);
    }
    if (!o.flash_out.empty()) {
        // Fail before serving, not after a whole session.
        if (!board::output_file_writable(o.flash_out))
            return report(board::FileStatus::cannot_write, o.flash_out);
    }
    board::SideFile vcd_file;
    std::unique_ptr<board::VcdWriter> vcd;
    std::unique_ptr<board::WaveRecorder> waves;
    if (!o.vcd.empty()) {
        vcd = std::make_unique<board::VcdWriter>(o.board.clock_hz);
        if (!vcd_file.open(o.vcd, "--vcd") || !vcd->open()) {
            std::fprintf(stderr, "h8board: cannot write %s (--vcd): %s\n", o.vcd.c_str(), std::strerror(errno));
            return 1;
        }
        waves = std::make_unique<board::WaveRecorder>(b, *vcd);   // before --pin: those pins show
    }
    for (const board::PinLevel& pin : o.pins)
        b.ports().set_input(pin);
    if (int st = board::load_inputs(o, b); st != 0)
        return st;
    board::SideFile ports;
    if (!o.ports.empty()) {
        if (!ports.open(o.ports, "--ports")) {
            std::fprintf(stderr, "h8board: cannot write %s (--ports): %s\n", o.ports.c_str(), std::strerror(errno));
            return 1;
        }
        b.ports().on_output = [&ports](board::States t, const char* port, std::uint8_t v) {
            ports.printf("%llu %s 0x%02x\n", static_cast<unsigned long long>(t), port, v);
        };
    }
    if (o.run)
        b.set_mode(board::ChipMode::run);
    std::unique_ptr<board::gdb::Server> gdb;
    if (o.gdb_port >= 0) {
        gdb = std::make_unique<board::gdb::Server>(b, trace);
        if (!gdb->bind(static_cast<unsigned>(o.gdb_port), error)) {
            std::fprintf(stderr, "h8board: %s\n", error.c_str());
            return 1;
        }
    }
    board::ServeResult served = board::serve(b, trace, {o.link, o.console, o.realtime, o.reset_on_close,
                                                        o.run_after_host, o.timing_log, o.link0}, gdb.get());
    if (!served.served)
        return served.status;
    b.flush_trace();
    // What the program itself has programmed is kept whatever else failed.
    bool files_ok = trace.close();
    files_ok = ports.close() && files_ok;
    if (vcd) {
        bool body_ok = vcd->finish(vcd_file, b.now());
        if (!body_ok)
            std::fprintf(stderr, "h8board: cannot write %s (--vcd): temporary file: %s\n", o.vcd.c_str(),
                         std::strerror(vcd->body_error()));
        files_ok = vcd_file.close() && body_ok && files_ok;
    }
    int status = served.status;
    if (b.end_status() >= 0) {
        if (!b.end_message().empty())
            std::fprintf(stderr, "h8board: %s\n", b.end_message().c_str());
        if (status == 0)
            status = b.end_status();
    }
    if (!o.flash_out.empty()) {
        if (auto st = board::write_output_file(o.flash_out, b.flash().cells()); st != board::FileStatus::ok)
            return report(st, o.flash_out);
    }
    // A side file that failed was reported when it did.
    return files_ok ? status : 1;
}
