/*
 * Keeps a recipe under edit as plain fields plus keyed ingredient and step rows, and turns them
 * back into a Recipe on saving. The constructor or an AI draft fills this state, validate checks
 * it step by step, and buildRecipe collects it for save. Calls to the outside go through the
 * backend functions, which withDefaults completes. Uploads, drafts and saves are coroutines: after
 * waiting they first check that the model still exists and is not closed, and only then touch its
 * members. The signature taken at the end of construction is what later edits are compared with.
 */
#include "cook/recipe_editor.h"

#include <QRegularExpression>
#include <QSet>
#include <algorithm>
#include <cmath>

#include "assistant/ai_service.h"
#include "cook/cook_merge.h"
#include "services/api.h"
#include "services/image_store.h"
#include "services/media.h"
#include "state/app_state.h"

using namespace Qt::StringLiterals;

namespace {

// Text that is empty, not a whole number or too large for an int gives 0: " 15 " is 15, "1.5" is
// 0.
int parseWhole(const QString& text) {
    bool ok = false;
    const int n = text.trimmed().toInt(&ok, 10);
    return ok ? n : 0;
}

// The steps depend on each other: the upload sends the compressed bytes as a data URL, and the
// store needs the URL that the upload returns. An exception from one of them passes through to
// uploadCover or uploadStepImage, which turn it into a toast. The bytes are taken by value so that
// they live in the coroutine while it waits.
QCoro::Task<std::pair<QString, QByteArray>> uploadPicture(QByteArray bytes, int maxDim, int quality) {
    QCoro::Task<QByteArray> compressing = MediaService::compressCookImage(bytes, maxDim, quality);
    const QByteArray jpeg = co_await std::move(compressing);
    const QString data = MediaService::dataUrl(jpeg);
    QCoro::Task<QString> uploading = Api::uploadCookImage(data);
    const QString url = co_await std::move(uploading);
    QCoro::Task<> storing = ImageStore::put(url, jpeg);
    co_await std::move(storing);
    co_return std::pair{url, jpeg};
}

// Fills only what the caller left empty, so single functions can be replaced.
RecipeEditorBackend withDefaults(RecipeEditorBackend b) {
    // Both save functions are set together. A caller with its own saveRecipe and no saveRecipeOver
    // keeps the latter empty, and save() then uses saveRecipe for edited recipes too.
    if (!b.saveRecipe) {
        b.saveRecipe = [](Recipe r) { return Api::saveRecipe(std::move(r)); };
        b.saveRecipeOver = [](Recipe base, Recipe edited) {
            return CookMerge::saveRecipe(std::move(base), std::move(edited), CookMerge::recipeBackEnd());
        };
    }
    if (!b.grantDraw) b.grantDraw = [] { return AppState::instance().grantRecipeCardDraw(); };
    if (!b.draft) b.draft = [](QString text) { return RecipeAi::generate(std::move(text)); };
    if (!b.uploadImage) b.uploadImage = uploadPicture;
    if (!b.toast) b.toast = defaultCookToast();
    return b;
}

const QString kMain = u"main"_s;
const QString kSeason = u"season"_s;

}  // namespace

int EditorStepRow::minutes() const { return parseWhole(timer); }

QString EditorStepRow::timerLabel() const {
    const int m = minutes();
    return m < 1 ? u"⏱ 计时"_s : u"⏱ "_s + QString::number(m) + u" 分"_s;
}

