#pragma once
// The cooking diary dialog's working state (day, stars, what changed, how it
// turned out) and its save: the entry is appended to the recipe, the whole
// recipe goes to the back end, and a failed save takes the entry out again.

#include <QCoro/QCoroTask>
#include <QDate>
#include <QDateTime>
#include <QString>
#include <functional>
#include <memory>

#include "cook/cook_merge.h"
#include "services/models.h"

class CookDiaryForm {
public:
    // A new entry for today, three stars, nothing written.
    explicit CookDiaryForm(const QDateTime& now);

    QDate date;
    int rating = 3;
    QString tweaks;
    QString result;

    static constexpr int kTweaksMax = 200;
    static constexpr int kStars = 5;

    // Stars go from 1 to 5; nothing else can be chosen.
    void setRating(int stars);
    // "★" for the stars up to the rating, "☆" after it (i from 1).
    QString starText(int i) const;

    // The picker offers 2020-01-01 up to a day (86400 s) after now.
    static QDate firstDate();
    static QDate lastDate(const QDateTime& now);
    // "2026-03-07": month and day padded to two digits.
    static QString dateText(const QDate& d);

    // The entry to append: no id, the texts trimmed, ts the moment of saving.
    CookDiary entry(qint64 tsMs) const;
};

namespace CookDiarySave {

using Saver = CookMerge::RecipeSender;
// CookMerge::recipeBackEnd.
Saver backEnd();

// Appends the entry to *recipe and saves the whole recipe over the copy it
// was read from (another device's entries meanwhile are merged in, not
// replaced); completes with the saved recipe. When the save fails the entry
// is taken out of *recipe again and the failure travels on.
QCoro::Task<Recipe> append(std::shared_ptr<Recipe> recipe, CookDiary entry, Saver save);

}  // namespace CookDiarySave
