/*
 * Splits a number of items into neighbouring ranges and calls back for each range on its own
 * thread, joining them all before returning. forRuns takes the count of runs from runsFor, which
 * workers() caps, and inRuns does the threading; touchPages is forRuns with a page as the item.
 * The two atomics are read afresh on each call.
 */
#include "toolkit/parallel_runs.h"

#include <QThread>
#include <algorithm>
#include <atomic>
#include <exception>
#include <thread>
#include <vector>

namespace {

constexpr int kParallelRunsMost = 4;
std::atomic<int> g_parallelRunsLimit{0};
std::atomic<qsizetype> g_parallelRunsPerRun{0};

}  // namespace

namespace ParallelRuns {

int workers() {
    const int limit = g_parallelRunsLimit.load();
    const int most = limit > 0 ? std::min(limit, kParallelRunsMost) : kParallelRunsMost;
    return std::clamp(QThread::idealThreadCount(), 1, most);
}

void setWorkersForTests(int n, qsizetype perRun) {
    g_parallelRunsLimit = std::max(0, n);
    g_parallelRunsPerRun = std::max<qsizetype>(0, perRun);
}

int runsFor(qsizetype n, qsizetype minPerRun) {
    if (n <= 0) return 1;
    if (const qsizetype forced = g_parallelRunsPerRun.load(); forced > 0) minPerRun = forced;
    // With four workers, 1000 items at 300 a run make 3 runs; 200 items give 0, raised to 1.
    return int(std::clamp<qsizetype>(n / std::max<qsizetype>(1, minPerRun), 1, workers()));
}

void forRuns(qsizetype n, qsizetype minPerRun, const std::function<void(int run, qsizetype from, qsizetype to)>& run) {
    inRuns(runsFor(n, minPerRun), n, run);
}

void inRuns(int runs, qsizetype n, const std::function<void(int run, qsizetype from, qsizetype to)>& run) {
    runs = std::max(1, runs);
    // Neighbours share a bound, so no item is missed or done twice: 10 items in 4 runs end at 2,
    // 5, 7 and 10.
    const auto bound = [n, runs](int i) { return n * i / runs; };
    if (runs == 1) {
        run(0, 0, n);
        return;
    }
    // An exception leaving a std::thread would end the process, so each run keeps its own in a
    // slot no other run writes.
    std::vector<std::exception_ptr> failed(static_cast<size_t>(runs));
    std::vector<std::thread> threads;
    threads.reserve(size_t(runs - 1));
    for (int i = 1; i < runs; ++i)
        threads.emplace_back([&, i] {
            try {
                run(i, bound(i), bound(i + 1));
            } catch (...) {
                failed[size_t(i)] = std::current_exception();
            }
        });
    try {
        run(0, 0, bound(1));
    } catch (...) {
        failed[0] = std::current_exception();
    }
    for (std::thread& t : threads) t.join();
    for (const std::exception_ptr& e : failed)
        if (e) std::rethrow_exception(e);
}

void touchPages(char* data, qsizetype size) {
    constexpr qsizetype page = 4096;
    // Below some megabytes one thread faults them as fast as four start.
    constexpr qsizetype pagesPerRun = 512;
    forRuns(size / page, pagesPerRun, [data](int, qsizetype from, qsizetype to) {
        for (qsizetype i = from; i < to; ++i) data[i * page] = 0;
    });
}

}  // namespace ParallelRuns
