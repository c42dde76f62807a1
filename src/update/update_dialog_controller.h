#pragma once
// The rules of one open update dialog: its phases (idle, downloading,
// permission, installing, error, and handed over where the app stays open
// while the system installs), which of them may be closed, the status
// texts, the progress throttle and the generation that makes every piece of
// work of a cancelled, retried or closed download harmless. An installer
// that does not install on this system is never downloaded.

#include <QCoro/QCoroTask>
#include <QObject>
#include <QPointer>
#include <optional>

#include "update/update_check.h"
#include "update/update_info.h"

#include "services/public_http.h"

class UpdateDialogController : public QObject {
    Q_OBJECT
public:
    enum class Phase { idle, downloading, permission, installing, error, handedOver };
    static constexpr qint64 kThrottleMs = 250;

    UpdateDialogController(UpdateInfo info, InstalledVersion installed, QObject* parent = nullptr);
    // Closing the dialog: the running download stops and reports nothing.
    ~UpdateDialogController() override;

    const UpdateInfo& info() const { return m_info; }
    const InstalledVersion& installed() const { return m_installed; }
    Phase phase() const { return m_phase; }
    qint64 received() const { return m_received; }
    qint64 total() const { return m_total; }
    std::optional<QString> error() const { return m_error; }
    int generation() const { return m_generation; }
    // Rebuilds asked of the view so far (the throttle is seen here).
    int rebuilds() const { return m_rebuilds; }
    bool hasClient() const { return m_client != nullptr; }

    // Back, the close button and a tap outside work only then.
    bool canClose() const;
    // Whether this system installs the update's installer at all.
    bool installerFits() const;
    // Why it does not, and where the new version is to be had instead.
    QString notFittingText() const;
    // The installing phase's line.
    QString installingText() const;
    // After the hand-over: where the install goes on, and the file.
    QString handedOverText() const { return m_handedOver; }
    std::optional<QString> file() const { return m_file; }
    // "当前 v…" ("当前版本" without a text) and "最新 v…".
    QString currentText() const;
    QString latestText() const;
    // The notes, or the one stock line when there are none.
    QStringList notes() const;
    // Size and date joined with " · "; empty when there is neither.
    QString metaLine() const;
    // The downloading phase's line, and the bar's value (none: running).
    QString statusLine() const;
    std::optional<double> progressValue() const;
    QString errorText() const;

    // "5.0 MB", "70 MB".
    static QString sizeText(qint64 bytes);

    // Where the installer goes (tests use their own folder).
    void setDownloadDirectory(QString dir) { m_directory = std::move(dir); }

    void startDownload();
    void cancelDownload();
    // From the permission phase: try the install again.
    void continueInstall() { install(m_generation); }
    void skipVersion();
    void openSettings();

    // One progress report of the download of generation g.
    void reportProgress(int g, qint64 received, qint64 total);

signals:
    void changed();
    void finished(UpdateDialogResult result);
    void toast(const QString& text);

private:
    QCoro::Task<> runDownload(int g);
    QCoro::Task<> install(int g);
    void rebuild();

    UpdateInfo m_info;
    InstalledVersion m_installed;
    Phase m_phase = Phase::idle;
    qint64 m_received = 0;
    qint64 m_total = 0;
    std::optional<QString> m_error;
    QPointer<PublicHttpClient> m_client;
    std::optional<QString> m_file;
    int m_generation = 0;
    int m_lastPercent = -1;
    qint64 m_lastProgressAt = 0;
    int m_rebuilds = 0;
    bool m_closing = false;
    QString m_directory;
    QString m_handedOver;
};
