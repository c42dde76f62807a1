/*
 * Holds what the diary dialog edits and saves it as one more entry of a recipe. entry turns the
 * fields into a CookDiary, and append puts that into the shared recipe at once, before the save
 * completes, then removes it if the save throws.
 */
#include "cook/diary_form.h"

#include <algorithm>
#include <exception>

using namespace Qt::StringLiterals;

CookDiaryForm::CookDiaryForm(const QDateTime& now) : date(now.date()) {}

void CookDiaryForm::setRating(int stars) { rating = std::clamp(stars, 1, kStars); }

QString CookDiaryForm::starText(int i) const { return i <= rating ? u"★"_s : u"☆"_s; }

QDate CookDiaryForm::firstDate() { return QDate(2020, 1, 1); }

QDate CookDiaryForm::lastDate(const QDateTime& now) { return now.addSecs(86400).date(); }

QString CookDiaryForm::dateText(const QDate& d) {
    return QStringLiteral("%1-%2-%3")
        .arg(d.year())
        .arg(d.month(), 2, 10, QLatin1Char('0'))
        .arg(d.day(), 2, 10, QLatin1Char('0'));
}

CookDiary CookDiaryForm::entry(qint64 tsMs) const {
    CookDiary d;
    d.date = dateText(date);
    d.tweaks = tweaks.trimmed();
    // rating is a public field that can be set without setRating, so the range is enforced again
    // here.
    d.rating = std::clamp(rating, 1, kStars);
    d.result = result.trimmed();
    d.ts = tsMs;
    return d;
}

namespace CookDiarySave {

Saver backEnd() { return CookMerge::recipeBackEnd(); }

QCoro::Task<Recipe> append(std::shared_ptr<Recipe> recipe, CookDiary entry, Saver save) {
    // Must be copied before the append: base is the recipe without the new entry, whole the one
    // with it.
    const Recipe base = *recipe;
    recipe->diary.append(entry);
    const Recipe whole = *recipe;
    std::exception_ptr failure;
    try {
        QCoro::Task<Recipe> sending = CookMerge::saveRecipe(base, whole, std::move(save));
        Recipe saved = co_await std::move(sending);
        co_return saved;
    } catch (...) {
        failure = std::current_exception();
    }
    // The entry this save appended: the last one equal to it.
    for (qsizetype i = recipe->diary.size() - 1; i >= 0; --i)
        if (recipe->diary[i] == entry) {
            recipe->diary.removeAt(i);
            break;
        }
    std::rethrow_exception(failure);
}

}  // namespace CookDiarySave
