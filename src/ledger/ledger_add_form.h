#pragma once
// The rules of the add-entry tab: what the form holds, the kind switch,
// quick amounts, date and time, and saving into the ledger store.

#include <QDateTime>
#include <QList>
#include <QObject>
#include <QString>
#include <optional>

#include "ledger/ledger_models.h"

class LedgerAddForm : public QObject {
    Q_OBJECT
public:
    explicit LedgerAddForm(QObject* parent = nullptr);

    QString amountText() const { return m_amount; }
    QString note() const { return m_note; }
    LedgerKind kind() const { return m_kind; }
    QString categoryId() const { return m_categoryId; }
    // When the entry happened: the picked day and time, and for what was
    // not picked the clock's at this moment, so an entry saved later than the
    // form opened carries the time it was saved.
    QDateTime at() const;
    std::optional<qint64> savedAmount() const { return m_saved; }

    void setAmountText(const QString& t);
    void setNote(const QString& t);
    void selectCategory(const QString& id);
    // The kind's categories decide the selection: the current id stays when
    // the kind offers it, else the kind's first one, else its catch-all.
    void switchKind(LedgerKind kind);
    // Adds to what the amount reads (unreadable text counts as 0).
    void quickAdd(qint64 cents);
    void clearAmount();
    // A confirmed receipt scan takes the saved banner away.
    void clearSaved();
    // The day at the current hour and minute, or the time on the current day.
    void setDate(const QDate& d);
    void setTime(const QTime& t);
    // Books the entry; false (with a toast) when there is no usable amount.
    bool save();

    static QList<qint64> quickAmounts(LedgerKind kind);
    static QString quickLabel(qint64 cents);
    QString amountCaption() const;
    QString categorySubtitle() const;
    QString dateLabel() const;
    QString timeLabel() const;
    QString savedBannerText() const;
    static QString tooLargeMessage();
    // Digits with at most two decimals (after the signs the parser ignores),
    // however many: a parse failure of such a text means "too large".
    static bool looksLikeAmount(const QString& text);

signals:
    void changed();
    // Text for the toast.
    void toast(const QString& text);
    // The amount text was replaced (the field moves its cursor to the end).
    void amountReplaced(const QString& text);

private:
    QString m_amount;
    QString m_note;
    LedgerKind m_kind = LedgerKind::expense;
    QString m_categoryId = QStringLiteral("food");
    std::optional<QDate> m_day;
    std::optional<QTime> m_time;
    std::optional<qint64> m_saved;
};
