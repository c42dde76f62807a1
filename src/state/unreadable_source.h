#pragma once
// What a store could not read, kept aside and offered back. Every store that
// keeps such things (the synced documents, the mixer's favourites, the
// recipe lists, the check-in days) is a source: the "无法读取的记录" sheet
// lists what each holds, restores a record (mended by the user where need
// be) into its store, or lets it go when the user says so.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QString>

// A record or a whole stored text a store cannot read.
struct SyncedUnreadable {
    // The member it belongs to ("entries"); empty for a whole text.
    QString member;
    // The record's key ("entry/x"), or the key a whole text is kept under.
    QString key;
    // Its JSON text, or the bytes as they were stored.
    QByteArray text;
    // Kept on this device only (a damaged row, a whole text kept aside): it
    // can be let go. The others travel with the store's copy on the account.
    bool damaged = false;
    // A damaged record's copy on the account as this device last saw it
    // (empty: the account has none); carried in every sync until the user
    // restores or discards the record.
    QByteArray accountText;
    qint64 keptId = 0;
    qint64 keptAt = 0;
    // The store's whole text, kept aside because nothing of it could be read.
    bool whole = false;
};

class UnreadableSource {
public:
    enum class RestoreOutcome { restored, notJson, stillUnreadable };

    UnreadableSource();
    virtual ~UnreadableSource();
    UnreadableSource(const UnreadableSource&) = delete;
    UnreadableSource& operator=(const UnreadableSource&) = delete;

    // What the user calls the store ("账本").
    virtual QString unreadableTitle() const = 0;
    // False while the store has not read what it keeps (it lists nothing then).
    virtual bool offersUnreadable() const { return true; }
    virtual QList<SyncedUnreadable> unreadableRecords() const = 0;
    // Puts the record back with the text given: restored only when the store
    // now reads it; the record stays as it was otherwise.
    virtual RestoreOutcome restoreUnreadable(const SyncedUnreadable& record, const QByteArray& text) = 0;
    // Lets a record kept on this device go for good.
    virtual QCoro::Task<bool> forgetDamaged(SyncedUnreadable record) = 0;

    // Every source of the process, in the order they were made.
    static QList<UnreadableSource*> sources();
};
