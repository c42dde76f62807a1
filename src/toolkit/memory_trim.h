#pragma once
// Image memories kept beside the decoded cache (the image store, the blend
// image) register here; the app's memory guard empties them all on "trim".

#include <QString>
#include <functional>

namespace MemoryTrim {
void addHandler(const QString& name, std::function<void()> handler);
void removeHandler(const QString& name);
// Runs every handler; a handler may remove itself.
void runAll();
}  // namespace MemoryTrim
