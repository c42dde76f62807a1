#pragma once
// The update check: automatic (from the shell's start-up timer, at most
// every 30 minutes, never over an open popup) or manual (from the Me page).
// It reports through toasts and hands a newer update with a digest to the
// update dialog; the screens install the dialogs through the hooks.

#include <QCoro/QCoroTask>
#include <QObject>
#include <chrono>
#include <functional>

#include "update/update_info.h"

enum class UpdateDialogResult { dismissed, installStarted };

struct UpdateCheckHooks {
    // Opens the "checking" dialog over context and returns it (or null).
    std::function<QObject*(QObject* context)> openChecking{};
    std::function<void(QObject* dialog)> closeChecking{};
    // Shows the update dialog and completes with its result.
    std::function<QCoro::Task<UpdateDialogResult>(QObject* context, UpdateInfo info, InstalledVersion installed)>
        showDialog{};
    // Ends the app; QCoreApplication::exit when not set.
    std::function<void(int code)> exitApp{};
};

class UpdateCheck {
public:
    static void setHooks(UpdateCheckHooks hooks);
    static UpdateCheckHooks& hooks();

    // Where the check reads from (tests point it at their server); defaults
    // to the object storage's manifest and listing.
    static void setAddressesForTests(QUrl manifest, QUrl listing);
    static void setFetchLimitForTests(std::chrono::milliseconds limit);
    static void resetForTests();

    static bool isChecking();
    static bool isDialogOpen();
};

// Never throws. context is the calling page: once it is gone, nothing more
// is shown.
QCoro::Task<> checkForUpdates(QObject* context, bool manual);
