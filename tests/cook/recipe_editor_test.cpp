/*
 * Tests the model behind the four-step recipe editor, without any widgets. Each model gets a
 * backend of callbacks that record toasts, saved recipes and draw grants, so a test can follow an
 * action from the edited fields through validation to what is sent out. Ingredient and step rows
 * are reached by key, which stays valid while rows are added, removed or moved during an upload.
 * Callbacks hold references to locals of the test, so those locals are declared before the model
 * that uses them. The last test covers the geometry of the cover crop and its JPEG output.
 */
#include <gtest/gtest.h>

#include "assistant/ai_service.h"
#include "cook/cover_crop.h"
#include "cook/recipe_editor.h"
#include "services/api.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// What the callbacks record, plus the answer grantDraw is to give. It must outlive the backend,
// which refers to it.
struct Calls {
    QStringList toasts;
    QList<Recipe> saved;
    int grants = 0;
    bool grantAnswer = true;
};

RecipeEditorBackend fakeBackend(Calls& calls) {
    RecipeEditorBackend b;
    b.toast = [&calls](const QString& t) { calls.toasts.append(t); };
    // The recipe is taken by value so that the coroutine owns its copy. The captured reference
    // lives in the lambda object, not in the coroutine frame, so the backend has to stay alive
    // while a task runs. The changed id lets a test tell the returned recipe from the one sent.
    b.saveRecipe = [&calls](Recipe r) -> QCoro::Task<Recipe> {
        calls.saved.append(r);
        r.id = u"srv-1"_s;
        r.updatedAt = 42;
        co_return r;
    };
    b.grantDraw = [&calls]() -> QCoro::Task<bool> {
        ++calls.grants;
        co_return calls.grantAnswer;
    };
    return b;
}

// A stored recipe with values the editor has to adapt on opening: zero servings and calories, tags
// that repeat the cuisine and dish type, and an "aux" ingredient.
Recipe stored() {
    Recipe r;
    r.id = u"r1"_s;
    r.name = u"红烧肉"_s;
    r.cuisine = u"中式"_s;
    r.dishType = u"主菜"_s;
    r.tags = {u"中式"_s, u"下饭"_s, u"主菜"_s};
    r.cover = u"/img/a.jpg"_s;
    r.servings = 0;
    r.calories = 0;
    r.ingredients = {{u"五花肉"_s, u"500克"_s, u"main"_s}, {u"葱"_s, u"2根"_s, u"aux"_s}, {u"冰糖"_s, u"适量"_s, u"season"_s}};
    r.steps = {{u"焯水"_s, u""_s, 5}};
    return r;
}

// Fills step 1 to 3 of a new recipe so it can be saved.
void fill(RecipeEditorModel& m) {
    m.name = u" 番茄炒蛋 "_s;
    m.cuisine = u"中式"_s;
    m.dishType = u"主菜"_s;
    m.cover = u"/img/c.jpg"_s;
    // Needs at least one row in each group and one step. A new model opens with them; on a stored
    // recipe the first rows are overwritten instead.
    m.ingLine(m.ingRows(u"main"_s).first().key)->name = u"番茄"_s;
    m.ingLine(m.ingRows(u"season"_s).first().key)->name = u"盐"_s;
    m.stepRow(m.stepRows().first().key)->text = u"炒"_s;
}

}  // namespace

class RecipeEditorTest : public AppFixture {};

TEST_F(RecipeEditorTest, ANewRecipeOpensEmpty) {
    Calls calls;
    RecipeEditorModel m(std::nullopt, fakeBackend(calls));
    EXPECT_EQ(m.title(), u"新建食谱"_s);
    EXPECT_EQ(m.step(), 1);
    EXPECT_EQ(m.servings, 2);
    EXPECT_EQ(RecipeEditorModel::minutesText(m.prepMin), u"未设置"_s);
    ASSERT_EQ(m.ingRows().size(), 2);
    // A blank row is not quite empty: it starts with amount 1 and the unit 克. It still counts as
    // untouched, since the editor may close without asking.
    EXPECT_EQ(m.ingRows()[0].line, (IngLine{u"main"_s, u""_s, u"1"_s, u"克"_s}));
    EXPECT_EQ(m.ingRows()[1].line.group, u"season"_s);
    EXPECT_EQ(m.stepRows().size(), 1);
    EXPECT_EQ(m.closeAction(), RecipeEditorModel::CloseAction::close);
    EXPECT_EQ(m.mainButtonLabel(), u"下一步 →"_s);
}

