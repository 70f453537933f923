// Running the built `tonvale` program from a test: shell quoting and the run itself
// with its output captured in files, which support/files.h (included) reads back.
#pragma once

#include <errno.h>
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <utility>
#include <vector>

#include "support/files.h"

namespace testing_support {

// One shell word, whatever it holds.
inline std::string Quote(const std::string& s) {
    std::string q = "'";
    for (char c : s) {
        if (c == '\'')
            q += "'\\''";
        else
            q += c;
    }
    q += '\'';
    return q;
}

// Runs the program with `args`, its standard output and error going to `out` and `err`;
// `prefix` goes before the program on the shell line (a directory change, variables).
// Returns the exit status, or -1 when the program did not exit normally.
inline int RunProgram(const std::vector<std::string>& args, const std::filesystem::path& out,
                      const std::filesystem::path& err, const std::string& prefix = "") {
    // Appended piece by piece: GCC 12 warns falsely (-Wrestrict) about a literal put in
    // front of a temporary string.
    std::string cmd = prefix;
    cmd += Quote(TONVALE_PROGRAM);
    for (const std::string& a : args) {
        cmd += ' ';
        cmd += Quote(a);
    }
    cmd += " >";
    cmd += Quote(out.string());
    cmd += " 2>";
    cmd += Quote(err.string());
    int raw = std::system(cmd.c_str());
    return WIFEXITED(raw) ? WEXITSTATUS(raw) : -1;
}

// Runs the program with `args` (no shell, output thrown away, the variables `env` set)
// and gives its peak resident memory in kilobytes, as the kernel counted it for that one
// process; -1 when it did not exit with status 0. `program` may name another build of it. It runs under tonvale_peak, a small
// parent of its own (bench/peak/peak_memory.cpp): a child forked from this process would
// count this process's memory into its peak.
inline long RunProgramPeakKb(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env = {},
                             const std::string& program = TONVALE_PROGRAM) {
    std::vector<std::string> argv{TONVALE_PEAK, program};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    int out[2];
    if (pipe(out) != 0) return -1;
    const pid_t pid = fork();
    if (pid == 0) {
        dup2(out[1], 1);
        close(out[0]);
        close(out[1]);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(raw[0], raw.data());
        _exit(127);
    }
    close(out[1]);
    std::string figure;
    char buf[64];
    for (ssize_t n; (n = read(out[0], buf, sizeof buf)) != 0;) {
        if (n > 0) figure.append(buf, (size_t)n);
        else if (errno != EINTR) break;
    }
    close(out[0]);
    int status = 0;
    if (pid < 0 || waitpid(pid, &status, 0) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return std::atol(figure.c_str());
}

// Writes a script of seventeen taps, four frames apart, on white and black keys at the
// starting zoom of a `width` x `height` screen: the voice pool then holds 17 sounding voices.
inline void WriteSeventeenVoices(const std::filesystem::path& path, int width = 1600, int height = 1000) {
    std::ofstream s(path);
    for (int i = 0; i < 17; ++i) {
        const bool white = i < 12;
        // In the game's 1600 x 1000 units, then in the screen's pixels.
        const float x = white ? 220 + (float)(i - 2) * 107.142857f + 53.5f : 220 + (float)(i - 12) * 107.142857f + 107;
        const float y = white ? 900 : 650;
        const float px = x * (float)width / 1600, py = y * (float)height / 1000;
        const int at = 10 + 4 * i;
        s << at << " down " << px << " " << py << "\n" << at + 2 << " up " << px << " " << py << "\n";
    }
}

}  // namespace testing_support
