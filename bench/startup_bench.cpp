// Cold start of the real app binary beside a bare Qt window built with the
// same flags, each run a fresh process with a private, empty home (temporary
// HOME and XDG folders: no user data, the first-install path to the sign-in
// page) and an unreachable back end. Offscreen and under a private Xvfb, the
// four kinds of run interleaved so that all see the same machine load.
//
// Times run from just before the spawn to the child's readiness lines on
// stderr (TOVRA_STARTUP_PROBE): first frame, the boot start (the splash's
// minimum time counts from there), the first view shown (the sign-in page
// cross-fading in) and usable (taking input). Beside the wall times, the
// main thread's CPU time (schedstat) at the same lines, which is steadier on
// a loaded machine. The sign-in page cannot be usable before the splash's
// fixed minimum (kMinSplashMs after the boot start): the row "usable past
// the splash minimum" is the part of the figure the app's own work makes.
// Memory: RSS and PSS from smaps_rollup after 3 s idle on the usable view;
// then the CPU the idle app spends in the next 2 s, the whole process and
// its main thread (nothing should run: the start-up's own work is over).
//
// Usage: startup_bench [runs]   (default 7; TOVRA_STARTUP_RUNS also works)
// TOVRA_STARTUP_BEFORE=<path to another tovra binary> adds it as a third
// kind of run, interleaved with the others, for before/after comparisons.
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
#include <iterator>
#include <map>
#include <sstream>
#include <string>
#include <vector>

extern char** environ;

