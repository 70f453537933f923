// Running the built `tonvale` program from a test: shell quoting and the run itself
// with its output captured in files, which support/files.h (included) reads back.
#pragma once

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
// child; -1 when it did not exit with status 0.
inline long RunProgramPeakKb(const std::vector<std::string>& args,
                             const std::vector<std::pair<std::string, std::string>>& env = {}) {
    std::vector<std::string> argv{TONVALE_PROGRAM};
    argv.insert(argv.end(), args.begin(), args.end());
    std::vector<char*> raw;
    for (std::string& a : argv) raw.push_back(a.data());
    raw.push_back(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        for (const auto& [name, value] : env) setenv(name.c_str(), value.c_str(), 1);
        execv(raw[0], raw.data());
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (pid < 0 || wait4(pid, &status, 0, &usage) != pid || !WIFEXITED(status) || WEXITSTATUS(status) != 0) return -1;
    return usage.ru_maxrss;
}

// Writes a script of seventeen taps, four frames apart, on white and black keys of a
// 1600 x 1000 screen at the starting zoom: the voice pool then holds 17 sounding voices.
inline void WriteSeventeenVoices(const std::filesystem::path& path) {
    std::ofstream s(path);
    for (int i = 0; i < 17; ++i) {
        const bool white = i < 12;
        const float x = white ? 220 + (float)(i - 2) * 107.142857f + 53.5f : 220 + (float)(i - 12) * 107.142857f + 107;
        const int y = white ? 900 : 650, at = 10 + 4 * i;
        s << at << " down " << x << " " << y << "\n" << at + 2 << " up " << x << " " << y << "\n";
    }
}

}  // namespace testing_support
