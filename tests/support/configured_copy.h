// A configured copy of tarn, made the way a user makes it: the program put
// into a folder, "-config" run there with the port name typed on standard
// input, and the copy "n-" + its name left beside it.
#pragma once

#include <string>

namespace support {

struct CopyRequest {
    std::string program;     // tarn or tarn.exe to copy from
    std::string dir;         // the folder to make the copy in
    std::string entry;       // the port name typed (a newline is added)
    std::string wine_env;    // the Wine script for tarn.exe; empty: native
    double limit_s = 60;
};

struct MadeCopy {
    bool ok = false;
    std::string original;    // DIR/tarn or DIR/tarn.exe
    std::string copy;        // DIR/n-tarn or DIR/n-tarn.exe
    std::string why;         // on failure: status and standard error
};

// The run's input and output stay in DIR as config.in and config.out.
MadeCopy make_configured_copy(const CopyRequest &request);

}  // namespace support
