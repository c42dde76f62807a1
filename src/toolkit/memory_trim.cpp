#include "toolkit/memory_trim.h"

#include <QMap>

namespace {
QMap<QString, std::function<void()>>& trimHandlers() {
    static QMap<QString, std::function<void()>> h;
    return h;
}
}  // namespace

void MemoryTrim::addHandler(const QString& name, std::function<void()> handler) {
    trimHandlers().insert(name, std::move(handler));
}

void MemoryTrim::removeHandler(const QString& name) { trimHandlers().remove(name); }

void MemoryTrim::runAll() {
    const auto copy = trimHandlers();
    for (const auto& h : copy) h();
}
