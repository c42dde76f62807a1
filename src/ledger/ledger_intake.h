#pragma once
// Pictures handed to the ledger from outside its page (a share from another
// app on a phone), queued until the add-entry tab scans them one by one.
// Only phone builds feed it: on the desktop attaching does nothing, the
// queues stay empty and `pending` never fires, so its consumers stay idle.

#include <QByteArray>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

struct LedgerIntakeImage {
    QByteArray bytes;
};

class LedgerIntake : public QObject {
    Q_OBJECT
public:
    static LedgerIntake& instance();

    // Start-up's hook; the desktop has no share source.
    void attach() {}

    std::optional<LedgerIntakeImage> takePending();
    std::optional<QString> takeError();

    // How a platform hand-over feeds the intake: queue, then one `pending`
    // (delivered on a later turn of the event loop). Nothing on the desktop
    // calls these.
    void enqueue(const LedgerIntakeImage& image);
    void enqueueError(const QString& text);

signals:
    void pending();

private:
    LedgerIntake() = default;
    void announce();
    QList<LedgerIntakeImage> m_images;
    QList<QString> m_errors;
};
