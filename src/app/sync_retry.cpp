#include "app/sync_retry.h"

#include <QGuiApplication>
#include <QTimer>

#include "state/synced_document.h"

SyncRetry::SyncRetry(QObject* parent) : QObject(parent) {
    if (auto* app = qobject_cast<QGuiApplication*>(QCoreApplication::instance()))
        connect(app, &QGuiApplication::applicationStateChanged, this, &SyncRetry::onApplicationState);
    if (!qEnvironmentVariableIsEmpty("TOVRA_TEST")) return;
    // The network backend (a plugin talking to NetworkManager) takes tens of
    // milliseconds to load: not before the first frame. Nothing has failed to
    // pull before then.
    QTimer::singleShot(kWatchDelayMs, this, [this] {
        // No backend (no NetworkManager, a sandbox) only means no network signal.
        if (!QNetworkInformation::load(QNetworkInformation::Feature::Reachability)) return;
        if (auto* info = QNetworkInformation::instance()) {
            m_online = info->reachability() != QNetworkInformation::Reachability::Disconnected;
            connect(info, &QNetworkInformation::reachabilityChanged, this, &SyncRetry::onReachability);
        }
    });
}

void SyncRetry::onApplicationState(Qt::ApplicationState state) {
    const bool active = state == Qt::ApplicationActive;
    const bool cameBack = active && !m_active;
    m_active = active;
    if (cameBack) SyncedDocumentCore::retryUnpulled();
}

void SyncRetry::onReachability(QNetworkInformation::Reachability reachability) {
    const bool online = reachability == QNetworkInformation::Reachability::Online ||
                        reachability == QNetworkInformation::Reachability::Site;
    const bool cameBack = online && !m_online;
    m_online = online;
    if (cameBack) SyncedDocumentCore::retryUnpulled();
}
