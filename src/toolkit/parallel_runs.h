#pragma once
// Work over many independent items split into runs of neighbours done side
// by side: the calling thread does the first run, threads of their own the
// others. At most four in all, so what is measured on a larger machine
// holds on a four-core desktop; the result of each item must not depend on
// the run it falls in, so any split gives what one run gives.

#include <QtGlobal>
#include <functional>

namespace ParallelRuns {

// How many runs side by side at most: four, fewer on a smaller machine.
int workers();
// Benchmarks and tests: at most this many (0: as the machine allows), and
// (`perRun` > 0) runs of that many items whatever the caller asks, so a
// test's small documents are split too.
void setWorkersForTests(int n, qsizetype perRun = 0);

// Calls run(i, from, to) for runs 0..k-1 splitting [0, n) in order, each of
// at least `minPerRun` items (so small work stays on this thread), and
// returns once all have ended. An exception thrown by a run is thrown here
// after every run has ended (the first run's first).
void forRuns(qsizetype n, qsizetype minPerRun, const std::function<void(int run, qsizetype from, qsizetype to)>& run);
// The same in exactly `runs` runs (at least one), for a caller that made
// something per run first (runsFor tells how many forRuns would make).
void inRuns(int runs, qsizetype n, const std::function<void(int run, qsizetype from, qsizetype to)>& run);

// Writes to each page of fresh memory side by side, so that the kernel
// maps them in parallel instead of one fault at a time as it is written.
void touchPages(char* data, qsizetype size);

// How many runs forRuns makes of n items.
int runsFor(qsizetype n, qsizetype minPerRun);

}  // namespace ParallelRuns
