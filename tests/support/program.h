// Running the built `tonvale` program from a test: shell quoting, the run itself with
// its output captured in files, and reading files back.
#pragma once

#include <sys/wait.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace testing_support {

inline std::string Slurp(const std::filesystem::path& p) {
    std::ifstream f(p, std::ios::binary);
    std::stringstream s;
    s << f.rdbuf();
    return s.str();
}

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

}  // namespace testing_support