// Copies the recipe into the fields, or leaves their defaults for a new one. Zero calories and
// timers become empty text rather than "0", and servings below 1 become 2.
RecipeEditorModel::RecipeEditorModel(std::optional<Recipe> recipe, RecipeEditorBackend backend)
    : m_original(std::move(recipe)), m_backend(withDefaults(std::move(backend))) {
    if (m_original) {
        const Recipe& r = *m_original;
        name = r.name;
        // Cuisine and dish type are taken out because they have fields of their own; tagsToSave
        // puts them back in front.
        tags = customTags(r).join(u"，"_s);
        servings = r.servings >= 1 ? r.servings : 2;
        if (r.calories >= 1) calories = QString::number(r.calories);
        source = r.source;
        note = r.note;
        emoji = r.emoji;
        cuisine = r.cuisine;
        dishType = r.dishType;
        cover = r.cover;
        isPublic = r.visibility == u"public"_s;
        prepMin = r.prepMin;
        cookMin = r.cookMin;
        // A group other than "season" becomes "main", so that each row belongs to one of the two
        // groups the editor lists.
        for (const CookIngredient& i : r.ingredients)
            m_ingRows.append({m_nextKey++, IngLine::fromAmount(i.group == kSeason ? kSeason : kMain, i.name, i.amount)});
        for (const CookStep& s : r.steps)
            m_stepRows.append({m_nextKey++, s.text, s.timer > 0 ? QString::number(s.timer) : QString(), s.img});
    }
    ensureGroupRows();
    if (m_stepRows.isEmpty()) m_stepRows.append({m_nextKey++, {}, {}, {}});
    // Must stay last: the signature has to include the placeholder rows added above, or an
    // untouched editor would count as dirty.
    m_initialSig = signature();
}

// Keeps at least one row in each group, so there is always one to type into. It has to run after
// the rows are refilled; deleteIngRow keeps the same rule by clearing a group's last row.
void RecipeEditorModel::ensureGroupRows() {
    for (const QString& g : {kMain, kSeason})
        if (std::none_of(m_ingRows.cbegin(), m_ingRows.cend(), [&](const EditorIngRow& r) { return r.line.group == g; }))
            m_ingRows.append({m_nextKey++, IngLine{g, {}, u"1"_s, u"克"_s}});
}

QString RecipeEditorModel::title() const { return isNew() ? u"新建食谱"_s : u"编辑食谱"_s; }

QString RecipeEditorModel::stepCounter() const { return u"第 "_s + QString::number(m_step) + u" / 4 步"_s; }

QString RecipeEditorModel::mainButtonLabel() const {
    if (m_step < 4) return u"下一步 →"_s;
    return isNew() ? u"✓ 完成，创建食谱"_s : u"保存修改"_s;
}

void RecipeEditorModel::toast(const QString& text) const {
    if (m_backend.toast) m_backend.toast(text);
}

// Also clears the error line, since its message belonged to the step being left.
void RecipeEditorModel::goStep(int n) {
    m_step = std::clamp(n, 1, 4);
    m_error.reset();
    notify();
}

void RecipeEditorModel::fail(const QString& message) {
    if (m_closed) return;
    m_error = message;
    toast(message);
    notify();
}

bool RecipeEditorModel::next() {
    if (const auto failed = validate(m_step)) {
        fail(*failed);
        return false;
    }
    // On step 4 the clamp in goStep keeps the editor where it is.
    goStep(m_step + 1);
    return true;
}

// Checks run in the order written and stop at the first failure. Step 4 has nothing to check and
// passes, like a number outside 1..4.
std::optional<QString> RecipeEditorModel::validate(int step) const {
    auto hasNamed = [this](const QString& group) {
        return std::any_of(m_ingRows.cbegin(), m_ingRows.cend(), [&](const EditorIngRow& r) {
            return r.line.group == group && !r.line.name.trimmed().isEmpty();
        });
    };
    switch (step) {
        case 1:
            if (name.trimmed().isEmpty()) return u"先给这道菜起个名字"_s;
            if (cuisine.isEmpty()) return u"选一个菜系"_s;
            if (dishType.isEmpty()) return u"选一个菜品类型"_s;
            if (servings <= 0) return u"选一下几人份"_s;
            // The cover is a URL that uploadCover sets once its upload has succeeded, so a cover
            // still uploading fails here for a new recipe.
            if (cover.isEmpty()) return u"先上传一张封面"_s;
            return std::nullopt;
        case 2:
            if (!hasNamed(kMain)) return u"主料至少写一样"_s;
            if (!hasNamed(kSeason)) return u"调料至少写一样"_s;
            return std::nullopt;
        case 3:
            // A step counts with text or a picture; buildRecipe keeps steps by the same rule.
            if (std::none_of(m_stepRows.cbegin(), m_stepRows.cend(), [](const EditorStepRow& r) {
                    return !r.text.trimmed().isEmpty() || !r.img.isEmpty();
                }))
                return u"至少写一步怎么做"_s;
            return std::nullopt;
        default:
            return std::nullopt;
    }
}

