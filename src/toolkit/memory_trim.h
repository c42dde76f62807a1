#pragma once
// Image memories kept beside the decoded cache (the image store, the blend
// image) register here; the app's memory guard empties them all on "trim".
// Freed memory goes back to the system here too: the C library keeps what
// decodes and pictures free (in every worker's arena) for reuse, which after
// start-up is tens of MiB the app never asks for again.

#include <QFuture>
#include <QString>
#include <functional>

namespace MemoryTrim {
void addHandler(const QString& name, std::function<void()> handler);
void removeHandler(const QString& name);
// Runs every handler; a handler may remove itself.
void runAll();
// Gives the freed memory back once nothing has asked again for a quiet
// second (any thread; large work that freed much asks when it ends).
void releaseFreedSoon();
// Gives it back now, on a worker; the future ends when it has.
QFuture<void> releaseFreedNow();
}  // namespace MemoryTrim
