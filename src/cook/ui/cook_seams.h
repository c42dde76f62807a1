#pragma once
// The recipe page opens the editor, the ingredient library, the cooking
// diary dialog and the minutes sheet through these seams, and the app hands
// in the dual-screen rail (the shell's), so the page includes neither. The
// editor and the library open the real screens unless a test sets its own;
// until another screen is installed its seam opens a stand-in page and
// answers nothing.

#include <QCoro/QCoroTask>
#include <QStringList>
#include <functional>
#include <optional>

#include "services/models.h"

class QWidget;

namespace CookSeams {

using Editor = std::function<QCoro::Task<std::optional<Recipe>>(QWidget* context, std::optional<Recipe> recipe)>;
using Library = std::function<QCoro::Task<std::optional<QStringList>>(QWidget* context, QStringList selected, bool multi)>;
using Diary = std::function<QCoro::Task<std::optional<Recipe>>(QWidget* context, Recipe recipe)>;
using Minutes = std::function<QCoro::Task<std::optional<int>>(QWidget* context, int initial)>;
struct RailArgs {
    QString current;
    bool foodOpen = false;
    std::function<void(const QString&)> select;
    std::function<void()> back;
    double topInset = 0;
};
using Rail = std::function<QWidget*(const RailArgs& args)>;

void setEditor(Editor f);
void setLibrary(Library f);
void setDiary(Diary f);
void setMinutes(Minutes f);
void setRail(Rail f);

// The saved recipe, or none when closed without saving.
QCoro::Task<std::optional<Recipe>> openEditor(QWidget* context, std::optional<Recipe> recipe);
// The names chosen, or none when closed.
QCoro::Task<std::optional<QStringList>> pickIngredients(QWidget* context, QStringList selected, bool multi);
QCoro::Task<std::optional<Recipe>> openDiary(QWidget* context, Recipe recipe);
QCoro::Task<std::optional<int>> pickMinutes(QWidget* context, int initial);
// The rail for a dual-screen window; null when none is installed.
QWidget* makeRail(const RailArgs& args);

}  // namespace CookSeams
