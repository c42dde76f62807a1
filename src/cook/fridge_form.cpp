/*
 * Carries a fridge item through its edit dialog. The constructor fills the public fields from an
 * existing item or from defaults, the dialog changes them, and result builds a new item from them.
 * Dates are optional values while editing and texts in the item, with parseDate and storedDate
 * converting between the two.
 */
#include "cook/fridge_form.h"

#include <QDateTime>

#include "cook/cook_units.h"
#include "toolkit/clock.h"

using namespace Qt::StringLiterals;

FridgeForm::FridgeForm(const std::optional<FridgeItem>& item) {
    // Having an id at all is what marks the form as editing, even if the id is empty.
    if (item) m_id = item->id;
    name = item ? item->name : QString();
    qty = item ? item->qty : u"1"_s;
    unit = item ? item->unit : u"个"_s;
    // An existing item without a unit gets the same default as a new one.
    if (unit.isEmpty()) unit = u"个"_s;
    if (item) {
        buyDate = parseDate(item->buyDate);
        expDate = parseDate(item->expDate);
    }
}

QString FridgeForm::heading() const { return editing() ? u"编辑食材"_s : u"添加食材"_s; }

void FridgeForm::pickName(const QString& picked) {
    name = picked;
    unit = defaultUnitForName(picked, unit);
}

double FridgeForm::step() const { return quantityStep(unit); }

QDate FridgeForm::firstDate() { return QDate(2020, 1, 1); }
QDate FridgeForm::lastDate() { return QDate(2100, 1, 1); }

QDate FridgeForm::buyPickerStart() const { return buyDate.value_or(Clock::today()); }
QDate FridgeForm::expPickerStart() const { return expDate.value_or(Clock::now().addSecs(604800).date()); }

QString FridgeForm::dateText(const std::optional<QDate>& d) { return d ? storedDate(*d) : u"未设置"_s; }

std::optional<FridgeItem> FridgeForm::result() const {
    const QString n = name.trimmed();
    // A name of only blanks counts as missing, and the caller gets no item to save.
    if (n.isEmpty()) return std::nullopt;
    FridgeItem it;
    // A new item leaves with an empty id.
    it.id = m_id.value_or(QString());
    it.name = n;
    const QString q = qty.trimmed();
    // A cleared quantity is saved as 1, not as an empty text.
    it.qty = q.isEmpty() ? u"1"_s : q;
    it.unit = unit;
    it.buyDate = buyDate ? storedDate(*buyDate) : QString();
    it.expDate = expDate ? storedDate(*expDate) : QString();
    return it;
}

QString FridgeForm::missingNameText() { return u"请填写食材名称"_s; }

std::optional<QDate> FridgeForm::parseDate(const QString& text) {
    const QString t = text.trimmed();
    if (t.isEmpty()) return std::nullopt;
    QDate d = QDate::fromString(t, Qt::ISODate);
    if (!d.isValid()) {
        const QDateTime dt = QDateTime::fromString(t, Qt::ISODateWithMs);
        if (dt.isValid()) d = dt.date();
    }
    // Unreadable text is treated like an empty one: no date is set.
    if (!d.isValid()) return std::nullopt;
    return d;
}

QString FridgeForm::storedDate(const QDate& d) {
    // The padding lets parseDate read the text back, since the ISO form needs two digits: 2025-3-7
    // would not parse. The year is not padded, which suits the pickers' four-digit range.
    return QString::number(d.year()) + u'-' + QString::number(d.month()).rightJustified(2, u'0') + u'-' +
           QString::number(d.day()).rightJustified(2, u'0');
}
