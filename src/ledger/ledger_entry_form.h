#pragma once
// The rules of the entry sheet: local copies of one stored entry's kind,
// amount, category, time and note; saving them back, or deleting the entry.
// Nothing reaches the store before a save or a confirmed deletion.

#include <QDateTime>
#include <QObject>
#include <QString>

#include "ledger/ledger_models.h"

class LedgerEntryForm : public QObject {
    Q_OBJECT
public:
    explicit LedgerEntryForm(const LedgerEntry& entry, QObject* parent = nullptr);

    const LedgerEntry& entry() const { return m_entry; }
    QString amountText() const { return m_amount; }
    QString note() const { return m_note; }
    LedgerKind kind() const { return m_kind; }
    QString categoryId() const { return m_categoryId; }
    QDateTime at() const { return m_at; }

    void setAmountText(const QString& t) { m_amount = t; }
    void setNote(const QString& t) { m_note = t; }
    void selectCategory(const QString& id);
    // Also for the kind already shown: its first active category is chosen;
    // a kind without one keeps the id.
    void switchKind(LedgerKind kind);
    void setAt(const QDateTime& at);

    // "3月5日 09:30"
    static QString timeChipLabel(const QDateTime& t);
    // The confirmation line, from the stored entry (not the edits).
    QString deleteLine() const;

    enum class Result { refused, saved, gone };
    // refused: the sheet stays (the toast says why); saved and gone close it.
    Result save(QString* toast);
    // Removes the entry; the toast text.
    QString remove();

    static QString goneMessage();

signals:
    void changed();

private:
    LedgerEntry m_entry;
    QString m_amount;
    QString m_note;
    LedgerKind m_kind;
    QString m_categoryId;
    QDateTime m_at;
};