TEST_F(RecipeEditorTest, AStoredRecipeOpensAndOnlyContentMakesItDirty) {
    Calls calls;
    RecipeEditorModel m(stored(), fakeBackend(calls));
    EXPECT_EQ(m.title(), u"编辑食谱"_s);
    // Zero servings open as the default 2, and zero calories as an empty field.
    EXPECT_EQ(m.servings, 2);
    EXPECT_EQ(m.calories, u""_s);
    // The cuisine and dish type are left out of the tags field, as they have fields of their own.
    EXPECT_EQ(m.tags, u"下饭"_s);
    ASSERT_EQ(m.ingRows().size(), 3);
    EXPECT_EQ(m.ingRows()[1].line.group, u"main"_s);  // "aux" opens as a main row
    EXPECT_EQ(m.ingRows()[0].line.qty, u"500"_s);
    EXPECT_EQ(m.stepRows()[0].timer, u"5"_s);
    // The changes made on opening don't count as edits, so the comparison is with the state just
    // after opening, not with the stored recipe.
    EXPECT_FALSE(m.dirty());
    m.name += u"x"_s;
    EXPECT_EQ(m.closeAction(), RecipeEditorModel::CloseAction::ask);
    m.name.chop(1);
    // Dirtiness is worked out from the content: taking the added letter away again makes the model
    // unchanged.
    EXPECT_FALSE(m.dirty());
    m.chooseUnit(m.ingRows()[0].key, u"斤"_s);
    EXPECT_TRUE(m.dirty());
}

TEST_F(RecipeEditorTest, ValidationOrder) {
    Calls calls;
    RecipeEditorModel m(std::nullopt, fakeBackend(calls));
    // validate() returns the first message for the given step only, so the fields are filled one
    // by one to bring up the next message.
    EXPECT_EQ(m.validate(1), u"先给这道菜起个名字"_s);
    m.name = u"   "_s;
    EXPECT_EQ(m.validate(1), u"先给这道菜起个名字"_s);
    m.name = u"汤"_s;
    EXPECT_EQ(m.validate(1), u"选一个菜系"_s);
    m.cuisine = u"中式"_s;
    EXPECT_EQ(m.validate(1), u"选一个菜品类型"_s);
    m.dishType = u"汤类"_s;
    m.servings = 0;
    EXPECT_EQ(m.validate(1), u"选一下几人份"_s);
    m.servings = 1;
    EXPECT_EQ(m.validate(1), u"先上传一张封面"_s);
    // Step 2 is judged by itself, even though step 1 still lacks a cover.
    EXPECT_EQ(m.validate(2), u"主料至少写一样"_s);
    m.ingLine(m.ingRows(u"main"_s)[0].key)->name = u"骨头"_s;
    EXPECT_EQ(m.validate(2), u"调料至少写一样"_s);
    EXPECT_EQ(m.validate(3), u"至少写一步怎么做"_s);
    m.stepRow(m.stepRows()[0].key)->img = u"/img/s.jpg"_s;  // a picture alone is a step
    EXPECT_EQ(m.validate(3), std::nullopt);
    EXPECT_EQ(m.validate(4), std::nullopt);

    // The next button shows the message inline and as a toast.
    EXPECT_FALSE(m.next());
    EXPECT_EQ(m.error(), u"先上传一张封面"_s);
    EXPECT_EQ(calls.toasts.last(), u"先上传一张封面"_s);
    // goStep() doesn't validate: it moves on despite the missing cover, limits 9 to the last step
    // and clears the inline error.
    m.goStep(9);
    EXPECT_EQ(m.step(), 4);
    EXPECT_FALSE(m.error());
}

TEST_F(RecipeEditorTest, SavingFromStepFourGoesBackToTheFirstFailure) {
    Calls calls;
    RecipeEditorModel m(std::nullopt, fakeBackend(calls));
    m.goStep(4);
    // save() checks all steps, whichever one is open. Unlike next(), it reports by toast alone and
    // leaves no inline error, and nothing reaches the backend.
    EXPECT_EQ(waitTask(m.save()), std::nullopt);
    EXPECT_EQ(m.step(), 1);
    EXPECT_FALSE(m.error());
    EXPECT_EQ(calls.toasts, QStringList{u"先给这道菜起个名字"_s});
    EXPECT_TRUE(calls.saved.isEmpty());
}

