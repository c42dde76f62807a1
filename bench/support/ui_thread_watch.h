#pragma once
// Shared by the store benchmarks: how long the UI thread went without
// turning its loop, a database file dropped from the page cache, the
// process's CPU time and the program run again as a fresh child.
#include <QByteArray>
#include <QList>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QFile>
#include <QObject>
#include <QProcess>
#include <QProcessEnvironment>
#include <QString>
#include <QHash>
#include <QTemporaryDir>
#include <memory>
#include <QTimer>
#include <algorithm>
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/mman.h>
#include <sys/stat.h>
#include <time.h>
#include <unistd.h>
#include <utility>
#include <vector>

// A timer that fires on every turn of the loop: the longest stretch between
// two of its firings is the longest the thread was kept from its events, in
// wall time and in the thread's own CPU time (which a loaded machine does
// not stretch).
class UiThreadWatch {
public:
    UiThreadWatch() {
        m_tick.setInterval(0);
        QObject::connect(&m_tick, &QTimer::timeout, [this] { mark(); });
    }
    void start() {
        m_wall.start();
        m_lastWall = 0;
        m_lastCpu = cpuNs();
        m_worstWall = m_worstCpu = 0;
        m_tick.start();
    }
    // Also called around work done outside the loop (a call timed alone).
    void mark() {
        const qint64 wall = m_wall.nsecsElapsed();
        const qint64 cpu = cpuNs();
        m_worstWall = std::max(m_worstWall, wall - m_lastWall);
        m_worstCpu = std::max(m_worstCpu, cpu - m_lastCpu);
        m_lastWall = wall;
        m_lastCpu = cpu;
    }
    void stop() {
        mark();
        m_tick.stop();
    }
    // Turns the loop until done() holds.
    template <typename Done>
    void spinUntil(Done done) {
        while (!done()) QCoreApplication::processEvents(QEventLoop::AllEvents);
    }
    double worstWallMs() const { return double(m_worstWall) / 1e6; }
    double worstCpuMs() const { return double(m_worstCpu) / 1e6; }

    static qint64 cpuNs() {
        timespec ts{};
        clock_gettime(CLOCK_THREAD_CPUTIME_ID, &ts);
        return qint64(ts.tv_sec) * 1'000'000'000 + ts.tv_nsec;
    }

private:
    QTimer m_tick;
    QElapsedTimer m_wall;
    qint64 m_lastWall = 0, m_lastCpu = 0;
    qint64 m_worstWall = 0, m_worstCpu = 0;
};

// Drops a closed file's pages from the page cache (written back first, as
// only clean pages can go); the share of its pages still resident after,
// or -1 when the file cannot be opened or mapped.
inline double evictFromPageCache(const QString& path) {
    const QByteArray name = QFile::encodeName(path);
    const int fd = ::open(name.constData(), O_RDONLY);
    if (fd < 0) return -1;
    ::fsync(fd);
    ::posix_fadvise(fd, 0, 0, POSIX_FADV_DONTNEED);
    struct stat st{};
    double resident = -1;
    if (::fstat(fd, &st) == 0 && st.st_size > 0) {
        void* map = ::mmap(nullptr, size_t(st.st_size), PROT_READ, MAP_SHARED, fd, 0);
        if (map != MAP_FAILED) {
            const long page = ::sysconf(_SC_PAGESIZE);
            const size_t pages = (size_t(st.st_size) + size_t(page) - 1) / size_t(page);
            std::vector<unsigned char> in(pages);
            if (::mincore(map, size_t(st.st_size), in.data()) == 0)
                resident = double(std::count_if(in.begin(), in.end(), [](unsigned char c) { return c & 1; })) / double(pages);
            ::munmap(map, size_t(st.st_size));
        }
    } else if (::fstat(fd, &st) == 0) {
        resident = 0;
    }
    ::close(fd);
    return resident;
}

// The database and its log files; the largest share still resident.
inline double evictDatabase(const QString& dbPath) {
    double worst = -1;
    for (const QString& suffix : {QString(), QStringLiteral("-wal"), QStringLiteral("-shm")}) {
        if (!QFile::exists(dbPath + suffix)) continue;
        worst = std::max(worst, evictFromPageCache(dbPath + suffix));
    }
    return worst;
}

// CPU time of the whole process (every thread), in milliseconds.
inline double processCpuMs() {
    timespec cpu{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &cpu);
    return double(cpu.tv_sec) * 1e3 + double(cpu.tv_nsec) / 1e6;
}

// Runs this program again as a child with one variable set: its output and
// its exit code.
inline std::pair<QByteArray, int> runBenchChild(const char* variable, const QString& value) {
    QProcess child;
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QString::fromLatin1(variable), value);
    child.setProcessEnvironment(env);
    child.start(QCoreApplication::applicationFilePath(), {});
    child.waitForFinished(180000);
    return {child.readAllStandardOutput().trimmed(), child.exitCode()};
}

// A cold load, timed in fresh children: the first child fills the database
// (in a folder of its own for the run, one per `prepare`) once, then each iteration drops it from the page cache and
// times a child (`cold` set) that prints "<ms until loaded> <longest UI
// stretch, CPU ms> <the same, wall ms>". Counters: the longest stretches and
// the largest share of the database still resident after the eviction (0:
// read from the disk; on a file system without a page cache of its own, such
// as some overlays, it stays 1).
inline void runColdLoads(benchmark::State& state, const char* prepare, const char* cold) {
    static QHash<QString, std::shared_ptr<QTemporaryDir>> folders;
    static QList<QString> prepared;
    const QString kind = QString::fromLatin1(prepare);
    if (!folders.contains(kind)) folders.insert(kind, std::make_shared<QTemporaryDir>());
    const QString dbPath = folders.value(kind)->path() + QStringLiteral("/tovra.db");
    if (!prepared.contains(dbPath)) {
        if (runBenchChild(prepare, dbPath).second != 0) {
            state.SkipWithError("the database could not be prepared");
            return;
        }
        prepared.append(dbPath);
    }
    double worstCpu = 0, worstWall = 0, resident = 0;
    for (auto _ : state) {
        resident = evictDatabase(dbPath);
        const auto [out, code] = runBenchChild(cold, dbPath);
        const QList<QByteArray> f = out.split(' ');
        if (code != 0 || f.size() != 3) {
            state.SkipWithError("the child did not load everything");
            return;
        }
        state.SetIterationTime(f[0].toDouble() / 1000.0);
        worstCpu = std::max(worstCpu, f[1].toDouble());
        worstWall = std::max(worstWall, f[2].toDouble());
    }
    state.counters["uiWorstCpuMs"] = worstCpu;
    state.counters["uiWorstWallMs"] = worstWall;
    state.counters["dbResident"] = resident;
}