// Joins the edited content into one string for dirty(). Row keys are left out, so a row deleted
// and typed again with the same content in the same place counts as unchanged. A new editable
// field has to be added here, or changing it alone would not bring up the question on closing.
QString RecipeEditorModel::signature() const {
    QStringList parts{name,
                      cuisine,
                      dishType,
                      QString::number(servings),
                      calories,
                      source,
                      note,
                      tags,
                      cover,
                      isPublic ? u"public"_s : u"private"_s,
                      QString::number(prepMin),
                      QString::number(cookMin)};
    for (const EditorIngRow& r : m_ingRows) parts.append(r.line.group + u'|' + r.line.name + u'|' + r.line.amount());
    for (const EditorStepRow& r : m_stepRows) parts.append(r.text + u'|' + r.img + u'|' + r.timer);
    // A control character separates the parts because ordinary typed text, commas and line breaks
    // included, does not contain it.
    return parts.join(QChar(0x0001));
}

// Saving comes first: the sheet must not close under a running save, whether or not there are
// changes.
RecipeEditorModel::CloseAction RecipeEditorModel::closeAction() const {
    if (m_saving) return CloseAction::ignore;
    return dirty() ? CloseAction::ask : CloseAction::close;
}

QList<EditorIngRow> RecipeEditorModel::ingRows(const QString& group) const {
    QList<EditorIngRow> out;
    for (const EditorIngRow& r : m_ingRows)
        if (r.line.group == group) out.append(r);
    return out;
}

// The pointer leads into the row list, so it is good only until rows are added or removed. Keep
// the key and look the row up again instead; null means that the row is gone.
IngLine* RecipeEditorModel::ingLine(quint64 key) {
    for (EditorIngRow& r : m_ingRows)
        if (r.key == key) return &r.line;
    return nullptr;
}

quint64 RecipeEditorModel::addIngRow(const QString& group) {
    const quint64 key = m_nextKey++;
    m_ingRows.append({key, IngLine{group, {}, u"1"_s, u"克"_s}});
    notify();
    return key;
}

// An unknown key changes nothing and does not notify.
void RecipeEditorModel::deleteIngRow(quint64 key) {
    const auto it = std::find_if(m_ingRows.begin(), m_ingRows.end(), [&](const EditorIngRow& r) { return r.key == key; });
    if (it == m_ingRows.end()) return;
    // Copied out first, because the row it belongs to is overwritten or erased below.
    const QString group = it->line.group;
    const auto inGroup =
        std::count_if(m_ingRows.cbegin(), m_ingRows.cend(), [&](const EditorIngRow& r) { return r.line.group == group; });
    // Only the content is reset; the key stays, so a view that holds it still finds the row.
    if (inGroup < 2) it->line = IngLine{group, {}, u"1"_s, u"克"_s};
    else m_ingRows.erase(it);
    notify();
}

void RecipeEditorModel::chooseUnit(quint64 key, const QString& unit) {
    if (IngLine* line = ingLine(key)) {
        line->chooseUnit(unit);
        notify();
    }
}

QStringList RecipeEditorModel::librarySelected(const QString& group) const {
    QStringList out;
    for (const EditorIngRow& r : m_ingRows) {
        const QString n = r.line.name.trimmed();
        if (r.line.group == group && !n.isEmpty()) out.append(n);
    }
    return out;
}

