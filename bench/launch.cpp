// spawnmap-bench-launch: runs one program to its end and prints its wall time and peak
// memory. The benchmark starts programs through it because Linux folds the starting
// process's own peak memory into a child's ru_maxrss at exec: started from this small
// process, a program's figure is its own.
//
//   spawnmap-bench-launch TIMEOUT_MS PROGRAM [ARGUMENT...]
//   prints "SECONDS PEAK_KIB STATUS" (STATUS -1: killed at the time limit or by a signal)
#include <cerrno>
#include <csignal>
#include <cstdio>
#include <cstdlib>
#include <ctime>

#include <fcntl.h>
#include <poll.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <sys/wait.h>
#include <unistd.h>

extern char **environ;

int main(int argc, char *argv[])
{
    if (argc < 3) {
        std::fprintf(stderr, "usage: spawnmap-bench-launch TIMEOUT_MS PROGRAM [ARGUMENT...]\n");
        return 2;
    }
    const int timeoutMs = std::atoi(argv[1]);
    // The program's own output would only mix with the figures this prints.
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
    timespec start{}, end{};
    pid_t pid = 0;
    clock_gettime(CLOCK_MONOTONIC, &start);
    if (posix_spawn(&pid, argv[2], &actions, nullptr, argv + 2, environ) != 0) {
        std::perror(argv[2]);
        return 1;
    }
    // A process descriptor gives the end without polling and still allows a time limit.
    bool killed = false;
    const int pidfd = int(syscall(SYS_pidfd_open, pid, 0));
    if (pidfd >= 0) {
        pollfd p{pidfd, POLLIN, 0};
        int ready = 0;
        do {
            ready = poll(&p, 1, timeoutMs);
        } while (ready < 0 && errno == EINTR);
        if (ready == 0) {
            killed = true;
            kill(pid, SIGKILL);
        }
        close(pidfd);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    clock_gettime(CLOCK_MONOTONIC, &end);
    const double seconds = double(end.tv_sec - start.tv_sec) + double(end.tv_nsec - start.tv_nsec) * 1e-9;
    const int code = !killed && WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    std::printf("%.6f %ld %d\n", seconds, usage.ru_maxrss, code);
    return 0;
}