TEST_F(RecipeEditorTest, TheSavedRecipe) {
    Calls calls;
    RecipeEditorModel m(std::nullopt, fakeBackend(calls));
    fill(m);
    // Both kinds of comma separate tags; blanks and repeats are dropped. The cuisine and dish type
    // go first in the result, so the typed 中式 adds nothing.
    m.tags = u" 下饭，,快手 ,中式，，下饭,"_s;
    // Not a whole number, so it is stored as 0, just like the step timer "3分" below.
    m.calories = u"12.5"_s;
    m.isPublic = true;
    m.addIngRow(u"main"_s);  // blank: dropped
    const quint64 timed = m.addStep();
    m.stepRow(timed)->text = u"收汁"_s;
    m.stepRow(timed)->timer = u"3分"_s;
    m.addStep();  // neither text nor picture: dropped
    const Recipe r = m.buildRecipe();
    EXPECT_EQ(r.name, u"番茄炒蛋"_s);
    EXPECT_EQ(r.tags, (QStringList{u"中式"_s, u"主菜"_s, u"下饭"_s, u"快手"_s}));
    EXPECT_EQ(r.calories, 0);
    EXPECT_EQ(r.visibility, u"public"_s);
    // Amount and unit are joined into one text, which is how the default row becomes 1克.
    EXPECT_EQ(r.ingredients, (QList<CookIngredient>{{u"番茄"_s, u"1克"_s, u"main"_s}, {u"盐"_s, u"1克"_s, u"season"_s}}));
    EXPECT_EQ(r.steps, (QList<CookStep>{{u"炒"_s, u""_s, 0}, {u"收汁"_s, u""_s, 0}}));

    const auto saved = waitTask(m.save());
    ASSERT_TRUE(saved);
    // The result of save() is the recipe the backend returned, not the one built from the fields.
    EXPECT_EQ(saved->id, u"srv-1"_s);
    EXPECT_EQ(calls.grants, 1);
    EXPECT_EQ(calls.toasts.last(), u"食谱已保存 · 获得一次卡面抽卡机会"_s);
    EXPECT_FALSE(m.saving());
}

TEST_F(RecipeEditorTest, GrantsOnlyForANewPublicRecipe) {
    struct Case {
        bool isNew, isPublic, answer;
        int grants;
        QString toast;
    } cases[] = {
        {true, true, false, 1, u"食谱已保存"_s},
        {true, false, true, 0, u"食谱已保存"_s},
        {false, true, true, 0, u"食谱已保存"_s},
    };
    for (const Case& c : cases) {
        Calls calls;
        calls.grantAnswer = c.answer;
        // The explicit optional gives both branches a common type; a bare Recipe next to nullopt
        // would not compile.
        RecipeEditorModel m(c.isNew ? std::nullopt : std::optional<Recipe>(stored()), fakeBackend(calls));
        fill(m);
        m.isPublic = c.isPublic;
        ASSERT_TRUE(waitTask(m.save()));
        EXPECT_EQ(calls.grants, c.grants);
        EXPECT_EQ(calls.toasts.last(), c.toast);
    }
}

TEST_F(RecipeEditorTest, EditingWorksOnACopyAndAFailedSaveKeepsEverything) {
    TestServer server;
    Api::setBaseUrl(server.url(u"/plenkapi"_s));
    server.route("POST", "/plenkapi/api/cook/recipe", {.status = 400, .body = R"({"err":"名字太长"})"});
    Calls calls;
    RecipeEditorBackend b = fakeBackend(calls);
    // With this callback empty, the model saves through the real client, and so reaches the test
    // server set above.
    b.saveRecipe = {};  // the real client
    const Recipe original = stored();
    RecipeEditorModel m(original, b);
    m.name = u"新名字"_s;
    EXPECT_EQ(waitTask(m.save()), std::nullopt);
    // The server's own message is shown inline, and the editor stays open with its edits so that
    // the user can try again.
    EXPECT_EQ(m.error(), u"名字太长"_s);
    EXPECT_FALSE(m.saving());
    EXPECT_EQ(m.step(), 1);
    EXPECT_EQ(m.name, u"新名字"_s);
    const QJsonObject sent = server.lastRequest().json().toObject().value(u"recipe").toObject();
    EXPECT_EQ(sent.value(u"id").toString(), u"r1"_s);
    EXPECT_EQ(sent.value(u"name").toString(), u"新名字"_s);
    // The model edits a copy; the recipe it was opened with keeps its name.
    EXPECT_EQ(original.name, u"红烧肉"_s);

    // With the server stopped the request gets no answer at all, which gives the general network
    // message instead of a server text.
    server.stop();
    EXPECT_EQ(waitTask(m.save()), std::nullopt);
    EXPECT_EQ(m.error(), u"网络连接失败，请检查网络"_s);
    // This fixture doesn't reset the base URL, so without this line later tests would inherit the
    // address of a stopped server.
    Api::setBaseUrl({});
}

