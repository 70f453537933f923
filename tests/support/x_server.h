// An X server of the test's own (Xvfb), for running the program in a real window: one
// screen of a given size, on a display number that the server picks itself (-displayfd),
// so that tests running side by side never meet. A server that cannot start is a test
// failure that says why, never a silent skip.
#pragma once

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <string>

namespace testing_support {

class XServer {
public:
    XServer(int width, int height) {
        int ready[2];
        if (pipe(ready) != 0) {
            error_ = "no pipe for Xvfb";
            return;
        }
        const std::string screen = std::to_string(width) + "x" + std::to_string(height) + "x24";
        const std::string fd = std::to_string(ready[1]);
        pid_ = fork();
        if (pid_ == 0) {
            const int null = open("/dev/null", O_RDWR);
            dup2(null, 0), dup2(null, 1), dup2(null, 2);
            close(ready[0]);
            execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", screen.c_str(), "-nolisten", "tcp",
                   "-noreset", nullptr);
            _exit(127);
        }
        close(ready[1]);
        if (pid_ < 0) {
            close(ready[0]);
            error_ = "cannot start Xvfb (fork failed)";
            return;
        }
        // The server writes its display number once it takes clients.
        std::string number;
        pollfd p{ready[0], POLLIN, 0};
        char c = 0;
        bool closed = false;  // the server closed its end without a number: it ended
        while (number.find('\n') == std::string::npos && poll(&p, 1, 20000) == 1)
            if (read(ready[0], &c, 1) == 1)
                number += c;
            else {
                closed = true;
                break;
            }
        close(ready[0]);
        if (number.find('\n') != std::string::npos) {
            display_ = ":" + number.substr(0, number.find('\n'));
            return;
        }
        if (!closed) {
            error_ = "Xvfb did not start within 20 s";
            return;
        }
        int status = 0;
        waitpid(pid_, &status, 0);
        pid_ = -1;
        error_ = WIFEXITED(status) && WEXITSTATUS(status) == 127
                     ? "there is no Xvfb to run the window in: install Debian's package xvfb (scripts/setup.sh does)"
                     : "Xvfb ended at start (status " + std::to_string(WEXITSTATUS(status)) + ")";
    }
    ~XServer() {
        if (pid_ <= 0) return;
        kill(pid_, SIGTERM);
        waitpid(pid_, nullptr, 0);
    }
    XServer(const XServer&) = delete;
    XServer& operator=(const XServer&) = delete;

    // ":N", or empty with Error() saying why there is none.
    const std::string& Display() const { return display_; }
    const std::string& Error() const { return error_; }

private:
    pid_t pid_ = -1;
    std::string display_, error_;
};

}  // namespace testing_support
