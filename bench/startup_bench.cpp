// Cold start of the real app binary beside a bare Qt window built with the
// same flags, each run a fresh process with a private, empty home (temporary
// HOME and XDG folders: no user data, the first-install path to the sign-in
// page) and an unreachable back end. Offscreen and under a private Xvfb, the
// four kinds of run interleaved so that all see the same machine load.
//
// Times run from just before the spawn to the child's readiness lines on
// stderr (TOVRA_STARTUP_PROBE): first frame, the first view shown (the
// sign-in page cross-fading in) and usable (taking input). Beside the wall
// times, the main thread's CPU time (schedstat) at the same lines, which is
// steadier on a loaded machine. Memory: RSS and PSS from smaps_rollup after
// 3 s idle on the usable view.
//
// Usage: startup_bench [runs]   (default 7; TOVRA_STARTUP_RUNS also works)
#include <fcntl.h>
#include <ftw.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleMs = 3000;
constexpr int kLineLimitMs = 30000;

double msSince(Clock::time_point t0) {
    return std::chrono::duration<double, std::milli>(Clock::now() - t0).count();
}

// Main-thread CPU time of pid in ms, or -1.
double mainThreadCpuMs(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/task/" + std::to_string(pid) + "/schedstat");
    unsigned long long ns = 0;
    if (!(f >> ns)) return -1;
    return double(ns) / 1e6;
}

// Rss and Pss of pid in MiB from smaps_rollup.
std::pair<double, double> rssPss(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/smaps_rollup");
    std::string key;
    double rss = -1, pss = -1;
    std::string line;
    while (std::getline(f, line)) {
        std::istringstream in(line);
        long kb = 0;
        in >> key >> kb;
        if (key == "Rss:") rss = kb / 1024.0;
        else if (key == "Pss:") pss = kb / 1024.0;
    }
    return {rss, pss};
}

int removeEntry(const char* path, const struct stat*, int, struct FTW*) { return ::remove(path); }

struct Run {
    double firstFrame = -1, shown = -1, usable = -1;
    double cpuFirstFrame = -1, cpuUsable = -1;
    double rss = -1, pss = -1;
    std::string view;
};

std::vector<std::string> childEnvironment(const std::string& home, const std::string& platform,
                                          const std::string& display) {
    std::vector<std::string> env;
    const char* drop[] = {"HOME=", "XDG_", "QT_QPA_PLATFORM=", "DISPLAY=", "WAYLAND_DISPLAY=",
                          "DBUS_SESSION_BUS_ADDRESS=", "TOVRA_"};
    for (char** e = environ; *e; ++e) {
        const std::string s = *e;
        bool keep = true;
        for (const char* d : drop)
            if (s.rfind(d, 0) == 0) keep = false;
        if (keep) env.push_back(s);
    }
    env.push_back("HOME=" + home);
    env.push_back("XDG_CONFIG_HOME=" + home + "/.config");
    env.push_back("XDG_DATA_HOME=" + home + "/.local/share");
    env.push_back("XDG_CACHE_HOME=" + home + "/.cache");
    env.push_back("XDG_STATE_HOME=" + home + "/.local/state");
    env.push_back("XDG_RUNTIME_DIR=" + home + "/run");
    env.push_back("QT_QPA_PLATFORM=" + platform);
    if (!display.empty()) env.push_back("DISPLAY=" + display);
    // Port 9 on the loopback refuses at once: no request leaves the machine.
    env.push_back("TOVRA_API_BASE=http://127.0.0.1:9/plenkapi");
    env.push_back("TOVRA_STORAGE_BASE=http://127.0.0.1:9");
    env.push_back("TOVRA_STARTUP_PROBE=1");
    return env;
}