TEST_F(RecipeEditorTest, RowsAndTheLibraryImport) {
    Calls calls;
    RecipeEditorModel m(std::nullopt, fakeBackend(calls));
    // Each group keeps at least one row, so deleting the only one puts it back to the blank
    // defaults.
    const quint64 onlySeason = m.ingRows(u"season"_s)[0].key;
    m.ingLine(onlySeason)->name = u"盐"_s;
    m.deleteIngRow(onlySeason);  // the last row of a group is cleared
    EXPECT_EQ(m.ingRows(u"season"_s).size(), 1);
    EXPECT_EQ(m.ingRows(u"season"_s)[0].line, (IngLine{u"season"_s, u""_s, u"1"_s, u"克"_s}));

    EXPECT_EQ(m.importLibrary(u"season"_s, {u"盐"_s, u"糖"_s, u"醋"_s}), 3);
    EXPECT_EQ(calls.toasts.last(), u"已加入 3 样调料"_s);
    const auto seasons = m.ingRows(u"season"_s);
    // Three names give three rows, not four: the import uses up the blank row.
    ASSERT_EQ(seasons.size(), 3);
    // An imported seasoning gets no amount and the unit 适量, while an imported main ingredient
    // below starts at 1 克.
    EXPECT_EQ(seasons[0].line, (IngLine{u"season"_s, u"盐"_s, u""_s, u"适量"_s}));
    EXPECT_EQ(seasons[2].line.name, u"醋"_s);
    // Names already in the group are skipped. The return value counts only the rows added, and
    // zero has its own toast.
    EXPECT_EQ(m.importLibrary(u"season"_s, {u"糖"_s}), 0);
    EXPECT_EQ(calls.toasts.last(), u"这些食材已经在列表里了"_s);
    EXPECT_EQ(m.importLibrary(u"main"_s, {u"虾"_s}), 1);
    EXPECT_EQ(m.ingRows(u"main"_s)[0].line, (IngLine{u"main"_s, u"虾"_s, u"1"_s, u"克"_s}));
    EXPECT_EQ(calls.toasts.last(), u"已加入 1 样食材"_s);
    EXPECT_EQ(m.librarySelected(u"season"_s), (QStringList{u"盐"_s, u"糖"_s, u"醋"_s}));
    m.deleteIngRow(seasons[1].key);
    EXPECT_EQ(m.librarySelected(u"season"_s), (QStringList{u"盐"_s, u"醋"_s}));

    const quint64 first = m.stepRows()[0].key;
    m.stepRow(first)->text = u"a"_s;
    m.setStepMinutes(first, 0);
    // Zero is kept as text in the field, but the label then shows no minutes.
    EXPECT_EQ(m.stepRow(first)->timer, u"0"_s);
    EXPECT_EQ(m.stepRow(first)->timerLabel(), u"⏱ 计时"_s);
    m.setStepMinutes(first, 25);
    EXPECT_EQ(m.stepRow(first)->timerLabel(), u"⏱ 25 分"_s);
    m.deleteStep(first);  // the only row is cleared
    EXPECT_EQ(m.stepRows().size(), 1);
    EXPECT_EQ(m.stepRows()[0].text, u""_s);
    EXPECT_EQ(m.stepRows()[0].timer, u""_s);
    // The second argument is the upper limit: 450 is brought down to 300.
    EXPECT_EQ(RecipeEditorModel::minutesInitial(450, 300), 300);
    // Either value can be enough by itself: 100 with 0 closes and so does 10 with 800, but 80 with
    // 100 does not.
    EXPECT_TRUE(RecipeEditorModel::dragCloses(100, 0));
    EXPECT_TRUE(RecipeEditorModel::dragCloses(10, 800));
    EXPECT_FALSE(RecipeEditorModel::dragCloses(80, 100));
}

