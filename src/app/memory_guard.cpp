/*
 * Turns host messages and application state changes into cache clearing. A trim request also drops
 * the live images, runs the registered trims and releases freed memory at once, while going hidden
 * or suspended clears only the cache and releases soon.
 */
#include "app/memory_guard.h"

#include <QGuiApplication>

#include "state/app_state.h"
#include "toolkit/host_channel.h"
#include "toolkit/image_cache.h"
#include "toolkit/memory_trim.h"

MemoryGuard::MemoryGuard(QObject* parent) : QObject(parent) {
    HostChannels::setHandler(kMemoryChannel, [this](const QString& method, const QVariant&) {
        if (method == QLatin1String("trim")) trim();
        return QVariant();
    });
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &MemoryGuard::onLifecycle);
}

// The handler captures this, so it must be replaced before the guard is gone.
MemoryGuard::~MemoryGuard() { HostChannels::setHandler(kMemoryChannel, {}); }

void MemoryGuard::trim() {
    ImageCache::instance().clear();
    ImageCache::instance().clearLiveImages();
    MemoryTrim::runAll();
    MemoryTrim::releaseFreedNow();
}

void MemoryGuard::onLifecycle(Qt::ApplicationState state) {
    AppState::instance().setForeground(state == Qt::ApplicationActive);
    if (state == Qt::ApplicationSuspended || state == Qt::ApplicationHidden) {
        ImageCache::instance().clear();
        MemoryTrim::releaseFreedSoon();
    }
}
