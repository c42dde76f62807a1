/*
 * Runs an update check from the first guard to quitting the app for the installer. checkForUpdates
 * decides whether to run, lets _runCheck gather the manifest and the installed version, then
 * compares, offers and waits for the launcher. What the user sees goes through toasts and the
 * replaceable hooks, so this code knows no dialog class. Two flags shared by all callers keep
 * checks from overlapping, and a weak pointer to the calling page ends the flow quietly once that
 * page is gone.
 */
#include "update/update_check.h"

#include <QCoreApplication>
#include <QPointer>
#include <QCoro/QCoroTimer>
#include <exception>

#include "services/notifications.h"
#include "state/app_state.h"
#include "update/update_installer.h"
#include "update/update_prefs.h"
#include "update/update_service.h"

using namespace Qt::StringLiterals;

namespace {

// At most one check and one update dialog at any time.
bool g_checking = false;
bool g_dialogOpen = false;
// Manifest address first, listing address second; unset means the service's defaults.
std::optional<std::pair<QUrl, QUrl>> g_addresses;
std::optional<std::chrono::milliseconds> g_fetchLimit;

UpdateCheckHooks& _hooks() {
    static UpdateCheckHooks h;
    return h;
}

// Silent once the calling page has gone.
void _toast(const QPointer<QObject>& context, const QString& text) {
    if (context) Notifications::toast(text);
}

struct CheckOutcome {
    std::optional<UpdateInfo> info;
    InstalledVersion installed;
    std::optional<QString> failure;  // the toast for a failed check
};

// Fetch, installed version and (for a manual check) the dialog's shortest
// showing all run at once; the outcome carries the first failure.
QCoro::Task<CheckOutcome> _runCheck(bool manual) {
    CheckOutcome out;
    UpdateService service(g_addresses ? g_addresses->first : UpdateService::defaultManifestUri(),
                          g_addresses ? g_addresses->second : UpdateService::defaultListingUri());
    if (g_fetchLimit) service.fetchLimit = *g_fetchLimit;

    // These tasks start when they are called and are awaited afterwards, so the waits overlap. A
    // manual check whose fetch takes 100 ms still lasts 350 ms, while one that takes 2 s is not
    // made longer.
    auto fetch = service.fetchLatest();
    auto installed = UpdateService::installedVersion();
    auto delay = QCoro::sleepFor(std::chrono::milliseconds(manual ? 350 : 0));
    try {
        out.info = co_await std::move(fetch);
    } catch (const UpdateException& e) {
        out.failure = e.message;
    } catch (...) {
        out.failure = u"检查更新失败，请稍后重试"_s;
    }
    out.installed = co_await std::move(installed);
    co_await std::move(delay);
    // A failed fetch is not recorded as a check.
    if (!out.failure) {
        auto marking = UpdatePrefs::markChecked();
        co_await std::move(marking);
    }
    co_return out;
}

}  // namespace

void UpdateCheck::setHooks(UpdateCheckHooks hooks) { _hooks() = std::move(hooks); }
UpdateCheckHooks& UpdateCheck::hooks() { return _hooks(); }
void UpdateCheck::setAddressesForTests(QUrl manifest, QUrl listing) { g_addresses = std::pair{manifest, listing}; }
void UpdateCheck::setFetchLimitForTests(std::chrono::milliseconds limit) { g_fetchLimit = limit; }
void UpdateCheck::resetForTests() {
    g_addresses.reset();
    g_fetchLimit.reset();
    g_checking = false;
    g_dialogOpen = false;
    _hooks() = {};
}
bool UpdateCheck::isChecking() { return g_checking; }
bool UpdateCheck::isDialogOpen() { return g_dialogOpen; }

QCoro::Task<> checkForUpdates(QObject* rawContext, bool manual) {
    const QPointer<QObject> context(rawContext);
    try {
        // A manual request gets an answer while another check or dialog is active; an automatic
        // one gives way silently.
        if (g_checking || g_dialogOpen) {
            if (manual) _toast(context, u"正在检查更新，请稍候"_s);
            co_return;
        }
        // An automatic check leaves no trace when it does not run.
        if (!manual && (!UpdatePrefs::shouldAutoCheck() || AppState::instance().popupActive())) co_return;

        g_checking = true;
        QPointer<QObject> checking;
        if (manual && _hooks().openChecking) checking = _hooks().openChecking(context.data());
        CheckOutcome out;
        try {
            auto running = _runCheck(manual);
            out = co_await std::move(running);
        } catch (...) {
            out.failure = u"检查更新失败，请稍后重试"_s;
        }
        // No suspension lies between clearing this flag and setting g_dialogOpen, so no second
        // check can slip in between. The checking dialog is closed before the context test, so it
        // goes away even if the page did.
        g_checking = false;
        if (checking && _hooks().closeChecking) _hooks().closeChecking(checking.data());
        if (!context) co_return;

        if (out.failure) {
            if (manual) _toast(context, *out.failure);
            co_return;
        }
        // A listing entry never has a digest: it cannot be checked, so it is
        // no update to offer.
        if (!out.info || !out.info->sha256) {
            if (manual) _toast(context, u"暂无可用更新"_s);
            co_return;
        }
        const UpdateInfo& info = *out.info;
        if (!info.isNewerThan(out.installed)) {
            if (manual) {
                // The version "dev" is not a number to show, so the toast leaves it out.
                _toast(context, out.installed.version == u"dev"_s ? u"当前已是最新版本"_s
                                                                  : u"当前已是最新版本 v"_s + out.installed.version);
            }
            co_return;
        }
        // A skipped version stays hidden from automatic checks alone; a manual check offers it
        // again.
        if (!manual && UpdatePrefs::isSkipped(info.versionCode, info.version)) co_return;

        // Without a dialog hook, or when the dialog throws, this value stands and the app keeps
        // running.
        UpdateDialogResult result = UpdateDialogResult::dismissed;
        if (_hooks().showDialog) {
            g_dialogOpen = true;
            try {
                // Named first: GCC 12 destroys argument temporaries of a co_await twice.
                auto showing = _hooks().showDialog(context.data(), info, out.installed);
                result = co_await std::move(showing);
            } catch (...) {
                result = UpdateDialogResult::dismissed;
            }
            g_dialogOpen = false;
        }
        if (result != UpdateDialogResult::installStarted || !context) co_return;

        _toast(context, u"正在准备安装更新…"_s);
        // The app may quit only after the launcher has started; if it did not, the user stays in
        // the running app and is told.
        auto waiting = UpdateInstaller::instance().waitForLauncher();
        const bool launched = co_await std::move(waiting);
        if (!context) co_return;
        if (!launched) {
            _toast(context, u"更新程序未能启动，请稍后重试"_s);
            co_return;
        }
        co_await QCoro::sleepFor(std::chrono::milliseconds(250));
        if (_hooks().exitApp) _hooks().exitApp(0);
        else QCoreApplication::exit(0);
    } catch (...) {
        // The flow never fails its caller.
        g_checking = false;
        g_dialogOpen = false;
    }
}
