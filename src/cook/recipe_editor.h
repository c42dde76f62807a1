#pragma once
// The recipe editor's rules, headless: the four steps and their validation,
// the content signature behind "还没保存", the ingredient and step rows, the
// library import, AI drafts, picture uploads and the save. The sheet only
// shows this state and forwards input.
//
// Editing works on a copy: the recipe handed in is never changed, the caller
// gets the back end's saved recipe (or nothing). Rows carry a key of their
// own, so an upload that finishes after rows moved still lands on the row it
// was picked for.

#include <QByteArray>
#include <QCoro/QCoroTask>
#include <QList>
#include <QPointer>
#include <QString>
#include <QStringList>
#include <algorithm>
#include <functional>
#include <utility>
#include <optional>

#include "cook/cook_lists.h"
#include "cook/cook_units.h"
#include "cook/recipe_ai.h"
#include "services/models.h"
#include "toolkit/notifier.h"

struct EditorIngRow {
    quint64 key = 0;
    IngLine line;
};

struct EditorStepRow {
    quint64 key = 0;
    QString text;
    QString timer;  // whole minutes as typed; empty for none
    QString img;
    // The trimmed timer text as an integer, 0 when it is none.
    int minutes() const;
    // "⏱ 计时" or "⏱ n 分".
    QString timerLabel() const;
};

// What the editor calls outside itself; every member has a default.
struct RecipeEditorBackend {
    std::function<QCoro::Task<Recipe>(Recipe)> saveRecipe;  // Api::saveRecipe
    // An edited recipe saved over the account's copy it was opened from
    // (another device's diary entries meanwhile are kept); set with the
    // default `saveRecipe` only: CookMerge::saveRecipe.
    std::function<QCoro::Task<Recipe>(Recipe base, Recipe edited)> saveRecipeOver;
    std::function<QCoro::Task<bool>()> grantDraw;           // AppState::grantRecipeCardDraw
    std::function<QCoro::Task<RecipeDraft>(QString)> draft; // RecipeAi::generate
    // Compress (largest side, quality), upload, keep in the image store; the
    // stored URL and the bytes kept under it.
    std::function<QCoro::Task<std::pair<QString, QByteArray>>(QByteArray bytes, int maxDim, int quality)> uploadImage;
    CookToast toast;
};

class RecipeEditorModel : public Notifier {
public:
    enum class CloseAction { close, ask, ignore };

    explicit RecipeEditorModel(std::optional<Recipe> recipe = std::nullopt, RecipeEditorBackend backend = {});

    bool isNew() const { return !m_original; }
    QString title() const;
    QString stepCounter() const;
    QString mainButtonLabel() const;

    // The fields' texts (the sheet writes them as typed, without a rebuild).
    QString name, tags, calories, source, note;
    QString emoji = QStringLiteral("🍳");
    QString cuisine, dishType;
    bool isPublic = false;
    QString cover;
    QByteArray coverBytes;
    int prepMin = 0, cookMin = 0, servings = 2;

    int step() const { return m_step; }
    bool saving() const { return m_saving; }
    bool aiBusy() const { return m_aiBusy; }
    const std::optional<QString>& error() const { return m_error; }

    // ---- steps
    void goStep(int n);
    // Validates the current step; moves on when it passes.
    bool next();
    // The first failing check of a step, as its message.
    std::optional<QString> validate(int step) const;
    QString signature() const;
    bool dirty() const { return signature() != m_initialSig; }
    CloseAction closeAction() const;
    // The sheet was closed: answers that arrive later change nothing.
    void setClosed() { m_closed = true; }
    bool closed() const { return m_closed; }

    // ---- ingredient rows
    const QList<EditorIngRow>& ingRows() const { return m_ingRows; }
    QList<EditorIngRow> ingRows(const QString& group) const;
    IngLine* ingLine(quint64 key);
    quint64 addIngRow(const QString& group);
    // The last row of a group is cleared instead of removed.
    void deleteIngRow(quint64 key);
    void chooseUnit(quint64 key, const QString& unit);
    // The names a library sheet opens with for a group.
    QStringList librarySelected(const QString& group) const;
    // Fills empty rows, then appends; toasts what happened. The count added.
    int importLibrary(const QString& group, const QStringList& names);

    // ---- step rows
    const QList<EditorStepRow>& stepRows() const { return m_stepRows; }
    EditorStepRow* stepRow(quint64 key);
    quint64 addStep();
    void deleteStep(quint64 key);
    void setStepMinutes(quint64 key, int minutes);
    void clearStepImage(quint64 key);
    // Compresses and uploads a picked step picture, then attaches it to that
    // row; "步骤图上传失败" when it fails or the row is gone.
    QCoro::Task<> uploadStepImage(quint64 key, QByteArray picked);
    // The cropped cover: compressed, uploaded, then shown; "封面上传失败" on failure.
    QCoro::Task<> uploadCover(QByteArray cropped);

    // ---- AI draft
    // Asks for a draft and applies it; toasts the outcome.
    QCoro::Task<> requestDraft(QString text);
    void applyDraft(const RecipeDraft& draft);

    // ---- saving
    // The recipe the save sends (a copy of the one being edited).
    Recipe buildRecipe() const;
    // Validates steps 1 to 3 (going to the first failing one), saves and asks
    // for a card draw for a new public recipe; the back end's recipe, or
    // nothing when it failed (the error line says why) or the sheet closed.
    QCoro::Task<std::optional<Recipe>> save();

    static QStringList customTags(const std::optional<Recipe>& r);
    // Tags to save: cuisine, dish type, then the typed ones, each once.
    static QStringList tagsToSave(const QString& cuisine, const QString& dishType, const QString& typed);
    // A header drag closes past 92 or faster than 720 per second.
    static bool dragCloses(double dy, double velocity);
    // The wheel's first value for a minutes picker.
    static int minutesInitial(int current, int max) { return std::clamp(current, 0, max); }
    // "未设置" or "n 分钟".
    static QString minutesText(int minutes);

private:
    void fail(const QString& message);
    void toast(const QString& text) const;
    void ensureGroupRows();

    std::optional<Recipe> m_original;
    RecipeEditorBackend m_backend;
    QList<EditorIngRow> m_ingRows;
    QList<EditorStepRow> m_stepRows;
    quint64 m_nextKey = 1;
    int m_step = 1;
    bool m_saving = false;
    bool m_aiBusy = false;
    bool m_closed = false;
    std::optional<QString> m_error;
    QString m_initialSig;
};
