#include "state/unsaved_quit.h"

#include "services/prefs.h"

UnsavedQuit::UnsavedQuit(QObject* parent) : QObject(parent) {
    connect(&Prefs::health(), &Notifier::changed, this, [this] { follow(); });
    m_retry.setInterval(kRetryMs);
    connect(&m_retry, &QTimer::timeout, this, [] { Prefs::retryUnsaved(); });
}

bool UnsavedQuit::losesChanges() { return Prefs::health().value().unsaved > 0; }

QString UnsavedQuit::title() const {
    const int n = Prefs::health().value().unsaved;
    if (m_waiting) return QStringLiteral("正在等待保存…");
    return QStringLiteral("还有 %1 条改动没有保存").arg(n);
}

QString UnsavedQuit::text() const {
    const DataState s = state();
    if (m_waiting) return s.detail + QStringLiteral("保存完成后会自动退出。");
    return s.detail + QStringLiteral("现在退出，这些改动会丢失。");
}

void UnsavedQuit::wait() {
    if (m_decided || m_waiting) return;
    m_waiting = true;
    emit changed();
    Prefs::retryUnsaved();
    m_retry.start();
}

void UnsavedQuit::quitAnyway() { decide(Choice::quit); }
void UnsavedQuit::stay() { decide(Choice::stay); }

void UnsavedQuit::decide(Choice choice) {
    if (m_decided) return;
    m_decided = true;
    m_retry.stop();
    emit decidedOn(choice);
}

void UnsavedQuit::follow() {
    if (m_decided) return;
    // Everything is on disk: nothing is lost by the quit that was asked for.
    if (!losesChanges()) {
        decide(Choice::quit);
        return;
    }
    emit changed();
}
