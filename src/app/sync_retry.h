#pragma once

#include <QNetworkInformation>
#include <QObject>

// A document whose first pull failed holds its pushes for the run; it pulls
// again when the app comes back to the foreground or the network comes back.
class SyncRetry : public QObject {
    Q_OBJECT
public:
    explicit SyncRetry(QObject* parent = nullptr);
    static constexpr int kWatchDelayMs = 1500;

    // Public so tests can play the platform's part.
    void onApplicationState(Qt::ApplicationState state);
    void onReachability(QNetworkInformation::Reachability reachability);

private:
    bool m_active = true;
    bool m_online = true;
};
