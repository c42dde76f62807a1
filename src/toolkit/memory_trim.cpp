#include "toolkit/memory_trim.h"

#include <QMap>

namespace {
QMap<QString, std::function<void()>>& memoryTrimHandlers() {
    static QMap<QString, std::function<void()>> h;
    return h;
}
}  // namespace

void MemoryTrim::addHandler(const QString& name, std::function<void()> handler) {
    memoryTrimHandlers().insert(name, std::move(handler));
}

void MemoryTrim::removeHandler(const QString& name) { memoryTrimHandlers().remove(name); }

void MemoryTrim::runAll() {
    const auto copy = memoryTrimHandlers();
    for (const auto& h : copy) h();
}