// Names already in the group are skipped, the rest fill its unnamed rows in order, and what is
// left over is appended. With the season rows 盐 and one empty, importing 盐, 糖, 醋 puts 糖 into the
// empty row, appends 醋 and returns 2. An empty list returns 0 without a toast.
int RecipeEditorModel::importLibrary(const QString& group, const QStringList& names) {
    if (names.isEmpty()) return 0;
    const QStringList selected = librarySelected(group);
    const QSet<QString> existing(selected.cbegin(), selected.cend());
    QStringList fresh;
    for (const QString& n : names)
        if (!existing.contains(n)) fresh.append(n);
    const bool season = group == kSeason;
    // Seasonings start as 适量 without a number, main ingredients as 1 克. A quantity or unit already
    // set in an unnamed row is replaced.
    auto fill = [&](IngLine& line, const QString& n) {
        line.name = n;
        line.unit = season ? u"适量"_s : u"克"_s;
        line.qty = season ? QString() : u"1"_s;
    };
    int added = 0;
    for (EditorIngRow& r : m_ingRows) {
        // Stops once the names run out, as takeFirst needs a list that is not empty.
        if (fresh.isEmpty()) break;
        if (r.line.group != group || !r.line.name.trimmed().isEmpty()) continue;
        fill(r.line, fresh.takeFirst());
        ++added;
    }
    for (const QString& n : fresh) {
        EditorIngRow row{m_nextKey++, IngLine{group, {}, {}, {}}};
        fill(row.line, n);
        m_ingRows.append(row);
        ++added;
    }
    notify();
    if (!m_closed)
        toast(added == 0 ? u"这些食材已经在列表里了"_s
                         : u"已加入 "_s + QString::number(added) + u" 样"_s + (season ? u"调料"_s : u"食材"_s));
    return added;
}

// Like ingLine, the pointer must not be kept across a change of the rows or a co_await.
EditorStepRow* RecipeEditorModel::stepRow(quint64 key) {
    for (EditorStepRow& r : m_stepRows)
        if (r.key == key) return &r;
    return nullptr;
}

quint64 RecipeEditorModel::addStep() {
    const quint64 key = m_nextKey++;
    m_stepRows.append({key, {}, {}, {}});
    notify();
    return key;
}

void RecipeEditorModel::deleteStep(quint64 key) {
    const auto it = std::find_if(m_stepRows.begin(), m_stepRows.end(), [&](const EditorStepRow& r) { return r.key == key; });
    if (it == m_stepRows.end()) return;
    // The only step is emptied under its old key instead of removed, so the list always has a row.
    if (m_stepRows.size() < 2) *it = EditorStepRow{it->key, {}, {}, {}};
    else m_stepRows.erase(it);
    notify();
}

void RecipeEditorModel::setStepMinutes(quint64 key, int minutes) {
    if (EditorStepRow* r = stepRow(key)) {
        r->timer = QString::number(minutes);
        notify();
    }
}

void RecipeEditorModel::clearStepImage(quint64 key) {
    if (EditorStepRow* r = stepRow(key)) {
        r->img.clear();
        notify();
    }
}

// Remembers the key rather than the row, since rows may be added, moved or deleted while the
// upload runs.
QCoro::Task<> RecipeEditorModel::uploadStepImage(quint64 key, QByteArray picked) {
    QPointer<RecipeEditorModel> self(this);
    // A copy of the function keeps it alive in the coroutine even if the model is destroyed during
    // the wait.
    const auto upload = m_backend.uploadImage;
    const CookToast toastTo = m_backend.toast;
    bool ok = false;
    QString url;
    try {
        QCoro::Task<std::pair<QString, QByteArray>> pending = upload(picked, 1280, 80);
        url = (co_await std::move(pending)).first;
        ok = true;
    } catch (...) {
    }
    // `self` turns null when the model is destroyed, so it has to be tested before m_closed is
    // read.
    if (!self || m_closed) co_return;
    // Looked up only now, after the wait. A missing row is reported like a failed upload.
    EditorStepRow* row = stepRow(key);
    if (!ok || !row) {
        if (toastTo) toastTo(u"步骤图上传失败"_s);
        co_return;
    }
    row->img = url;
    notify();
}

// The old cover stays in place until the new one is uploaded, and also when that fails. URL and
// bytes are then set together so that they show the same picture.
QCoro::Task<> RecipeEditorModel::uploadCover(QByteArray cropped) {
    QPointer<RecipeEditorModel> self(this);
    const auto upload = m_backend.uploadImage;
    try {
        QCoro::Task<std::pair<QString, QByteArray>> pending = upload(cropped, 1080, 80);
        const std::pair<QString, QByteArray> got = co_await std::move(pending);
        if (!self || m_closed) co_return;
        cover = got.first;
        coverBytes = got.second;
        notify();
    } catch (...) {
        if (self && !m_closed) toast(u"封面上传失败"_s);
    }
}

