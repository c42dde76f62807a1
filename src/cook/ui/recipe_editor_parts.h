#pragma once
// Builders the recipe editor's panels share (recipe_editor_sheet.cpp and
// recipe_editor_panels.cpp): the panel head, labels, fields, the delete and
// add buttons, the row card, and binding a field to a text of the model.

#include <QList>
#include <QString>
#include <functional>

class CookRoundButton;
class QObject;
class QWidget;
class TovraButton;
class TovraField;
class TovraLabel;

namespace RecipeEditorUi {

QWidget* editorClear();
TovraLabel* editorSoft(const QString& text, double size);
// A label over a field; a required one ends in a red "*".
QWidget* editorLabel(const QString& text, bool required = false);
QWidget* editorPanelHead(const QString& title, const QString& subtitle);
TovraField* editorField(const QString& hint, int maxLength = 0, int maxLines = 1, bool numeric = false);
// The round delete button in the danger tint.
CookRoundButton* editorDeleteButton(int size);
// "加一个…", full width, 40 high.
TovraButton* editorAddButton(const QString& text);
QWidget* editorCard(QWidget* child);
// Typed text goes into *target() without a rebuild; the syncer shows it again.
void editorBindText(QObject* ctx, TovraField* f, std::function<QString*()> target,
                    QList<std::function<void()>>& syncers);

}  // namespace RecipeEditorUi
