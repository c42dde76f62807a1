#include "cook/ui/cook_seams.h"

#include <QWidget>

#include "cook/ui/ingredient_library_sheet.h"
#include "cook/ui/recipe_editor_sheet.h"
#include "toolkit/ui/navigator.h"
#include "widgets/stand_in.h"

using namespace Qt::StringLiterals;

namespace CookSeams {

namespace {
struct CookSeamTable {
    Editor editor;
    Library library;
    Diary diary;
    Minutes minutes;
    Rail rail;
};
// Built on first use, so a setter may run before main() in any source file. Storing an empty
// function brings the fallback back.
CookSeamTable& cookSeams() {
    static CookSeamTable t;
    return t;
}
// Takes the navigator around the context, else the root one. With neither, nothing is shown and
// the callers still answer none.
void cookStandIn(QWidget* context, const QString& route, const QString& title, const QString& line) {
    Navigator* nav = context ? Navigator::of(context) : nullptr;
    if (!nav) nav = Navigator::root();
    if (nav) pushStandInPage(*nav, route, title, line);
}
}  // namespace

void setEditor(Editor f) { cookSeams().editor = std::move(f); }
void setLibrary(Library f) { cookSeams().library = std::move(f); }
void setDiary(Diary f) { cookSeams().diary = std::move(f); }
void setMinutes(Minutes f) { cookSeams().minutes = std::move(f); }
void setRail(Rail f) { cookSeams().rail = std::move(f); }

QCoro::Task<std::optional<Recipe>> openEditor(QWidget* context, std::optional<Recipe> recipe) {
    // Named tasks: GCC 12 destroys a temporary inside a co_await expression twice.
    QCoro::Task<std::optional<Recipe>> opening =
        cookSeams().editor ? cookSeams().editor(context, std::move(recipe)) : showCookEditor(context, std::move(recipe));
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<QStringList>> pickIngredients(QWidget* context, QStringList selected, bool multi) {
    QCoro::Task<std::optional<QStringList>> opening = cookSeams().library
                                                          ? cookSeams().library(context, std::move(selected), multi)
                                                          : showIngredientLibrary(context, std::move(selected), multi);
    co_return co_await std::move(opening);
}

QCoro::Task<std::optional<Recipe>> openDiary(QWidget* context, Recipe recipe) {
    // A copy, because a coroutine lambda keeps its captures in the function object: they must
    // outlive the wait even if setDiary replaces the entry meanwhile.
    if (Diary f = cookSeams().diary) {
        QCoro::Task<std::optional<Recipe>> opening = f(context, std::move(recipe));
        co_return co_await std::move(opening);
    }
    cookStandIn(context, u"/cook/diary"_s, u"下厨日记"_s, u"记一笔的对话框还在路上"_s);
    co_return std::nullopt;
}

QCoro::Task<std::optional<int>> pickMinutes(QWidget* context, int initial) {
    // Copied for the same reason as in openDiary.
    if (Minutes f = cookSeams().minutes) {
        QCoro::Task<std::optional<int>> opening = f(context, initial);
        co_return co_await std::move(opening);
    }
    cookStandIn(context, u"/cook/timer"_s, u"自定义计时"_s, u"计时面板还在路上，可以先点步骤里的计时"_s);
    co_return std::nullopt;
}

QWidget* makeRail(const RailArgs& args) {
    const Rail& f = cookSeams().rail;
    return f ? f(args) : nullptr;
}

}  // namespace CookSeams
