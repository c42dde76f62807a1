#pragma once
// "记一笔下厨日记": one cooking-diary entry for a recipe (the day, up to
// tomorrow; one to five stars; what changed; how it turned out). Saving
// appends the entry and saves the whole recipe at once; a failed save takes
// the entry out again, says why and leaves the dialog open.

#include <QCoro/QCoroTask>
#include <QWidget>
#include <memory>
#include <optional>

#include "cook/diary_form.h"
#include "services/models.h"

class AccentButton;
class TovraField;
class TovraLabel;
class TovraStarRating;
class TovraTintBox;
class Pressable;

class CookDiaryDialog : public QWidget {
    Q_OBJECT
public:
    // Works on *recipe itself: a saved entry stays in it.
    explicit CookDiaryDialog(std::shared_ptr<Recipe> recipe, QWidget* parent = nullptr);

    CookDiaryForm& form() { return m_form; }
    const std::shared_ptr<Recipe>& recipe() const { return m_recipe; }
    TovraTintBox* dateBox() const { return m_dateBox; }
    QString dateText() const;
    TovraStarRating* stars() const { return m_stars; }
    TovraField* tweaksField() const { return m_tweaks; }
    TovraField* resultField() const { return m_result; }
    AccentButton* saveButton() const { return m_save; }
    AccentButton* cancelButton() const { return m_cancel; }
    bool saving() const { return m_saving; }

    QCoro::Task<> save();
    QCoro::Task<> pickDate();
    // Where a save puts the recipe the back end returned (it outlives the dialog).
    void setSink(std::shared_ptr<std::optional<Recipe>> sink) { m_sink = std::move(sink); }

private:
    void sync();

    std::shared_ptr<Recipe> m_recipe;
    CookDiaryForm m_form;
    TovraTintBox* m_dateBox = nullptr;
    TovraLabel* m_dateValue = nullptr;
    TovraStarRating* m_stars = nullptr;
    TovraField* m_tweaks = nullptr;
    TovraField* m_result = nullptr;
    AccentButton* m_save = nullptr;
    AccentButton* m_cancel = nullptr;
    bool m_saving = false;
    std::shared_ptr<std::optional<Recipe>> m_sink;
};

// The recipe as the back end saved it, or none when cancelled or dismissed.
QCoro::Task<std::optional<Recipe>> showDiaryDialog(QWidget* context, Recipe recipe);

// Hands the diary dialog and the minutes sheet to the recipe page's seams.
void installCookDiaryAndTimer();
