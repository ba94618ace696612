// h8board: the virtual H8/300H board on a pseudo-terminal.
#include "cpu/disasm.h"
#include "options.h"
#include "console_server.h"
#include "pty_server.h"
#include "srec.h"
#include "tarn_version.h"

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <iostream>
#include <iterator>
#include <vector>

namespace {

bool read_file(const std::string& path, std::vector<std::uint8_t>& bytes)
{
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return false;
    bytes.assign(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    return !in.bad();
}

bool write_file(const std::string& path, const std::vector<std::uint8_t>& bytes)
{
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    out.close();
    return !out.fail();
}

} // namespace

int main(int argc, char** argv)
{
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
        if (!read_file(o.disassemble, bytes)) {
            std::fprintf(stderr, "h8board: cannot read %s\n", o.disassemble.c_str());
            return 1;
        }
        h8::disassemble_binary(std::cout, bytes, o.base);
        return 0;
    }

    board::Trace trace;
    if (!o.trace.empty() && !trace.open(o.trace)) {
        std::fprintf(stderr, "h8board: cannot write %s\n", o.trace.c_str());
        return 1;
    }
    trace.instructions = o.trace_instructions && !o.trace.empty();
    board::Board b(o.board, trace);
    if (!o.flash_in.empty()) {
        std::vector<std::uint8_t> image;
        if (!read_file(o.flash_in, image)) {
            std::fprintf(stderr, "h8board: cannot read %s\n", o.flash_in.c_str());
            return 1;
        }
        if (board::looks_like_srecords(image)) {
            std::vector<std::uint8_t> cells(board::flash_size, 0xFF);
            if (!board::load_srecords(o.flash_in, image, cells, error)) {
                std::fprintf(stderr, "h8board: %s\n", error.c_str());
                return 2;
            }
            image = cells;
        } else if (image.size() != board::flash_size) {
            std::fprintf(stderr, "h8board: %s holds %zu bytes, not 131072\n", o.flash_in.c_str(), image.size());
            return 1;
        }
        std::copy(image.begin(), image.end(), b.flash().cells().begin());
        b.bus().invalidate(0, board::flash_size - 1);
    }
    if (!o.flash_out.empty()) {
        // Fail before serving, not after a whole session.
        std::ofstream probe(o.flash_out, std::ios::binary | std::ios::app);
        if (!probe) {
            std::fprintf(stderr, "h8board: cannot write %s\n", o.flash_out.c_str());
            return 1;
        }
    }
    for (const std::string& pin : o.pins)
        b.ports().set_pin_spec(pin, error);   // checked with the options
    std::FILE* ports = nullptr;
    if (!o.ports.empty()) {
        ports = std::fopen(o.ports.c_str(), "w");
        if (!ports) {
            std::fprintf(stderr, "h8board: cannot write %s\n", o.ports.c_str());
            return 1;
        }
        b.ports().on_output = [ports](board::States t, const char* port, std::uint8_t v) {
            std::fprintf(ports, "%llu %s 0x%02x\n", static_cast<unsigned long long>(t), port, v);
        };
    }
    if (o.run)
        b.set_mode(board::ChipMode::run);
    int status = o.console ? board::serve_console(b, trace, {o.realtime, o.link0})
                           : board::serve(b, trace, {o.link, o.realtime, o.reset_on_close, o.run_after_host, o.link0});
    b.flush_trace();
    trace.flush();
    if (ports && std::fclose(ports) != 0) {
        std::fprintf(stderr, "h8board: cannot write %s\n", o.ports.c_str());
        return 1;
    }
    if (b.end_status() >= 0) {
        if (!b.end_message().empty())
            std::fprintf(stderr, "h8board: %s\n", b.end_message().c_str());
        status = b.end_status();
    }
    if ((status == 0 || b.end_status() >= 0) && !o.flash_out.empty() && !write_file(o.flash_out, b.flash().cells())) {
        std::fprintf(stderr, "h8board: cannot write %s\n", o.flash_out.c_str());
        return 1;
    }
    return status;
}
