/*
 * Puts the program into the request's folder, runs it there with -config and the entry on its
 * input, and expects a second program named with n- in front. Success needs a normal exit, status
 * 0 and that file; otherwise why names the failed step.
 */
#include "configured_copy.h"

#include <sys/stat.h>

#include "files.h"
#include "process.h"
#include "wine.h"

namespace support {

MadeCopy make_configured_copy(const CopyRequest &request)
{
    MadeCopy made;
    const bool wine = !request.wine_env.empty();
    const std::string base = wine ? "tarn.exe" : "tarn";
    made.original = request.dir + "/" + base;
    made.copy = request.dir + "/n-" + base;
    if (!write_file(made.original, read_file(request.program)) ||
        chmod(made.original.c_str(), 0755) != 0) {
        made.why = "cannot put " + request.program + " into " + request.dir;
        return made;
    }
    write_file(request.dir + "/config.in", request.entry + "\n");
    Spawn s;
    // Wine gets the bare name, which works because the run starts in the request's folder; the
    // native build gets the path.
    s.argv = wine ? wine_command(request.wine_env, base, {"-config"})
                  : std::vector<std::string>{made.original, "-config"};
    s.cwd = request.dir;
    s.stdin_file = request.dir + "/config.in";
    s.stdout_file = s.stderr_file = request.dir + "/config.out";
    Finished f = run(s, request.limit_s);
    if (!f.exited || f.status != 0 || !file_exists(made.copy)) {
        made.why = "tarn -config failed (status " + std::to_string(f.status) +
                   (f.timed_out ? ", timed out" : "") + "): " + read_file(request.dir + "/config.out");
        return made;
    }
    made.ok = true;
    return made;
}

}  // namespace support
