#pragma once
// The fridge item dialog's working state: the name (typed or picked from the
// library, a pick setting the unit by name), the quantity with its step, the
// unit chips, the two dates with the picker's range and first day, and the
// item a save returns.

#include <QDate>
#include <QString>
#include <optional>

#include "services/models.h"

class FridgeForm {
public:
    explicit FridgeForm(const std::optional<FridgeItem>& item = std::nullopt);

    bool editing() const { return m_id.has_value(); }
    QString heading() const;

    QString name;
    QString qty;
    QString unit;
    std::optional<QDate> buyDate;
    std::optional<QDate> expDate;

    // A name from the library: it becomes the name and sets the unit by name.
    void pickName(const QString& picked);
    double step() const;

    // The pickers' range, 2020-01-01 to 2100-01-01.
    static QDate firstDate();
    static QDate lastDate();
    // The buy picker opens on the buy date or today; the expiry picker on
    // the expiry date or a week (604800 s) from now.
    QDate buyPickerStart() const;
    QDate expPickerStart() const;
    // "2025-03-07", or "未设置".
    static QString dateText(const std::optional<QDate>& d);

    // The item to return; none when the trimmed name is empty.
    std::optional<FridgeItem> result() const;
    static QString missingNameText();

    // An ISO 8601 date, optionally with a time; none for "" or no date.
    static std::optional<QDate> parseDate(const QString& text);
    // Year, month and day, the month and day padded to two digits.
    static QString storedDate(const QDate& d);

private:
    std::optional<QString> m_id;
};