QCoro::Task<> RecipeEditorModel::requestDraft(QString text) {
    // One request at a time: the flag is raised before the first wait, so a second call made
    // meanwhile returns here.
    if (m_aiBusy) co_return;
    const QString request = text.trimmed();
    if (request.isEmpty() || m_closed) co_return;
    QPointer<RecipeEditorModel> self(this);
    m_aiBusy = true;
    notify();
    std::optional<QString> failure;
    try {
        const auto ask = m_backend.draft;
        QCoro::Task<RecipeDraft> pending = ask(request);
        const RecipeDraft draft = co_await std::move(pending);
        if (!self || m_closed) co_return;
        applyDraft(draft);
        toast(u"AI 已起草，选好封面就能保存"_s);
    } catch (const AiException& e) {
        failure = e.message;
    } catch (...) {
        failure = u"AI 暂时不可用，先手动写吧"_s;
    }
    if (!self || m_closed) co_return;
    if (failure) toast(*failure);
    m_aiBusy = false;
    notify();
}

// Overwrites the fields and replaces all rows, step pictures included. Cover, source and
// visibility are not part of a draft and stay. The new rows get new keys, so an upload still
// running for an old row finds no target.
void RecipeEditorModel::applyDraft(const RecipeDraft& d) {
    name = d.name;
    emoji = d.emoji;
    cuisine = d.cuisine;
    dishType = d.dishType;
    prepMin = d.prepMin;
    cookMin = d.cookMin;
    servings = d.servings;
    calories = d.calories >= 1 ? QString::number(d.calories) : QString();
    note = d.note;
    QStringList t;
    for (const QString& tag : d.tags)
        if (!tag.isEmpty() && tag != d.cuisine && tag != d.dishType) t.append(tag);
    tags = t.join(u"，"_s);
    m_ingRows.clear();
    for (const RecipeDraftIngredient& i : d.ingredients)
        m_ingRows.append({m_nextKey++, IngLine::fromAmount(i.group, i.name, i.amount)});
    // Needed after the refill, as a draft may lack one of the groups.
    ensureGroupRows();
    m_stepRows.clear();
    for (const RecipeDraftStep& s : d.steps) {
        // Seconds to whole minutes, rounded up: a short countdown stays a countdown.
        const int minutes = s.timer > 0 ? (s.timer + 59) / 60 : 0;
        // For example 90 seconds give (90 + 59) / 60 = 2 minutes and 60 give 1; without a timer
        // the text stays empty.
        m_stepRows.append({m_nextKey++, s.text, minutes > 0 ? QString::number(minutes) : QString(), {}});
    }
    if (m_stepRows.isEmpty()) m_stepRows.append({m_nextKey++, {}, {}, {}});
    notify();
    // Back to the first step, where the cover is chosen, which the draft does not supply.
    goStep(1);
}

QStringList RecipeEditorModel::customTags(const std::optional<Recipe>& r) {
    if (!r) return {};
    QStringList out;
    for (const QString& t : r->tags)
        if (t != r->cuisine && t != r->dishType) out.append(t);
    return out;
}

// With 川菜 and 热菜 chosen, typing "辣， 快手,,辣" gives 川菜, 热菜, 辣, 快手. Runs of either comma split once,
// pieces are trimmed, and empty or repeated ones are dropped.
QStringList RecipeEditorModel::tagsToSave(const QString& cuisine, const QString& dishType, const QString& typed) {
    static const QRegularExpression commas(u"[,，]+"_s);
    QStringList all{cuisine, dishType};
    for (const QString& piece : typed.split(commas)) all.append(piece.trimmed());
    QStringList out;
    for (const QString& t : all)
        if (!t.isEmpty() && !out.contains(t)) out.append(t);
    return out;
}

