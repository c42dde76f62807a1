/*
 * Holds the unit tables and turns an ingredient line into its stored amount text and back. A line
 * is in one of three states: a quantity with a unit, a unit (or none) without quantity, or free
 * text kept in `qty` under the custom unit. amount() and fromAmount() must agree on these states,
 * and chooseUnit() moves a line between them. The quantity stepper and the default unit work on
 * plain text alone.
 */
#include "cook/cook_units.h"

#include <QRegularExpression>
#include <algorithm>
#include <cmath>

using namespace Qt::StringLiterals;

// fromAmount() recognises these units only: "2瓶" comes back as custom text, though 瓶 is a count
// unit.
const QStringList& cookUnits() {
    static const QStringList units{u"个"_s, u"克"_s, u"斤"_s, u"盎司"_s, u"磅"_s, u"毫升"_s, u"茶匙"_s,
                                   u"汤匙"_s, u"瓣"_s, u"片"_s, u"颗"_s, u"根"_s, u"张"_s, u"块"_s,
                                   u"罐"_s, u"一小把"_s, u"少许"_s, u"少量"_s, u"适量"_s};
    return units;
}

const QStringList& cookNoQtyUnits() {
    static const QStringList units{u"一小把"_s, u"少许"_s, u"少量"_s, u"适量"_s};
    return units;
}

const QStringList& cookCountUnits() {
    static const QStringList units{u"个"_s, u"瓣"_s, u"片"_s, u"颗"_s, u"根"_s, u"张"_s,
                                   u"块"_s, u"罐"_s, u"包"_s, u"瓶"_s, u"把"_s, u"杯"_s};
    return units;
}

const QStringList& fridgeUnits() {
    static const QStringList units{u"个"_s, u"包"_s, u"瓶"_s, u"罐"_s, u"把"_s, u"克"_s,
                                   u"斤"_s, u"毫升"_s, u"升"_s, u"杯"_s, u"少许"_s, u"适量"_s};
    return units;
}

bool isCountUnit(const QString& unit) { return cookCountUnits().contains(unit); }
bool isNoQtyUnit(const QString& unit) { return cookNoQtyUnits().contains(unit); }

// The custom case comes first, so its marker is never stored, just the text. A normal unit with a
// blank quantity stores nothing.
QString IngLine::amount() const {
    if (custom()) return qty.trimmed();
    if (unit.isEmpty()) return {};
    if (isNoQtyUnit(unit)) return unit;
    const QString q = qty.trimmed();
    return q.isEmpty() ? QString() : q + unit;
}

// "2 汤匙" becomes "2" and 汤匙, "适量" becomes a unit without quantity, and "半碗" matches no unit and
// stays whole as custom text. A blank amount gives a blank quantity in 克.
IngLine IngLine::fromAmount(const QString& group, const QString& name, const QString& amount) {
    IngLine line{group, name, {}, u"克"_s};
    const QString a = amount.trimmed();
    if (a.isEmpty()) return line;
    if (a == QString::fromUtf16(kNoUnitLabel)) {
        line.unit.clear();
        return line;
    }
    if (isNoQtyUnit(a)) {
        line.unit = a;
        return line;
    }
    // Longest first, so a unit that ends in a shorter one is tried before it; the stable sort
    // keeps picker order among equals.
    static const QStringList byLength = [] {
        QStringList u = cookUnits();
        std::stable_sort(u.begin(), u.end(), [](const QString& x, const QString& y) { return x.size() > y.size(); });
        return u;
    }();
    for (const QString& u : byLength) {
        // A unit standing alone has no quantity to split off and is skipped. The part before a
        // unit need not be a number.
        if (u.size() >= a.size() || !a.endsWith(u)) continue;
        const QString q = a.left(a.size() - u.size()).trimmed();
        if (q.isEmpty()) continue;
        line.qty = q;
        line.unit = u;
        return line;
    }
    line.qty = a;
    line.unit = QString::fromUtf16(kCustomUnit);
    return line;
}

// A quantity already typed survives a change between units that take one.
void IngLine::chooseUnit(const QString& u) {
    unit = u;
    if (noQty()) qty.clear();
    else if (qty.trimmed().isEmpty()) qty = u"1"_s;
}

QString IngLine::unitLabel() const { return unit.isEmpty() ? QString::fromUtf16(kNoUnitLabel) : unit; }

QString IngLine::noQtyHint() const {
    if (unit.isEmpty()) return u"不用单位，也不用填数量"_s;
    return u"用量写「"_s + unit + u"」就行"_s;
}

double quantityStep(const QString& unit) { return isCountUnit(unit) ? 1.0 : 0.5; }

QString bumpQuantity(const QString& text, double delta) {
    bool ok = false;
    const double v = text.trimmed().toDouble(&ok);
    // Text that is no number becomes 0.5 whatever the delta.
    double r = ok ? v + delta : 0.5;
    if (!std::isfinite(r)) r = 0.5;
    if (r < 0.5) r = 0.5;
    if (r > 99999) r = 99999;
    if (r == std::round(r)) return QString::number(qint64(std::round(r)));
    // 1.5 is written "1.50" and cut to "1.5"; 2.001 becomes "2.00", then "2.", and the last step
    // drops the point.
    QString s = QString::number(r, 'f', 2);
    while (s.endsWith(u'0')) s.chop(1);
    if (s.endsWith(u'.')) s.chop(1);
    return s;
}

// Matches anywhere in the name: 玉米淀粉 contains 粉 and gets 克. Grams are tried first, so they win
// when both patterns match.
QString defaultUnitForName(const QString& name, const QString& current) {
    static const QRegularExpression grams(u"粉|糖|盐|孜然|花椒|八角|肉桂|香叶|豆蔻|姜黄|咖喱|泡打粉|藏红花|味精|鸡精"_s);
    static const QRegularExpression millilitres(u"油|醋|酱|酒|奶|汁|露|味淋|高汤|蜂蜜|糖浆|水"_s);
    if (grams.match(name).hasMatch()) return u"克"_s;
    if (millilitres.match(name).hasMatch()) return u"毫升"_s;
    return current;
}
