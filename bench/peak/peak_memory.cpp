// Runs a program and prints the peak resident memory of that one process, in kilobytes.
// It exists to be a small parent: Linux counts into a child's peak the resident memory of
// the process it was forked from (the fork's copy of the parent's pages counts until exec,
// and the peak is kept through it), so a benchmark or a test that started the program
// itself would add its own memory to the figure. Started from them, this forks the
// program from a process of a megabyte or two.
//
//   tonvale_peak PROGRAM [ARGUMENT...]
//
// The program's output goes nowhere; the figure goes to the standard output. The exit
// status is the program's (128 + the signal for one that a signal ended).
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: tonvale_peak PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const pid_t pid = fork();
    if (pid < 0) return 125;
    if (pid == 0) {
        const int null = open("/dev/null", O_WRONLY);
        dup2(null, 1);
        dup2(null, 2);
        execv(argv[1], argv + 1);
        _exit(127);
    }
    int status = 0;
    rusage usage{};
    if (wait4(pid, &status, 0, &usage) != pid) return 125;
    std::printf("%ld\n", usage.ru_maxrss);
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}