namespace {

using Clock = std::chrono::steady_clock;

constexpr int kIdleMs = 3000;
constexpr int kIdleCpuMs = 2000;
constexpr int kLineLimitMs = 30000;
// The boot gate's minimum splash (BootGate::kMinSplashMs).
constexpr double kMinSplashMs = 450;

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

// User and system CPU time of the whole process in ms, or -1.
double processCpuMs(pid_t pid) {
    std::ifstream f("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(f)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1;
    std::istringstream in(stat.substr(close + 2));
    std::string field;
    unsigned long long utime = 0, stime = 0;
    // Fields 3..13 come before utime (14) and stime (15).
    for (int i = 3; i <= 13 && in >> field; ++i) {
    }
    if (!(in >> utime >> stime)) return -1;
    return double(utime + stime) * 1000.0 / double(sysconf(_SC_CLK_TCK));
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
    double mainAt = -1, firstFrame = -1, bootStart = -1, shown = -1, usable = -1;
    double cpuFirstFrame = -1, cpuUsable = -1;
    double rss = -1, pss = -1;
    double idleCpu = -1, idleMainCpu = -1;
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
            } else if (what == "main" && r.mainAt < 0) {
                r.mainAt = at;
            } else if (what == "boot-start" && r.bootStart < 0) {
                r.bootStart = at;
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
    if (idling) {
        std::tie(r.rss, r.pss) = rssPss(pid);
        const double cpu0 = processCpuMs(pid), mainCpu0 = mainThreadCpuMs(pid);
        // Still draining stderr, so the child never blocks on it.
        const auto idleCpuEnd = Clock::now() + std::chrono::milliseconds(kIdleCpuMs);
        for (;;) {
            const int waitMs = int(std::chrono::duration<double, std::milli>(idleCpuEnd - Clock::now()).count());
            if (waitMs <= 0) break;
            pollfd p{fds[0], POLLIN, 0};
            if (poll(&p, 1, waitMs) <= 0) continue;
            char buf[4096];
            if (read(fds[0], buf, sizeof buf) <= 0) {
                usleep(useconds_t(waitMs) * 1000);
                break;
            }
        }
        const double cpu = processCpuMs(pid), mainCpu = mainThreadCpuMs(pid);
        if (cpu >= 0 && cpu0 >= 0) r.idleCpu = cpu - cpu0;
        if (mainCpu >= 0 && mainCpu0 >= 0) r.idleMainCpu = mainCpu - mainCpu0;
    }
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

// Past the splash's minimum: how much of the usable figure is the app's own
// work rather than the boot gate's fixed wait.
double pastSplashMinimum(const Run& r) {
    if (r.usable < 0 || r.bootStart < 0) return -1;
    return r.usable - std::max(r.bootStart + kMinSplashMs, 0.0);
}

void report(const std::string& platform, const std::vector<std::pair<std::string, std::vector<Run>>>& kinds) {
    struct Row {
        const char* name;
        double (*get)(const Run&);
        const char* unit;
    };
    const Row rows[] = {
        {"main entered (after the loader), wall", [](const Run& r) { return r.mainAt; }, "ms"},
        {"first frame, wall", [](const Run& r) { return r.firstFrame; }, "ms"},
        {"first frame, main-thread CPU", [](const Run& r) { return r.cpuFirstFrame; }, "ms"},
        {"boot start (splash minimum from here)", [](const Run& r) { return r.bootStart; }, "ms"},
        {"first view shown, wall", [](const Run& r) { return r.shown; }, "ms"},
        {"first view usable, wall", [](const Run& r) { return r.usable; }, "ms"},
        {"usable past the splash minimum", pastSplashMinimum, "ms"},
        {"first view usable, main-thread CPU", [](const Run& r) { return r.cpuUsable; }, "ms"},
        {"RSS after 3 s idle", [](const Run& r) { return r.rss; }, "MiB"},
        {"PSS after 3 s idle", [](const Run& r) { return r.pss; }, "MiB"},
        {"idle CPU over the next 2 s, process", [](const Run& r) { return r.idleCpu; }, "ms"},
        {"idle CPU over the next 2 s, main thread", [](const Run& r) { return r.idleMainCpu; }, "ms"},
    };
    const std::vector<Run>& app = kinds.front().second;
    const std::vector<Run>& bare = kinds.back().second;
    const std::string view = app.empty() ? std::string() : app.front().view;
    std::printf("\n%s (app's first usable view: %s), medians of %zu; the splash's fixed minimum is %.0f ms\n",
                platform.c_str(), view.empty() ? "none" : view.c_str(), app.size(), kMinSplashMs);
    std::printf("  %-38s", "");
    for (const auto& k : kinds) std::printf(" %10s", k.first.c_str());
    std::printf(" %8s\n", "app/bare");
    for (const Row& row : rows) {
        std::printf("  %-38s", row.name);
        for (const auto& k : kinds) {
            const double v = median(column(k.second, row.get));
            if (v < 0) std::printf(" %10s", "-");
            else std::printf(" %6.1f %-3s", v, row.unit);
        }
        const double a = median(column(app, row.get)), b = median(column(bare, row.get));
        if (a >= 0 && b >= 1) std::printf(" %8.2f\n", a / b);
        else std::printf(" %8s\n", "-");
    }
}

}  // namespace

int main(int argc, char** argv) {
    int runs = 7;
    if (const char* e = std::getenv("TOVRA_STARTUP_RUNS")) runs = std::max(1, std::atoi(e));
    if (argc > 1) runs = std::max(1, std::atoi(argv[1]));
    // The kinds of run: the app, optionally another build of it, the bare window.
    std::vector<std::pair<std::string, std::string>> programs = {{"app", TOVRA_APP_PATH}};
    if (const char* before = std::getenv("TOVRA_STARTUP_BEFORE"); before && *before)
        programs.push_back({"before", before});
    programs.push_back({"bare Qt", TOVRA_BARE_WINDOW_PATH});

    pid_t xpid = 0;
    const std::string display = startXvfb(xpid);
    std::vector<std::string> platforms = {"offscreen"};
    if (!display.empty()) platforms.push_back("xcb");
    else std::fprintf(stderr, "no Xvfb: offscreen only\n");

    std::map<std::string, std::vector<std::vector<Run>>> results;
    for (const std::string& p : platforms) results[p].resize(programs.size());
    // One untimed start of each first, so all runs find a warm page cache.
    for (const std::string& p : platforms) {
        const std::string d = p == "xcb" ? display : std::string();
        for (const auto& prog : programs) runOnce(prog.second.c_str(), p, d);
    }
    bool failed = false;
    for (int i = 0; i < runs && !failed; ++i) {
        for (const std::string& p : platforms) {
            const std::string d = p == "xcb" ? display : std::string();
            // The order of the kinds turns by one every round.
            std::vector<Run> got(programs.size());
            for (size_t j = 0; j < programs.size(); ++j) {
                const size_t k = (j + size_t(i)) % programs.size();
                got[k] = runOnce(programs[k].second.c_str(), p, d);
            }
            for (size_t k = 0; k < programs.size(); ++k) {
                if (got[k].usable < 0) {
                    std::fprintf(stderr, "%s: %s never reached a usable view\n", p.c_str(), programs[k].first.c_str());
                    failed = true;
                }
            }
            if (failed) break;
            for (size_t k = 0; k < programs.size(); ++k) results[p][k].push_back(got[k]);
        }
    }
    if (xpid > 0) {
        kill(xpid, SIGTERM);
        waitpid(xpid, nullptr, 0);
    }
    std::printf("cold start, fresh process, private empty home\n");
    for (const std::string& p : platforms) {
        if (results[p].front().empty()) continue;
        std::vector<std::pair<std::string, std::vector<Run>>> kinds;
        for (size_t k = 0; k < programs.size(); ++k) kinds.push_back({programs[k].first, results[p][k]});
        report(p, kinds);
    }
    return failed ? 1 : 0;
}
