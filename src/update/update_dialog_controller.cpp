/*
 * Takes one offered update through its phases: idle, downloading, installing, then either finished
 * or handedOver, with permission and error as side exits. Each download attempt gets a generation
 * number, and cancelling, restarting or destroying the controller raises it, so a coroutine that
 * resumes later sees that it is outdated and stops. State changes end in rebuild(), whose changed
 * signal makes the dialog redraw from the text and progress getters.
 */
#include "update/update_dialog_controller.h"

#include <exception>

#include "services/public_http.h"
#include "toolkit/clock.h"
#include "update/update_downloader.h"
#include "update/update_installer.h"
#include "update/update_prefs.h"

using namespace Qt::StringLiterals;

// m_total is initialised from m_info, so m_info has to be declared before it in the class.
UpdateDialogController::UpdateDialogController(UpdateInfo info, InstalledVersion installed, QObject* parent)
    : QObject(parent), m_info(std::move(info)), m_installed(std::move(installed)), m_total(m_info.size),
      m_directory(updateDownloadDirectory()) {}

// A QPointer to this object is cleared only in the QObject destructor, which runs after this body.
// Raising the generation and setting m_closing first turns away callbacks that close() may still
// trigger.
UpdateDialogController::~UpdateDialogController() {
    m_closing = true;
    ++m_generation;
    if (m_client) m_client->close();
}

// The busy phases come first and block even an optional update. After them, a mandatory update in
// handedOver can be closed, while the same update in idle cannot if its installer fits.
bool UpdateDialogController::canClose() const {
    if (m_phase == Phase::downloading || m_phase == Phase::installing) return false;
    // An update this system cannot install cannot hold the app either, and
    // once the system installs it the app has nothing left to wait for.
    if (!installerFits() || m_phase == Phase::handedOver) return true;
    return !m_info.mandatory;
}

bool UpdateDialogController::installerFits() const { return UpdateInstaller::instance().takes(m_info.fileName()); }

QString UpdateDialogController::notFittingText() const {
    const QString platform = UpdateInstaller::platformOf(m_info.fileName());
    const QString made = platform.isEmpty() ? u"这次的安装包不适用于这台电脑"_s
                                            : u"这次的安装包只适用于 "_s + platform + u"，这台电脑上装不了"_s;
    return u"Tovra v"_s + m_info.version + u" 已发布。"_s + made + u"。请从你安装 Tovra 的渠道（软件包管理器或应用商店）获取新版本。"_s;
}

QString UpdateDialogController::installingText() const {
    return UpdateInstaller::instance().endsAppForInstall() ? u"正在准备安装并重启…"_s : u"正在准备安装…"_s;
}

QString UpdateDialogController::currentText() const {
    return m_installed.version.isEmpty() ? u"当前版本"_s : u"当前 v"_s + m_installed.version;
}

QString UpdateDialogController::latestText() const { return u"最新 v"_s + m_info.version; }

QStringList UpdateDialogController::notes() const {
    return m_info.notes.isEmpty() ? QStringList{u"修复已知问题，优化使用体验。"_s} : m_info.notes;
}

// Joins what is known: size and date, one of them, or an empty string, which makes the dialog drop
// the line.
QString UpdateDialogController::metaLine() const {
    QStringList parts;
    if (m_info.size > 0) parts << sizeText(m_info.size);
    if (m_info.publishedAt) parts << *m_info.publishedAt;
    return parts.join(u" · "_s);
}

// One decimal below 10 MB, none from there on: 5767168 bytes give 5.5 MB and 12582912 bytes give
// 12 MB.
QString UpdateDialogController::sizeText(qint64 bytes) {
    const double mb = double(bytes) / 1048576.0;
    return QString::number(mb, 'f', mb < 10 ? 1 : 0) + u" MB"_s;
}

// Works in whole percent, so the bar moves in steps of 0.01: 5 of 20 MB gives 25 and returns 0.25.
// No value means the total is unknown.
std::optional<double> UpdateDialogController::progressValue() const {
    if (m_total < 1) return std::nullopt;
    return std::clamp(int(m_received * 100 / m_total), 0, 100) / 100.0;
}

QString UpdateDialogController::statusLine() const {
    QString line;
    if (m_total >= 1) line = u"正在下载 %1%"_s.arg(std::clamp(int(m_received * 100 / m_total), 0, 100));
    else line = u"正在下载安装包"_s;
    if (m_received > 0 && m_total > 0)
        line += u" · "_s + QString::number(double(m_received) / 1048576.0, 'f', 1) + u" / "_s + sizeText(m_total);
    else if (m_received > 0) line += u" · "_s + sizeText(m_received);
    return line;
}

QString UpdateDialogController::errorText() const {
    return m_error && !m_error->isEmpty() ? *m_error : u"安装失败，请重试"_s;
}

void UpdateDialogController::rebuild() {
    ++m_rebuilds;
    emit changed();
}

void UpdateDialogController::startDownload() {
    if (!installerFits()) return;
    const int g = ++m_generation;
    m_phase = Phase::downloading;
    m_error.reset();
    m_received = 0;
    m_total = m_info.size;
    // No real percentage equals -1, so a first report of 0 percent passes the throttle in
    // reportProgress.
    m_lastPercent = -1;
    rebuild();
    runDownload(g);
}

