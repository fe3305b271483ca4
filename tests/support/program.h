// Starts one of the built programs as a process of its own, as a board or a sysop would.
#pragma once

#include <filesystem>
#include <map>
#include <string>
#include <vector>

#include "support/temp_dir.h"

namespace kv::test {

struct Outcome {
    int status = -1;  // the exit status, or -1 when the program did not exit normally
    std::string out;
    std::string err;
};

// Runs `program` in the directory `dir` with `input` on its standard input and its standard
// output and error in files under `logs`, with `args` as its command-line arguments.
Outcome run_program(const std::string& program, const std::filesystem::path& dir,
                    const std::filesystem::path& logs, const std::string& input = "",
                    const std::vector<std::string>& args = {});

// The whole content of a file; empty when it cannot be read.
std::string file_text(const std::filesystem::path& path);

// Writes a file with exactly `text`.
void write_file(const std::filesystem::path& path, const std::string& text);

// The full path of the program `name` found on PATH, or empty when there is none (POSIX
// systems: program_posix.cpp).
std::string on_path(const std::string& name);

// Everything that can still be read from the descriptor (POSIX systems).
std::string read_to_end(int fd);

// Runs `program` in `dir` on a terminal of its own (a pseudo-terminal of `cols` x `rows`, TERM
// xterm): standard input and output on it, and standard error too unless `err_apart` (then a
// pipe). `out` is everything the terminal was sent, `err` what the pipe got (POSIX systems).
Outcome run_on_terminal(const std::string& program, const std::filesystem::path& dir, int cols,
                        int rows, bool err_apart);

// Runs `program` in the directory `dir` with its standard input, output and error closed, as
// an event scheduler may start it. Returns the exit status, or -1 when it did not exit
// normally.
int run_program_without_streams(const std::string& program, const std::filesystem::path& dir);

// The descriptors the test process has open (on Windows: its handles, which a descriptor
// left open holds).
std::size_t open_descriptors();

struct FileState {
    std::string bytes;
    std::filesystem::file_time_type written;
    bool operator==(const FileState&) const = default;
};

// Every file of the game directory with its bytes and time of writing.
std::map<std::string, FileState> snapshot(const TempGameDir& dir);

}  // namespace kv::test
