// Start-up to the first painted frame, each run a fresh process: the real
// app (tovra, with TOVRA_EXIT_AFTER_FIRST_FRAME) beside a bare Qt window of
// the same size built with the same flags. Times run from just before the
// spawn to the child's "first-frame" line; the runs of the two alternate so
// both see the same machine load. Prints medians of 20 and their ratio.
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

extern char** environ;

namespace {

constexpr int kRuns = 20;

// Milliseconds to the first frame, or a negative number when the child
// never printed it.
double timeOnce(const char* program) {
    int fds[2];
    if (pipe(fds) != 0) return -1;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDOUT_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const auto t0 = std::chrono::steady_clock::now();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        return -1;
    }
    std::string seen;
    double ms = -1;
    char buf[256];
    for (;;) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        seen.append(buf, size_t(n));
        if (seen.find("first-frame\n") != std::string::npos) {
            ms = std::chrono::duration<double, std::milli>(std::chrono::steady_clock::now() - t0).count();
            break;
        }
    }
    close(fds[0]);
    int status = 0;
    waitpid(pid, &status, 0);
    return ms;
}

double median(std::vector<double> v) {
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

}  // namespace

int main() {
    setenv("QT_QPA_PLATFORM", "offscreen", 0);
    setenv("TOVRA_EXIT_AFTER_FIRST_FRAME", "1", 1);
    std::vector<double> app, bare;
    // One warm-up of each, untimed, so both start from a warm page cache.
    timeOnce(TOVRA_APP_PATH);
    timeOnce(TOVRA_BARE_WINDOW_PATH);
    for (int i = 0; i < kRuns; ++i) {
        const double a = timeOnce(TOVRA_APP_PATH);
        const double b = timeOnce(TOVRA_BARE_WINDOW_PATH);
        if (a < 0 || b < 0) {
            std::fprintf(stderr, "a child exited without painting a frame\n");
            return 1;
        }
        app.push_back(a);
        bare.push_back(b);
    }
    const double ma = median(app), mb = median(bare);
    std::printf("start-up to first painted frame, fresh process, median of %d (platform %s)\n", kRuns,
                std::getenv("QT_QPA_PLATFORM"));
    std::printf("  app        %8.1f ms   (min %.1f, max %.1f)\n", ma, *std::min_element(app.begin(), app.end()),
                *std::max_element(app.begin(), app.end()));
    std::printf("  bare Qt    %8.1f ms   (min %.1f, max %.1f)\n", mb, *std::min_element(bare.begin(), bare.end()),
                *std::max_element(bare.begin(), bare.end()));
    std::printf("  app / bare %8.2f\n", ma / mb);
    return 0;
}