Run runOnce(const char* program, const std::string& platform, const std::string& display) {
    Run r;
    char tmpl[] = "/tmp/tovra-startup-XXXXXX";
    if (!mkdtemp(tmpl)) return r;
    const std::string home = tmpl;
    mkdir((home + "/run").c_str(), 0700);
    const std::vector<std::string> env = childEnvironment(home, platform, display);
    std::vector<char*> envp;
    for (const std::string& s : env) envp.push_back(const_cast<char*>(s.c_str()));
    envp.push_back(nullptr);

    int fds[2];
    if (pipe(fds) != 0) return r;
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addopen(&actions, STDOUT_FILENO, "/dev/null", O_WRONLY, 0);
    posix_spawn_file_actions_adddup2(&actions, fds[1], STDERR_FILENO);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addclose(&actions, fds[1]);
    char* argv[] = {const_cast<char*>(program), nullptr};
    pid_t pid = 0;
    const auto t0 = Clock::now();
    const int rc = posix_spawn(&pid, program, &actions, nullptr, argv, envp.data());
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        nftw(home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
        return r;
    }

    // Reads stderr until the usable line (or the limit), then keeps draining
    // it through the idle wait so a chatty child never blocks on the pipe.
    std::string pending;
    Clock::time_point idleEnd{};
    bool idling = false;
    for (;;) {
        int waitMs = idling ? int(std::chrono::duration<double, std::milli>(idleEnd - Clock::now()).count())
                            : int(kLineLimitMs - msSince(t0));
        if (waitMs <= 0) break;
        pollfd p{fds[0], POLLIN, 0};
        if (poll(&p, 1, waitMs) <= 0) continue;
        char buf[4096];
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        const double at = msSince(t0);
        pending.append(buf, size_t(n));
        size_t nl;
        while ((nl = pending.find('\n')) != std::string::npos) {
            const std::string line = pending.substr(0, nl);
            pending.erase(0, nl + 1);
            const std::string tag = "tovra-startup ";
            if (line.rfind(tag, 0) != 0) continue;
            const std::string what = line.substr(tag.size());
            if (what == "first-frame" && r.firstFrame < 0) {
                r.firstFrame = at;
                r.cpuFirstFrame = mainThreadCpuMs(pid);
            } else if (what.rfind("shown ", 0) == 0 && r.shown < 0) {
                r.shown = at;
            } else if (what.rfind("usable ", 0) == 0 && !idling) {
                r.usable = at;
                r.cpuUsable = mainThreadCpuMs(pid);
                r.view = what.substr(7);
                if (r.shown < 0) r.shown = at;
                idling = true;
                idleEnd = Clock::now() + std::chrono::milliseconds(kIdleMs);
            }
        }
    }
    if (idling) std::tie(r.rss, r.pss) = rssPss(pid);
    close(fds[0]);
    kill(pid, SIGTERM);
    int status = 0;
    for (int i = 0; i < 300 && waitpid(pid, &status, WNOHANG) == 0; ++i) usleep(10000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
        kill(pid, SIGKILL);
        waitpid(pid, &status, 0);
    }
    nftw(home.c_str(), removeEntry, 16, FTW_DEPTH | FTW_PHYS);
    return r;
}

// A private X server for the xcb runs; its display name, or empty.
std::string startXvfb(pid_t& xpid) {
    int fds[2];
    if (pipe(fds) != 0) return {};
    posix_spawn_file_actions_t actions;
    posix_spawn_file_actions_init(&actions);
    posix_spawn_file_actions_addclose(&actions, fds[0]);
    posix_spawn_file_actions_addopen(&actions, STDERR_FILENO, "/dev/null", O_WRONLY, 0);
    const std::string fd = std::to_string(fds[1]);
    const char* argv[] = {"Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1440x900x24", "-nolisten", "tcp",
                          "-noreset", nullptr};
    const int rc = posix_spawnp(&xpid, "Xvfb", &actions, nullptr, const_cast<char**>(argv), environ);
    posix_spawn_file_actions_destroy(&actions);
    close(fds[1]);
    if (rc != 0) {
        close(fds[0]);
        xpid = 0;
        return {};
    }
    std::string num;
    pollfd p{fds[0], POLLIN, 0};
    char buf[32];
    while (num.find('\n') == std::string::npos && poll(&p, 1, 10000) > 0) {
        const ssize_t n = read(fds[0], buf, sizeof buf);
        if (n <= 0) break;
        num.append(buf, size_t(n));
    }
    close(fds[0]);
    while (!num.empty() && (num.back() == '\n' || num.back() == ' ')) num.pop_back();
    return num.empty() ? std::string() : ":" + num;
}

