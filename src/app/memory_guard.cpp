#include "app/memory_guard.h"

#include <QGuiApplication>
#include <QMap>

#include "state/app_state.h"
#include "toolkit/host_channel.h"
#include "toolkit/image_cache.h"

static QMap<QString, std::function<void()>>& trimHandlers() {
    static QMap<QString, std::function<void()>> h;
    return h;
}

void MemoryGuard::addTrimHandler(const QString& name, std::function<void()> handler) {
    trimHandlers().insert(name, std::move(handler));
}

void MemoryGuard::removeTrimHandler(const QString& name) { trimHandlers().remove(name); }

MemoryGuard::MemoryGuard(QObject* parent) : QObject(parent) {
    HostChannels::setHandler(kMemoryChannel, [this](const QString& method, const QVariant&) {
        if (method == QLatin1String("trim")) trim();
        return QVariant();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &MemoryGuard::onLifecycle);
}

MemoryGuard::~MemoryGuard() { HostChannels::setHandler(kMemoryChannel, {}); }

void MemoryGuard::trim() {
    ImageCache::instance().clear();
    ImageCache::instance().clearLiveImages();
    const auto handlers = trimHandlers();  // a handler may unregister itself
    for (const auto& h : handlers) h();
}

void MemoryGuard::onLifecycle(Qt::ApplicationState state) {
    AppState::instance().setForeground(state == Qt::ApplicationActive);
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) ImageCache::instance().clear();
}
