/*
 * Edits one booked entry through working copies of its fields. The setters change only those
 * copies; the store sees them when save() has accepted the amount and builds a changed entry from
 * the original. save() answers whether the edit was refused, stored or came too late because the
 * entry is gone, each with its toast.
 */
#include "ledger/ledger_entry_form.h"

#include "ledger/ledger_add_form.h"
#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"

using namespace Qt::StringLiterals;

LedgerEntryForm::LedgerEntryForm(const LedgerEntry& entry, QObject* parent)
    : QObject(parent),
      m_entry(entry),
      m_amount(ledgerCentsInput(entry.amountCents())),
      m_note(entry.note()),
      m_kind(entry.kind()),
      m_categoryId(entry.categoryId()),
      m_at(entry.occurredAt()) {}

void LedgerEntryForm::selectCategory(const QString& id) {
    m_categoryId = id;
    emit changed();
}

void LedgerEntryForm::switchKind(LedgerKind kind) {
    const QList<LedgerCategory> list = LedgerStore::instance().categoriesFor(kind);
    m_kind = kind;
    // Picks the kind's first category even when the kind is unchanged. If the kind has none, the
    // former id stays.
    if (!list.isEmpty()) m_categoryId = list.first().id;
    emit changed();
}

void LedgerEntryForm::setAt(const QDateTime& at) {
    m_at = at;
    emit changed();
}

QString LedgerEntryForm::timeChipLabel(const QDateTime& t) {
    return QString::number(t.date().month()) + u"月"_s + QString::number(t.date().day()) + u"日 "_s + LedgerDates::timeLabel(t);
}

QString LedgerEntryForm::deleteLine() const {
    // Describes the entry as it was opened, not the amount or kind being edited.
    return (m_entry.kind() == LedgerKind::expense ? u"支出"_s : u"收入"_s) + u' ' + ledgerMoney(m_entry.amountCents()) +
           u"，删除后本月统计会立即变化。"_s;
}

QString LedgerEntryForm::goneMessage() { return u"这笔账单已经不在账本里，修改没有保存"_s; }

LedgerEntryForm::Result LedgerEntryForm::save(QString* toast) {
    const std::optional<qint64> parsed = ledgerParseAmount(m_amount);
    // Text that looks like an amount but cannot be parsed gets the same message as one over the
    // limit. Other unreadable text becomes 0 below and is refused there.
    if ((!parsed && LedgerAddForm::looksLikeAmount(m_amount)) || parsed.value_or(0) > LedgerStore::kMaxAmountCents) {
        *toast = LedgerAddForm::tooLargeMessage();
        return Result::refused;
    }
    const qint64 amount = parsed.value_or(0);
    if (amount <= 0) {
        *toast = u"金额需要大于 0"_s;
        return Result::refused;
    }
    const LedgerEntry changed = m_entry.copyWith(
        {.kind = m_kind, .amountCents = amount, .categoryId = m_categoryId, .note = m_note.trimmed(), .occurredAt = m_at});
    if (!LedgerStore::instance().updateEntry(changed)) {
        *toast = goneMessage();
        return Result::gone;
    }
    *toast = u"账单已更新"_s;
    return Result::saved;
}

QString LedgerEntryForm::remove() {
    LedgerStore::instance().removeEntry(m_entry.id());
    return u"已删除这笔账单"_s;
}
