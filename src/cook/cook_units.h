#pragma once
// Units and amounts of ingredient lines: the unit tables, the two-way
// conversion between an editable line (name, quantity, unit) and the free
// amount text a recipe stores, the quantity stepper and the default unit a
// library pick gives a fridge item.

#include <QString>
#include <QStringList>

// The recipe editor's units, in picker order.
const QStringList& cookUnits();
// Units that take no quantity ("适量" …).
const QStringList& cookNoQtyUnits();
// Units counted in whole pieces (the stepper steps by 1 for them).
const QStringList& cookCountUnits();
// The fridge dialog's unit chips, in order.
const QStringList& fridgeUnits();

bool isCountUnit(const QString& unit);
bool isNoQtyUnit(const QString& unit);

inline constexpr const char16_t* kCustomUnit = u"自定义";
inline constexpr const char16_t* kNoUnitLabel = u"不用单位";

// One editable ingredient line's values (the editor owns its identity).
struct IngLine {
    QString group = QStringLiteral("main");  // "main" or "season"
    QString name;
    QString qty = QStringLiteral("1");
    QString unit = QStringLiteral("克");

    bool custom() const { return unit == QString::fromUtf16(kCustomUnit); }
    bool noQty() const { return unit.isEmpty() || isNoQtyUnit(unit); }
    // The stored amount text: "2个", "适量", a custom line's text, or "".
    QString amount() const;
    // Splits a stored amount back into quantity and unit.
    static IngLine fromAmount(const QString& group, const QString& name, const QString& amount);
    // The picker's choice: a unit without quantity clears it, a blank one becomes "1".
    void chooseUnit(const QString& unit);
    // The unit pill's label.
    QString unitLabel() const;
    // The read-only box of a line without quantity.
    QString noQtyHint() const;

    bool operator==(const IngLine&) const = default;
};

// The stepper's step for a unit: 1 for count units, else 0.5.
double quantityStep(const QString& unit);
// The stepper: the text after adding delta (0.5 for text that is no number),
// kept within 0.5..99999.
QString bumpQuantity(const QString& text, double delta);
// The unit a library pick gives a fridge item: grams for powders and spices,
// millilitres for liquids, else the current unit.
QString defaultUnitForName(const QString& name, const QString& current);