// Starts from the original, so what the editor does not show, such as id and diary, survives the
// save. The model itself is not changed.
Recipe RecipeEditorModel::buildRecipe() const {
    Recipe r = m_original.value_or(Recipe{});
    if (!m_original) {
        r = Recipe{};
        r.emoji = u"🍳"_s;
        r.visibility = u"private"_s;
    }
    r.name = name.trimmed();
    r.emoji = emoji;
    r.cuisine = cuisine;
    r.dishType = dishType;
    r.visibility = isPublic ? u"public"_s : u"private"_s;
    r.cover = cover;
    r.prepMin = prepMin;
    r.cookMin = cookMin;
    r.servings = servings;
    r.calories = parseWhole(calories);
    r.source = source.trimmed();
    r.note = note.trimmed();
    r.tags = tagsToSave(cuisine, dishType, tags);
    r.ingredients.clear();
    // Unnamed rows, such as the placeholders from ensureGroupRows, are dropped here.
    for (const EditorIngRow& row : m_ingRows) {
        const QString n = row.line.name.trimmed();
        if (!n.isEmpty()) r.ingredients.append({n, row.line.amount(), row.line.group});
    }
    r.steps.clear();
    for (const EditorStepRow& row : m_stepRows) {
        const QString text = row.text.trimmed();
        // A step with only a picture is kept, with empty text.
        if (text.isEmpty() && row.img.isEmpty()) continue;
        r.steps.append({text, row.img, row.minutes()});
    }
    return r;
}

// Checks, builds the recipe, sends it, then asks for the card draw. Failures of the back end end
// up in the error line and return nothing, with the editor still open for another try.
QCoro::Task<std::optional<Recipe>> RecipeEditorModel::save() {
    if (m_saving) co_return std::nullopt;
    for (int s = 1; s <= 3; ++s)
        if (const auto failed = validate(s)) {
            goStep(s);
            toast(*failed);
            co_return std::nullopt;
        }
    QPointer<RecipeEditorModel> self(this);
    // Raised before the first wait: it stops a second save and makes closeAction refuse to close.
    m_saving = true;
    m_error.reset();
    notify();
    // Built once before waiting, so typing during the save does not change what is sent.
    const Recipe recipe = buildRecipe();
    const bool grants = isNew() && recipe.visibility == u"public"_s;
    // The copy outlives the model, which may be destroyed while a call is running.
    const RecipeEditorBackend backend = m_backend;
    std::optional<Recipe> saved;
    try {
        // Merging needs the recipe as it was opened, so a new recipe takes the plain save.
        QCoro::Task<Recipe> pending =
            backend.saveRecipeOver && m_original ? backend.saveRecipeOver(*m_original, recipe) : backend.saveRecipe(recipe);
        saved = co_await std::move(pending);
    } catch (const ApiException& e) {
        // The error line belongs to the model, so it is written only while that exists and is
        // open.
        if (self && !m_closed) m_error = e.message;
    } catch (const AiException& e) {
        if (self && !m_closed) m_error = e.message;
    } catch (const std::exception& e) {
        if (self && !m_closed) m_error = QString::fromUtf8(e.what());
    }
    // A closed sheet gets nothing back, even if the back end did save the recipe.
    if (!self || m_closed) co_return std::nullopt;
    if (!saved) {
        m_saving = false;
        notify();
        co_return std::nullopt;
    }
    bool granted = false;
    // Asked for only after the save succeeded. A draw that is not granted changes the toast, not
    // the result.
    if (grants) {
        QCoro::Task<bool> granting = backend.grantDraw();
        granted = co_await std::move(granting);
        if (!self || m_closed) co_return std::nullopt;
    }
    toast(granted ? u"食谱已保存 · 获得一次卡面抽卡机会"_s : u"食谱已保存"_s);
    m_saving = false;
    notify();
    co_return saved;
}

// Both limits are exclusive: a drag of exactly 92 at 720 stays open.
bool RecipeEditorModel::dragCloses(double dy, double velocity) { return dy > 92 || velocity > 720; }

QString RecipeEditorModel::minutesText(int minutes) {
    return minutes < 1 ? u"未设置"_s : QString::number(minutes) + u" 分钟"_s;
}
