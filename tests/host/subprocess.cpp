/*
 * Runs a child process with its three standard streams tied to files in a private temporary
 * directory, then returns its status and the collected output. Each run makes its own directory
 * and removes it once the output has been read.
 */
#include "subprocess.h"

#include <cstdio>
#include <cstdlib>

#include "files.h"
#include "process.h"

std::string make_temp_dir()
{
    std::string dir = support::make_temp_dir("/tmp/tarn-test-");
    // An empty name must not get through: run_program would then build paths such as /in at the
    // root.
    if (dir.empty()) {
        std::perror("mkdtemp");
        std::abort();
    }
    return dir;
}

std::string read_file(const std::string &path) { return support::read_file(path); }

void write_file(const std::string &path, const std::string &bytes) { support::write_file(path, bytes); }

run_result run_program(const std::string &path, const std::vector<std::string> &args,
                       const run_options &options)
{
    const std::string io = make_temp_dir();
    write_file(io + "/in", options.input);

    support::Spawn s;
    s.argv = {path};
    s.argv.insert(s.argv.end(), args.begin(), args.end());
    s.cwd = options.cwd;
    s.stdin_file = io + "/in";
    s.stdout_file = io + "/out";
    s.stderr_file = io + "/err";
    s.file_size_limit = options.file_size_limit;
    const support::Finished f = support::run(s, 120);

    run_result r;
    r.status = f.exited ? f.status : -1;
    r.out = read_file(io + "/out");
    r.err = read_file(io + "/err");
    support::remove_tree(io);
    return r;
}