TEST_F(RecipeEditorTest, AStepPictureLandsOnTheRowItWasPickedFor) {
    Calls calls;
    RecipeEditorBackend b = fakeBackend(calls);
    // One promise per upload, in call order. The test shares the list with the callback and
    // decides when each upload ends.
    auto gate = std::make_shared<std::vector<std::shared_ptr<QPromise<std::pair<QString, QByteArray>>>>>();
    b.uploadImage = [gate](QByteArray, int, int) -> QCoro::Task<std::pair<QString, QByteArray>> {
        auto p = std::make_shared<QPromise<std::pair<QString, QByteArray>>>();
        p->start();
        gate->push_back(p);
        QFuture<std::pair<QString, QByteArray>> f = p->future();
        // Suspends here until the test finishes the promise. Only the local future is used, so the
        // coroutine doesn't depend on the lambda's captures at this point.
        co_return co_await f;
    };
    RecipeEditorModel m(std::nullopt, b);
    const quint64 a = m.stepRows()[0].key;
    const quint64 second = m.addStep();
    m.uploadStepImage(second, "picked");
    // Removing the first row shifts the target from index 1 to 0, and the new row takes index 1.
    // An upload that remembered the index would put its picture on the wrong row.
    m.deleteStep(a);  // rows move while the upload runs
    m.addStep();
    ASSERT_EQ(gate->size(), 1u);
    (*gate)[0]->addResult(std::pair<QString, QByteArray>(u"/img/step.jpg"_s, "jpeg"));
    (*gate)[0]->finish();
    ASSERT_TRUE(waitUntil([&] { return !m.stepRow(second)->img.isEmpty(); }));
    EXPECT_EQ(m.stepRows()[0].key, second);
    EXPECT_EQ(m.stepRows()[0].img, u"/img/step.jpg"_s);
    EXPECT_EQ(m.stepRows()[1].img, u""_s);

    // The row is gone when the upload ends: nothing attached, the failure toast.
    const quint64 doomed = m.stepRows()[1].key;
    m.uploadStepImage(doomed, "picked");
    // Two rows exist, so this one is really removed and not just cleared; its key no longer leads
    // to a row when the upload ends.
    m.deleteStep(doomed);
    (*gate)[1]->addResult(std::pair<QString, QByteArray>(u"/img/late.jpg"_s, "jpeg"));
    (*gate)[1]->finish();
    // The successful upload before gave no toast, so the first one to appear must come from this
    // failure.
    ASSERT_TRUE(waitUntil([&] { return !calls.toasts.isEmpty(); }));
    EXPECT_EQ(calls.toasts.last(), u"步骤图上传失败"_s);
    EXPECT_EQ(m.stepRows().size(), 1);
}

TEST_F(RecipeEditorTest, ADraftReplacesTheContent) {
    Calls calls;
    RecipeEditorModel m(std::nullopt, fakeBackend(calls));
    m.cover = u"/img/keep.jpg"_s;
    m.source = u"https://example.org"_s;
    // Moves off step 1 first, so that the return to it by applyDraft() can be seen.
    m.goStep(3);
    RecipeDraft d;
    d.name = u"蛋花汤"_s;
    d.emoji = u"🥚"_s;
    d.cuisine = u"中式"_s;
    d.dishType = u"汤类"_s;
    d.servings = 3;
    d.calories = 0;
    d.tags = {u"中式"_s, u"暖胃"_s, u"汤类"_s, u"快手"_s};
    d.ingredients = {{u"紫菜"_s, u"一小把"_s, u"season"_s}, {u"盐"_s, u"适量"_s, u"season"_s}};
    d.steps = {{u"烧水"_s, 180}, {u"打蛋"_s, 0}, {u"焖"_s, 90}};
    m.applyDraft(d);
    EXPECT_EQ(m.step(), 1);
    EXPECT_EQ(m.name, u"蛋花汤"_s);
    EXPECT_EQ(m.emoji, u"🥚"_s);
    EXPECT_EQ(m.calories, u""_s);
    // The cuisine and dish type are taken out of the tags here too, and the rest is joined with
    // the full-width comma.
    EXPECT_EQ(m.tags, u"暖胃，快手"_s);
    // A draft carries neither cover nor source, so both survive the replacement.
    EXPECT_EQ(m.cover, u"/img/keep.jpg"_s);
    EXPECT_EQ(m.source, u"https://example.org"_s);
    ASSERT_EQ(m.ingRows().size(), 3);
    // An amount without a leading number goes into the unit as a whole.
    EXPECT_EQ(m.ingRows()[0].line.unit, u"一小把"_s);
    // The draft has seasonings only, so a blank main row is added after them to keep that group
    // editable.
    EXPECT_EQ(m.ingRows()[2].line, (IngLine{u"main"_s, u""_s, u"1"_s, u"克"_s}));
    QStringList timers;
    for (const auto& r : m.stepRows()) timers.append(r.timer);
    // Draft timers are in seconds and the rows hold minutes: 180 gives 3, 0 gives an empty field,
    // and 90, or 1.5 minutes, rounds to 2.
    EXPECT_EQ(timers, (QStringList{u"3"_s, u""_s, u"2"_s}));
    EXPECT_TRUE(m.dirty());
}