double median(std::vector<double> v) {
    v.erase(std::remove_if(v.begin(), v.end(), [](double x) { return x < 0; }), v.end());
    if (v.empty()) return -1;
    std::sort(v.begin(), v.end());
    const size_t n = v.size();
    return n % 2 ? v[n / 2] : (v[n / 2 - 1] + v[n / 2]) / 2;
}

template <class F>
std::vector<double> column(const std::vector<Run>& runs, F f) {
    std::vector<double> out;
    for (const Run& r : runs) out.push_back(f(r));
    return out;
}

void report(const std::string& platform, const std::vector<Run>& app, const std::vector<Run>& bare) {
    struct Row {
        const char* name;
        double (*get)(const Run&);
        const char* unit;
    };
    const Row rows[] = {
        {"first frame, wall", [](const Run& r) { return r.firstFrame; }, "ms"},
        {"first frame, main-thread CPU", [](const Run& r) { return r.cpuFirstFrame; }, "ms"},
        {"first view shown, wall", [](const Run& r) { return r.shown; }, "ms"},
        {"first view usable, wall", [](const Run& r) { return r.usable; }, "ms"},
        {"first view usable, main-thread CPU", [](const Run& r) { return r.cpuUsable; }, "ms"},
        {"RSS after 3 s idle", [](const Run& r) { return r.rss; }, "MiB"},
        {"PSS after 3 s idle", [](const Run& r) { return r.pss; }, "MiB"},
    };
    const std::string view = app.empty() ? std::string() : app.front().view;
    std::printf("\n%s (app's first usable view: %s), medians of %zu\n", platform.c_str(),
                view.empty() ? "none" : view.c_str(), app.size());
    std::printf("  %-36s %10s %10s %8s\n", "", "app", "bare Qt", "app/bare");
    for (const Row& row : rows) {
        const double a = median(column(app, row.get)), b = median(column(bare, row.get));
        std::printf("  %-36s %7.1f %-3s%7.1f %-3s%7.2f\n", row.name, a, row.unit, b, row.unit, b > 0 ? a / b : 0.0);
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    if (const char* e = std::getenv("TOVRA_STARTUP_RUNS")) runs = std::max(1, std::atoi(e));
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));

    pid_t xpid = 0;
    const std::string display = startXvfb(xpid);
    std::vector<std::string> platforms = {"offscreen"};
    if (!display.empty()) platforms.push_back("xcb");
    else std::fprintf(stderr, "no Xvfb: offscreen only\n");

    std::map<std::string, std::vector<Run>> app, bare;
    // One untimed start of each first, so all runs find a warm page cache.
    for (const std::string& p : platforms) {
        const std::string d = p == "xcb" ? display : std::string();
        runOnce(TOVRA_APP_PATH, p, d);
        runOnce(TOVRA_BARE_WINDOW_PATH, p, d);
    }
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        for (const std::string& p : platforms) {
            const std::string d = p == "xcb" ? display : std::string();
            // Which goes first alternates between rounds.
            const bool appFirst = i % 2 == 0;
            Run a, b;
            if (appFirst) {
                a = runOnce(TOVRA_APP_PATH, p, d);
                b = runOnce(TOVRA_BARE_WINDOW_PATH, p, d);
            } else {
                b = runOnce(TOVRA_BARE_WINDOW_PATH, p, d);
                a = runOnce(TOVRA_APP_PATH, p, d);
            }
            if (a.usable < 0 || b.usable < 0) {
                std::fprintf(stderr, "%s: a child never reached a usable view\n", p.c_str());
                failed = true;
                break;
            }
            app[p].push_back(a);
            bare[p].push_back(b);
        }
    }
    if (xpid > 0) {
        kill(xpid, SIGTERM);
        waitpid(xpid, nullptr, 0);
    }
    std::printf("cold start, fresh process, private empty home\n");
    for (const std::string& p : platforms)
        if (!app[p].empty()) report(p, app[p], bare[p]);
    return failed ? 1 : 0;
}
