// Freed memory goes back to the system: what a worker's work frees stays
// with the C library (in that worker's arena) until the trim gives it back.
#include <QtConcurrent/QtConcurrentRun>
#include <gtest/gtest.h>
#include <unistd.h>

#include <cstring>
#include <fstream>
#include <memory>
#include <vector>

#include "toolkit/memory_trim.h"

namespace {

long memoryTrimResidentKiB() {
    std::ifstream f("/proc/self/statm");
    long size = 0, resident = 0;
    f >> size >> resident;
    return resident * (sysconf(_SC_PAGESIZE) / 1024);
}

}  // namespace

TEST(MemoryTrim, WhatAWorkerFreedGoesBackToTheSystem) {
#if defined(__SANITIZE_ADDRESS__) || !defined(__GLIBC__)
    GTEST_SKIP() << "only the C library's own allocator keeps freed memory this way";
#endif
    const long before = memoryTrimResidentKiB();
    // 40 MB in small pieces from one worker, then one piece above them that
    // stays: the freed pieces below it cannot shrink the arena by themselves.
    std::unique_ptr<char[]> above;
    QtConcurrent::run([&above] {
        std::vector<std::unique_ptr<char[]>> pieces;
        for (int i = 0; i < 200000; ++i) {
            pieces.emplace_back(new char[200]);
            std::memset(pieces.back().get(), 1, 200);
        }
        above.reset(new char[200]);
    }).waitForFinished();
    ASSERT_GT(memoryTrimResidentKiB() - before, 30 * 1024) << "the freed pieces are kept";

    MemoryTrim::releaseFreedNow().waitForFinished();
    EXPECT_LT(memoryTrimResidentKiB() - before, 8 * 1024);
}
