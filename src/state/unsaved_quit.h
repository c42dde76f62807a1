#pragma once
// The question at quit while changes are still only in memory (the disk
// refused them): quitting now loses them, so the user may wait until they are
// written, quit anyway or stay. Waiting retries at once and goes on with the
// store's own retries; once nothing is left unwritten the quit goes ahead by
// itself, whatever was chosen so far.

#include <QObject>
#include <QTimer>

#include "state/data_state.h"

class UnsavedQuit : public QObject {
    Q_OBJECT
public:
    enum class Choice { quit, stay };
    explicit UnsavedQuit(QObject* parent = nullptr);

    // Whether quitting now would lose changes.
    static bool losesChanges();

    bool waiting() const { return m_waiting; }
    bool decided() const { return m_decided; }
    DataState state() const { return DataState::current(); }
    // The dialog's texts for the current state.
    QString title() const;
    QString text() const;

    // While the user waits, the store is asked again this often (its own
    // retries back off to 30 s).
    static constexpr int kRetryMs = 2000;
    void wait();
    void quitAnyway();
    void stay();

signals:
    void changed();
    void decidedOn(UnsavedQuit::Choice choice);

private:
    void decide(Choice choice);
    void follow();
    QTimer m_retry;
    bool m_waiting = false;
    bool m_decided = false;
};
