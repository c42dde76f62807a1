/*
 * Holds the input of one ledger entry until save() books it in the LedgerStore singleton. Setters
 * store a value and emit changed(); where the form itself rewrites the amount text,
 * amountReplaced() goes out first. quickAdd() and save() both read that text through
 * ledgerParseAmount and use looksLikeAmount to tell an amount that is too large from text that is
 * no amount. Amounts are whole cents. After a save the kind and category stay selected, while
 * amount, note, day and time are emptied.
 */
#include "ledger/ledger_add_form.h"

#include <QRegularExpression>

#include "ledger/ledger_dates.h"
#include "ledger/ledger_money.h"
#include "ledger/ledger_store.h"
#include "toolkit/clock.h"

LedgerAddForm::LedgerAddForm(QObject* parent) : QObject(parent) {}

QDateTime LedgerAddForm::at() const {
    const QDateTime now = Clock::now();
    // With nothing picked the clock's time goes out whole, seconds included. Once a day or time is
    // picked it is cut to the minute: a day picked at 14:05:37 gives 14:05:00 on that day.
    if (!m_day && !m_time) return now;
    const QTime t = m_time.value_or(QTime(now.time().hour(), now.time().minute()));
    return QDateTime(m_day.value_or(now.date()), t);
}

void LedgerAddForm::setAmountText(const QString& t) {
    // An unchanged text emits nothing, so a field that writes back what it was just given causes
    // no second changed().
    if (t == m_amount) return;
    m_amount = t;
    emit changed();
}

void LedgerAddForm::setNote(const QString& t) {
    if (t == m_note) return;
    m_note = t;
    emit changed();
}

void LedgerAddForm::selectCategory(const QString& id) {
    m_categoryId = id;
    emit changed();
}

void LedgerAddForm::switchKind(LedgerKind kind) {
    const QList<LedgerCategory> list = LedgerStore::instance().categoriesFor(kind);
    m_kind = kind;
    const bool offered = std::any_of(list.begin(), list.end(), [&](const LedgerCategory& c) { return c.id == m_categoryId; });
    if (!offered) {
        // Never keep another kind's category: an income is never booked
        // under an expense category.
        m_categoryId = list.isEmpty() ? LedgerStore::instance().categoryOf(QString(), kind).id : list.first().id;
    }
    emit changed();
}

bool LedgerAddForm::looksLikeAmount(const QString& text) {
    QString t = text;
    // The signs go wherever they stand, and before the trim, so "¥ 1,200.5" is tested as "1200.5".
    t.remove(QChar(u'¥')).remove(QChar(u'￥')).remove(QLatin1Char(',')).remove(QChar(u'，'));
    // "12." passes with no decimals after the point; ".5", "1.234" and empty text do not.
    static const QRegularExpression re(QStringLiteral("^[0-9]+(\\.[0-9]{0,2})?$"));
    return re.match(t.trimmed()).hasMatch();
}

QString LedgerAddForm::tooLargeMessage() {
    return QStringLiteral("金额太大了，单笔最多 ") + ledgerMoney(LedgerStore::kMaxAmountCents);
}

void LedgerAddForm::quickAdd(qint64 cents) {
    const std::optional<qint64> parsed = ledgerParseAmount(m_amount);
    // A number too large to parse counts as one cent over the limit, so the check below refuses it
    // instead of starting again from 0.
    const qint64 current = parsed.value_or(looksLikeAmount(m_amount) ? LedgerStore::kMaxAmountCents + 1 : 0);
    // Subtracting from the limit means the sum is formed only once it is known to fit; a sum
    // exactly at the limit passes.
    if (current > LedgerStore::kMaxAmountCents - cents) {
        emit toast(tooLargeMessage());
        return;
    }
    m_amount = ledgerCentsInput(current + cents);
    emit amountReplaced(m_amount);
    emit changed();
}

void LedgerAddForm::clearSaved() {
    m_saved.reset();
    emit changed();
}

void LedgerAddForm::clearAmount() {
    m_amount.clear();
    emit amountReplaced(m_amount);
    emit changed();
}

void LedgerAddForm::setDate(const QDate& d) {
    m_day = d;
    emit changed();
}

void LedgerAddForm::setTime(const QTime& t) {
    m_time = QTime(t.hour(), t.minute());
    emit changed();
}

bool LedgerAddForm::save() {
    const std::optional<qint64> parsed = ledgerParseAmount(m_amount);
    // Must come before the fallback to 0, or a number that is too large would get the toast for a
    // missing amount.
    if (!parsed && looksLikeAmount(m_amount)) {
        emit toast(tooLargeMessage());
        return false;
    }
    const qint64 amount = parsed.value_or(0);
    if (amount <= 0) {
        emit toast(QStringLiteral("先填一个金额吧"));
        return false;
    }
    if (amount > LedgerStore::kMaxAmountCents) {
        emit toast(tooLargeMessage());
        return false;
    }
    LedgerStore& store = LedgerStore::instance();
    LedgerCategory category = store.categoryOf(m_categoryId, m_kind);
    // selectCategory() takes an id unchecked, so the kind is compared again here; the empty id
    // asks for the kind's fallback, as in switchKind().
    if (category.kind != m_kind) category = store.categoryOf(QString(), m_kind);
    // at() has to be read before the resets below, which drop the picked day and time.
    store.addEntry(amount, category.id, m_kind, m_note.trimmed(), at());
    m_saved = amount;
    m_amount.clear();
    m_note.clear();
    m_day.reset();
    m_time.reset();
    emit amountReplaced(m_amount);
    emit changed();
    emit toast(QStringLiteral("已记下 ") + (m_kind == LedgerKind::expense ? QStringLiteral("支出") : QStringLiteral("收入")) +
               QLatin1Char(' ') + ledgerMoney(amount));
    return true;
}

QList<qint64> LedgerAddForm::quickAmounts(LedgerKind kind) {
    if (kind == LedgerKind::income) return {100000, 500000, 1000000};
    return {1000, 2000, 3000, 5000};
}

QString LedgerAddForm::quickLabel(qint64 cents) { return QStringLiteral("+") + ledgerMoney(cents, {.symbol = false}); }

QString LedgerAddForm::amountCaption() const {
    return m_kind == LedgerKind::expense ? QStringLiteral("花了多少") : QStringLiteral("收到多少");
}

QString LedgerAddForm::categorySubtitle() const {
    return m_kind == LedgerKind::expense ? QStringLiteral("这笔钱花在哪") : QStringLiteral("这笔钱从哪来");
}

QString LedgerAddForm::dateLabel() const {
    // Read through at(), so with no day picked the label follows the clock's date.
    const QDate d = at().date();
    return QStringLiteral("%1年%2月%3日").arg(d.year()).arg(d.month()).arg(d.day());
}

QString LedgerAddForm::timeLabel() const { return LedgerDates::timeLabel(at()); }

QString LedgerAddForm::savedBannerText() const {
    if (!m_saved) return {};
    return QStringLiteral("刚记下 ") + ledgerMoney(*m_saved) + QStringLiteral("，可以继续记下一笔");
}
