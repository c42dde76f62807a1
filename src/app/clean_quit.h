#pragma once
// Quitting cleanly: SIGTERM, SIGINT and the desktop session's quit end the
// event loop like a normal quit, then pending document writes reach the
// preferences and the preferences reach the disk before the process exits 0.

class QCoreApplication;

class CleanQuit {
public:
    // Routes the signals into the event loop (a self-pipe read by a socket
    // notifier: nothing but write() runs in the signal handler).
    static void install(QCoreApplication& app);
    // After exec() returned: ends the location lookups and network requests
    // still in flight, lets queued document writes land (at most 3 s; a lock
    // another program holds is waited for kLockWaitMs at most), flushes and
    // closes the preferences. Returns the exit status.
    static int finish(int execResult);
    static constexpr int kLockWaitMs = 2500;
    // True once a signal asked the app to quit.
    static bool signalled();
};