QCoro::Task<> UpdateDialogController::runDownload(int g) {
    QPointer<UpdateDialogController> self(this);
    // Each attempt has its own client; closing it cancels the transfer.
    QPointer<PublicHttpClient> client = new PublicHttpClient(this);
    m_client = client;
    // Copied into the coroutine, because the controller may be destroyed while the download is
    // awaited.
    const QString dir = m_directory;
    const UpdateInfo info = m_info;
    std::optional<QString> failure;
    bool stale = false;
    try {
        UpdateDownloader downloader(client, dir);
        auto progress = [self, g](qint64 received, qint64 total) {
            if (self) self->reportProgress(g, received, total);
        };
        auto downloading = downloader.download(info, progress);
        const QString file = co_await std::move(downloading);
        // Tests self before touching a member: after the wait the controller may be gone, or this
        // attempt replaced.
        if (!self || self->m_generation != g) {
            stale = true;
        } else {
            m_file = file;
            m_phase = Phase::installing;
            if (m_info.size > 0) m_received = m_total = m_info.size;
            rebuild();
        }
    } catch (const UpdateException& e) {
        failure = e.message;
    } catch (...) {
        failure = u"下载失败，请检查网络与存储空间"_s;
    }
    if (client) {
        // A newer attempt may have stored its own client already; that one must not be cleared.
        if (self && self->m_client == client) self->m_client = nullptr;
        client->close();
        client->deleteLater();
    }
    // Closing the client on cancel can surface as a download failure. It is dropped here, so a
    // cancelled attempt never shows an error.
    if (!self || self->m_generation != g || stale) co_return;
    if (failure) {
        m_phase = Phase::error;
        m_error = failure;
        rebuild();
        co_return;
    }
    co_await install(g);
}

void UpdateDialogController::reportProgress(int g, qint64 received, qint64 total) {
    if (m_closing || g != m_generation) return;
    const int percent = total >= 1 ? int(received * 100 / total) : -1;
    const qint64 now = Clock::nowMs();
    // Redraws when the percentage changes or kThrottleMs has passed. Going from 3000000 to 3050000
    // of 10000000 bytes stays at 30 percent, so within that time the numbers are stored without a
    // signal.
    if (percent == m_lastPercent && now - m_lastProgressAt < kThrottleMs) {
        m_received = received;
        m_total = total;
        return;
    }
    m_lastPercent = percent;
    m_lastProgressAt = now;
    m_received = received;
    m_total = total < 1 ? m_info.size : total;
    rebuild();
}

void UpdateDialogController::cancelDownload() {
    // Raised before close(), so that anything the closing client sets off already counts as
    // outdated.
    ++m_generation;
    if (m_client) {
        m_client->close();
        m_client = nullptr;
    }
    m_phase = Phase::idle;
    m_received = 0;
    m_total = m_info.size;
    m_error.reset();
    rebuild();
}

QCoro::Task<> UpdateDialogController::install(int g) {
    QPointer<UpdateDialogController> self(this);
    // Needs a downloaded file and the generation of the attempt that fetched it.
    if (!m_file || m_closing || m_generation != g) co_return;
    m_phase = Phase::installing;
    m_error.reset();
    rebuild();
    UpdateInstaller& installer = UpdateInstaller::instance();
    auto asking = installer.canInstall();
    const bool allowed = co_await std::move(asking);
    // Repeated after each wait, as the controller can disappear or move on during either one.
    if (!self || m_generation != g) co_return;
    if (!allowed) {
        m_phase = Phase::permission;
        rebuild();
        co_return;
    }
    // The installer checks the digest once more right before it runs.
    auto installing = installer.install(*m_file, m_info.sha256.value_or(QString()));
    const InstallResult result = co_await std::move(installing);
    if (!self || m_generation != g) co_return;
    switch (result.status) {
    case InstallStatus::started:
        // Where the app has to end, finished passes control back to checkForUpdates, which waits
        // for the launcher and quits. Otherwise, as on Linux, the dialog stays open in handedOver.
        if (installer.endsAppForInstall()) {
            emit finished(UpdateDialogResult::installStarted);
            break;
        }
        // The system installs it while the app goes on: say where.
        m_phase = Phase::handedOver;
        m_handedOver = result.message;
        rebuild();
        break;
    case InstallStatus::permission:
        m_phase = Phase::permission;
        rebuild();
        break;
    case InstallStatus::failed:
        m_phase = Phase::error;
        // An empty message is stored as no error, and errorText() then supplies the general
        // sentence.
        m_error = result.message.isEmpty() ? std::nullopt : std::optional<QString>(result.message);
        rebuild();
        break;
    }
}

void UpdateDialogController::skipVersion() {
    // Stores the same pair that an automatic check asks isSkipped about. The result is dismissed,
    // so the app goes on running.
    UpdatePrefs::skip(m_info.versionCode, m_info.version);
    emit finished(UpdateDialogResult::dismissed);
}

// Leaves the phase as it is, so the dialog keeps offering to continue.
void UpdateDialogController::openSettings() {
    // The desktop has no setting that lets an app install packages.
    emit toast(u"请到系统设置中允许 Tovra 安装应用"_s);
}