TEST_F(RecipeEditorTest, DraftRequestsToastTheirOutcome) {
    Calls calls;
    RecipeEditorBackend b = fakeBackend(calls);
    int asked = 0;
    b.draft = [&asked](QString) -> QCoro::Task<RecipeDraft> {
        ++asked;
        throw AiException(u"AI 响应超时，请重试"_s);
        // Never reached, but it makes the lambda a coroutine. The exception is then stored in the
        // task and appears when it is awaited, not at the call.
        co_return RecipeDraft{};
    };
    RecipeEditorModel m(std::nullopt, b);
    m.name = u"我的字"_s;
    // A request of blanks only is dropped before the backend is asked.
    waitTask(m.requestDraft(u"   "_s));
    EXPECT_EQ(asked, 0);
    waitTask(m.requestDraft(u"鸡蛋"_s));
    EXPECT_EQ(asked, 1);
    EXPECT_EQ(calls.toasts.last(), u"AI 响应超时，请重试"_s);
    // A failed request leaves the fields as they were and ends the busy state, so another try is
    // possible.
    EXPECT_EQ(m.name, u"我的字"_s);
    EXPECT_FALSE(m.aiBusy());
}

TEST(CoverCropTest, Geometry) {
    EXPECT_EQ(CoverCrop::frameSide(300), 224);
    EXPECT_EQ(CoverCrop::frameSide(1000), 330);
    EXPECT_EQ(CoverCrop::frameSide(250), 200);

    const QSize pic(2400, 1600);
    const auto f = CoverCrop::fit(pic, 330);
    // The shorter side fills the frame: 330 / 1600 = 0.20625. The width becomes 2400 × 0.20625 =
    // 495, and centring it gives (330 - 495) / 2 = -82.5.
    EXPECT_DOUBLE_EQ(f.scale, 0.20625);
    EXPECT_DOUBLE_EQ(f.viewW, 495);
    EXPECT_DOUBLE_EQ(f.viewH, 330);
    EXPECT_DOUBLE_EQ(f.tx, -82.5);
    // A cut holds the source side, its x and y, and the output side. The frame covers 330 /
    // 0.20625 = 1600 source pixels, starting at 82.5 / 0.20625 = 400, and the output is limited to
    // 1200.
    EXPECT_EQ(CoverCrop::cutFor(pic, 330, f.scale, QTransform::fromTranslate(f.tx, f.ty)),
              (CoverCrop::Cut{1600, 400, 0, 1200}));
    // Zoomed to 4 and dragged to the bottom-right corner.
    QTransform corner(4, 0, 0, 4, 330 - 4 * 495.0, 330 - 4 * 330.0);
    // The total scale is 4 × 0.20625 = 0.825. The side is 330 / 0.825 = 400, x is 1650 / 0.825 =
    // 2000 and y is 990 / 0.825 = 1200, so the cut ends exactly at the picture's corner.
    EXPECT_EQ(CoverCrop::cutFor(pic, 330, f.scale, corner), (CoverCrop::Cut{400, 2000, 1200, 400}));

    const auto small = CoverCrop::fit(QSize(300, 300), 330);
    EXPECT_DOUBLE_EQ(small.scale, 1.1);
    // A picture smaller than the frame is enlarged to fill it, and the output side doesn't go
    // below 400 even though the source has only 300.
    EXPECT_EQ(CoverCrop::cutFor(QSize(300, 300), 330, small.scale, 1, 0, 0), (CoverCrop::Cut{300, 0, 0, 400}));

    QImage img(300, 200, QImage::Format_RGB32);
    img.fill(Qt::red);
    const auto cut = CoverCrop::cutFor(img.size(), 224, CoverCrop::fit(img.size(), 224).scale, 1, 0, 0);
    const QImage out = QImage::fromData(CoverCrop::cropJpeg(img, cut), "JPEG");
    // The cut is 200 source pixels wide, so this shows that the image really is scaled up to the
    // output side.
    EXPECT_EQ(out.size(), QSize(400, 400));
    // A null image gives empty bytes, whatever the cut says.
    EXPECT_TRUE(CoverCrop::cropJpeg(QImage(), cut).isEmpty());
}
