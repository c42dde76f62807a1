#include "toolkit/memory_trim.h"

#include <QMap>

namespace {
QMap<QString, std::function<void()>>& handlers() {
    static QMap<QString, std::function<void()>> h;
    return h;
}
}  // namespace

void MemoryTrim::addHandler(const QString& name, std::function<void()> handler) {
    handlers().insert(name, std::move(handler));
}

void MemoryTrim::removeHandler(const QString& name) { handlers().remove(name); }

void MemoryTrim::runAll() {
    const auto copy = handlers();
    for (const auto& h : copy) h();
}
