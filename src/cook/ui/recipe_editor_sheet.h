#pragma once
// The recipe editor: a tall sheet over the recipe page that walks through
// four steps (the dish, its ingredients, its cooking steps, a note with tags
// and visibility) over RecipeEditorModel, which holds every rule. The sheet
// shows the model, writes typed text into it without a rebuild, and rebuilds
// the step's panel when rows come or go. It closes only through "关闭", Esc,
// a drag of its header or a save; unsaved content asks first.

#include <QCoro/QCoroTask>
#include <QPointer>
#include <QWidget>
#include <functional>
#include <memory>
#include <optional>

#include "cook/recipe_editor.h"
#include "services/models.h"

class AccentButton;
class CookStepChips;
class MotionValue;
class Pressable;
class QScrollArea;
class TovraLabel;

class CookEditorSheet : public QWidget {
    Q_OBJECT
public:
    explicit CookEditorSheet(std::optional<Recipe> recipe, RecipeEditorBackend backend = {}, QWidget* parent = nullptr);
    ~CookEditorSheet() override;

    RecipeEditorModel& model() { return *m_model; }
    CookStepChips* stepChips() const { return m_chips; }
    AccentButton* mainButton() const { return m_main; }
    AccentButton* backButton() const { return m_back; }
    Pressable* closeButton() const { return m_close; }
    QScrollArea* scrollArea() const { return m_scroll; }
    QWidget* panel() const { return m_panel; }
    // The inline error line; empty while hidden.
    QString errorText() const;
    double dragOffset() const;

    // The main button: the next step, or the save on step 4.
    void mainAction();
    // "关闭", Esc and a drag past the threshold: asks first when the content changed.
    QCoro::Task<> tryClose();
    QCoro::Task<> save();
    QCoro::Task<> pickCover();
    QCoro::Task<> openAi();
    QCoro::Task<> pickServings();
    QCoro::Task<> pickTime(bool cooking);
    QCoro::Task<> pickUnit(quint64 row);
    QCoro::Task<> openLibrary(QString group);
    QCoro::Task<> pickStepImage(quint64 row);
    QCoro::Task<> pickStepMinutes(quint64 row);

    // The header drag.
    void dragStart();
    void dragUpdate(double dy);
    void dragEnd(double velocity);
    void dragCancel();

    // Where a save puts the back end's recipe (it outlives the sheet).
    void setSink(std::shared_ptr<std::optional<Recipe>> sink) { m_sink = std::move(sink); }

    QSize sizeHint() const override;

protected:
    void keyPressEvent(QKeyEvent* e) override;
    void showEvent(QShowEvent* e) override;
    bool eventFilter(QObject* watched, QEvent* e) override;

private:
    void refresh();
    QString structureKey() const;
    void rebuildPanel(bool stepChanged);
    void chainFocus();
    void placeDrag();
    void placeFade();
    void close(bool saved);

    QWidget* buildPanel();
    QWidget* stepInfo();
    QWidget* stepIngredients();
    QWidget* ingredientGroup(const QString& group, const QString& title, const QString& subtitle);
    QWidget* ingredientRow(quint64 key);
    QWidget* stepSteps();
    QWidget* stepRow(int index, quint64 key);
    QWidget* stepNote();
    QWidget* aiCard();
    QWidget* coverPicker();

    std::unique_ptr<RecipeEditorModel> m_model;
    QWidget* m_body = nullptr;
    Pressable* m_close = nullptr;
    TovraLabel* m_counter = nullptr;
    CookStepChips* m_chips = nullptr;
    QScrollArea* m_scroll = nullptr;
    QWidget* m_panel = nullptr;
    TovraLabel* m_error = nullptr;
    AccentButton* m_back = nullptr;
    AccentButton* m_main = nullptr;
    QString m_key;
    int m_shownStep = 0;
    // What each panel control does to show the model again without a rebuild.
    QList<std::function<void()>> m_syncers;
    MotionValue* m_drag = nullptr;
    MotionValue* m_fade = nullptr;
    double m_dragDy = 0;
    bool m_dragging = false;
    bool m_closing = false;
    std::shared_ptr<std::optional<Recipe>> m_sink;
};

// The recipe as the back end saved it, or none when the editor was closed.
QCoro::Task<std::optional<Recipe>> showCookEditor(QWidget* context, std::optional<Recipe> recipe);
