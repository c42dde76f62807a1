/*
 * Drives the recipe editor sheet, the cover crop dialog and the ingredient library through mouse,
 * keyboard and input method events, then checks the models, the toasts and the JSON sent. Small
 * coroutines start each dialog and store its answer in a nested optional, where the outer level
 * tells that the dialog has closed and the inner one whether it gave a value. The fixture answers
 * requests itself, hands over a picked picture from a path the test sets, and moves animations on
 * by hand. A test therefore opens a sheet, acts and settles, and uses waitUntil where the result
 * depends on an upload, a save or a load.
 */
#include <QApplication>
#include <QBuffer>
#include <QImageReader>
#include <QInputMethodEvent>
#include <QJsonArray>
#include <QJsonDocument>
#include <QLineEdit>
#include <QPainter>
#include <QPlainTextEdit>
#include <QScrollArea>
#include <QTest>

#include <gtest/gtest.h>

#include "cook/recipe_editor.h"
#include "cook/ui/cook_controls.h"
#include "cook/ui/cook_page.h"
#include "cook/ui/cover_crop_dialog.h"
#include "cook/ui/editor_controls.h"
#include "cook/ui/fridge_dialog.h"
#include "cook/ui/ingredient_library_sheet.h"
#include "cook/ui/recipe_ai_dialog.h"
#include "cook/ui/recipe_editor_sheet.h"
#include "services/cache_files.h"
#include "services/image_store.h"
#include "services/media.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_gateway.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/motion_value.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/modal.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"
#include "widgets/text_view.h"
#include "widgets/tovra_label.h"
#include "widgets/wheel_picker.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

// Draws a picture of exactly w by h pixels, so the crop and upload tests can work out the expected
// cut from the size alone. The shapes are scaled by the shorter side, at most 0.42 of it from the
// centre, and so stay inside a wide or a tall picture.
QByteArray editorPng(int w, int h) {
    QImage img(w, h, QImage::Format_RGB32);
    img.fill(QColor(236, 200, 150));
    QPainter p(&img);
    p.setRenderHint(QPainter::Antialiasing);
    p.setPen(Qt::NoPen);
    p.setBrush(QColor(250, 248, 242));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), std::min(w, h) * 0.42, std::min(w, h) * 0.42);
    p.setBrush(QColor(210, 80, 60));
    p.drawEllipse(QPointF(w / 2.0, h / 2.0), std::min(w, h) * 0.28, std::min(w, h) * 0.26);
    // The painter has to finish before the image is encoded below, as it still holds the image as
    // its paint device until then.
    p.end();
    QByteArray out;
    QBuffer buf(&out);
    buf.open(QIODevice::WriteOnly);
    img.save(&buf, "png");
    return out;
}

// Asks the image reader for the size instead of decoding the pixels. Bytes it cannot read give an
// invalid QSize, which fails a comparison with a real size.
QSize editorJpegSize(const QByteArray& bytes) {
    QBuffer buf;
    buf.setData(bytes);
    buf.open(QIODevice::ReadOnly);
    return QImageReader(&buf).size();
}

// A picker that hands back one file, or cancels.
class EditorTestPicker : public MediaPicker {
public:
    // Keeps the address of the path rather than its text, so a test can choose the file long after
    // SetUp has installed the picker. The string must outlive the picker.
    explicit EditorTestPicker(QString* path) : m_path(path) {}
    QCoro::Task<std::optional<QString>> pickImageFile() override {
        // A named copy: GCC 12 would destroy a temporary made by co_return twice.
        std::optional<QString> path;
        // An empty path stands for the user cancelling: the optional stays empty.
        if (!m_path->isEmpty()) path = *m_path;
        co_return path;
    }

private:
    QString* m_path;
};

// Chinese arrives through the input method, as a committed string.
void editorTypeInto(QWidget* w, const QString& text) {
    // The event goes straight to w, whether or not it has the focus, and sendEvent returns after
    // it has been handled. No event loop turn is needed before reading the field.
    QInputMethodEvent e;
    e.setCommitString(text);
    QApplication::sendEvent(w, &e);
}

// Starts the editor and stores its answer once it closes. While the sheet is open *out is empty; a
// close without saving sets the outer optional with an empty inner one; a save puts the recipe in
// both. The optional behind out must live until the sheet has closed, since it is written after
// the co_await.
QCoro::Task<> editorRun(QWidget* context, std::optional<Recipe> recipe, std::optional<std::optional<Recipe>>* out) {
    QCoro::Task<std::optional<Recipe>> opening = showCookEditor(context, std::move(recipe));
    *out = co_await std::move(opening);
}

// Same pattern as editorRun: an empty outer optional means the library is still open, an empty
// inner one that it was closed without a choice. The selection is taken by value, so the coroutine
// frame owns it and the caller may pass a temporary list.
QCoro::Task<> libraryRun(QWidget* context, QStringList selected, bool multi,
                         std::optional<std::optional<QStringList>>* out) {
    QCoro::Task<std::optional<QStringList>> opening = showIngredientLibrary(context, std::move(selected), multi);
    *out = co_await std::move(opening);
}

// Same pattern again for the crop dialog. The inner value holds the encoded picture after the done
// button and is empty after cancel.
QCoro::Task<> cropRun(QWidget* context, QByteArray bytes, std::optional<std::optional<QByteArray>>* out) {
    QCoro::Task<std::optional<QByteArray>> opening = showCoverCrop(context, std::move(bytes));
    *out = co_await std::move(opening);
}

// A recipe that passes the checks of all the steps, so a test can open it, jump to step 4 and
// save. The tags repeat the cuisine and the dish type beside one free tag, and the ingredients
// cover both groups.
Recipe editorStored() {
    Recipe r;
    r.id = u"r1"_s;
    r.name = u"红烧肉"_s;
    r.emoji = u"🥘"_s;
    r.cuisine = u"中式"_s;
    r.dishType = u"主菜"_s;
    r.tags = {u"中式"_s, u"下饭"_s, u"主菜"_s};
    r.cover = u"/img/r1.png"_s;
    r.servings = 3;
    r.ingredients = {{u"五花肉"_s, u"500克"_s, u"main"_s}, {u"冰糖"_s, u"适量"_s, u"season"_s}};
    r.steps = {{u"焯水"_s, u""_s, 5}, {u"小火炖"_s, u""_s, 0}};
    r.mine = true;
    return r;
}

// Puts the dialogs on a phone sized navigator above a plain bottom page. The helpers below find
// controls by object name, act on them and then let the animations run out, so a test can check
// the state right after a helper returns.
class RecipeEditorSheetTest : public AppStateFixture {
public:
    // Prepares the replaced services before the navigator is shown: cache files go to a temporary
    // directory, requests to reply() and picks to pickPath. The bottom route has no transition, so
    // it is in place at once.
    void SetUp() override {
        AppStateFixture::SetUp();
        CacheFiles::setRootsForTests(m_cache.filePath(u"cache"_s), m_cache.filePath(u"support"_s));
        ImageStore::resetForTests();
        server.setHandler([this](const HttpRequest& r) { return reply(r); });
        MediaService::setPickerForTests(std::make_unique<EditorTestPicker>(&pickPath));
        nav = new Navigator;
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        // Key events and focus checks need an active window; without it focusWidget() may stay
        // null and the Tab walks would have nowhere to start.
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        QApplication::processEvents();
        signInAs(u"阿梨"_s);
    }
    // Undoes the global state that SetUp and the tests change. The root is cleared before the
    // navigator is deleted, so nobody can reach a dead pointer through it, and the picker goes
    // while pickPath still exists. The theme reset matters after the rendering test, whose last
    // round is dark.
    void TearDown() override {
        Navigator::setRoot(nullptr);
        delete nav;
        MediaService::setPickerForTests(nullptr);
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        ImageStore::resetForTests();
        ImageCache::instance().clearLiveImages();
        CacheFiles::setRootsForTests({}, {});
        AppStateFixture::TearDown();
    }

    // Answers by path. Image requests get a 300 by 300 PNG, uploads a numbered address, a saved
    // recipe comes back with the server's fields added, and any other path gets an empty JSON
    // object.
    HttpReply reply(const HttpRequest& r) {
        const QByteArray p = r.path();
        if (p.startsWith("/plenkapi/img/")) return {.headers = {{"Content-Type", "image/png"}}, .body = editorPng(300, 300)};
        if (p == "/plenkapi/api/cook/img") {
            if (failUploads) return {.status = 500, .body = R"({"err":"存储忙"})"};
            // The counter is raised before it is used, so the first upload of a test is
            // /img/up-1.jpg and the next /img/up-2.jpg. A failed upload returned above and does
            // not use up a number.
            return {.body = QJsonDocument(QJsonObject{{u"ok"_s, true}, {u"url"_s, u"/img/up-"_s + QString::number(++uploads) + u".jpg"_s}})
                                .toJson(QJsonDocument::Compact)};
        }
        if (p == "/plenkapi/api/cook/recipe") {
            QJsonObject recipe = r.json().toObject().value(u"recipe"_s).toObject();
            // A new recipe arrives without an id and gets srv-1; an edited one keeps its own. A
            // test can tell from the id whether it is looking at the server's answer.
            if (recipe.value(u"id"_s).toString().isEmpty()) recipe.insert(u"id"_s, u"srv-1"_s);
            recipe.insert(u"updatedAt"_s, 99);
            return {.body = QJsonDocument(QJsonObject{{u"recipe"_s, recipe}}).toJson(QJsonDocument::Compact)};
        }
        return {.body = "{}"};
    }

    // Opens the editor as the page does and returns its sheet.
    CookEditorSheet* open(std::optional<Recipe> recipe = std::nullopt) {
        // The old answer is dropped first, otherwise a test that opens the editor twice could take
        // the first close for the second.
        result.reset();
        running = std::make_unique<QCoro::Task<>>(editorRun(nav, std::move(recipe), &result));
        settle();
        return editor();
    }
    // Null once the sheet has been removed from the navigator, which is how the tests check that
    // it closed.
    CookEditorSheet* editor() const { return nav->findChild<CookEditorSheet*>(); }
    template <typename T = QWidget>
    T* find(const QString& name) const {
        // The loop body runs at most once: it looks in the top route first, so a control there
        // wins over one of the same name on a page underneath. If the top route has no match, the
        // whole navigator is searched. The result may be null, and tap() reports that.
        for (Route* r = nav->top(); r; r = nullptr)
            if (QWidget* w = r->widget())
                if (auto* f = w->findChild<T*>(name)) return f;
        return nav->findChild<T*>(name);
    }
    // Moves the animation clock on in frames instead of waiting in real time. It is no substitute
    // for waitUntil where a test depends on a reply or on a picture being prepared.
    void settle(int ms = 400) { clock.advanceInFrames(ms); }
    // Clicks the middle of the control and lets the reaction run out. A null widget is a fatal
    // failure here, but ASSERT leaves just this helper, so the calling test goes on; tests that
    // use a pointer afterwards need their own ASSERT.
    void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle();
    }
    // Adds text at the field's cursor and does not replace what is there: "饭" typed into a stored
    // "红烧肉" gives "红烧肉饭". Clearing a field takes separate key presses.
    void type(const QString& name, const QString& text) {
        auto* f = find<TovraField>(name);
        ASSERT_NE(f, nullptr) << name.toStdString();
        f->editor()->setFocus();
        editorTypeInto(f->editor(), text);
        settle(50);
    }
    // Finds a button by its visible label. A null root gives null, so a dialog that did not open
    // turns into a failed tap instead of a crash.
    static AccentButton* button(QWidget* root, const QString& label) {
        if (!root) return nullptr;
        for (AccentButton* b : root->findChildren<AccentButton*>())
            if (b->label() == label) return b;
        return nullptr;
    }
    // Gives an empty string when no toast is up or the current one is not a plain bubble, so it
    // can be polled with waitUntil.
    static QString toast() {
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }
    // The dialog appears some time after the cover is tapped, as the picked file has to be read
    // first. It is waited for, allowed to finish opening and then looked up again, so the pointer
    // returned belongs to the settled state. Null means that it did not come in time.
    CookCoverCropDialog* cropDialog() {
        if (!waitUntil([&] { return find<CookCoverCropDialog>(u"cook-crop-dialog"_s) != nullptr; })) return nullptr;
        settle();
        return find<CookCoverCropDialog>(u"cook-crop-dialog"_s);
    }
    // Writes the picture and makes pickPath point at it. The path stays set, so later picks in the
    // same test return this file again. The file is closed when the function returns, before any
    // pick reads it.
    void writePick(int w, int h) {
        pickPath = tempPath(u"pick.png"_s);
        QFile f(pickPath);
        f.open(QIODevice::WriteOnly);
        f.write(editorPng(w, h));
    }
    // Tab until the focus is on (or inside) the named control; false when it never comes.
    bool tabTo(const QString& name) {
        // Checks before each Tab, so nothing is pressed if the focus is already there. The parents
        // are searched as well because a named field hands the focus to an editor inside it. The
        // limit of 160 presses ends the walk when the Tab order goes round without meeting the
        // name.
        for (int i = 0; i < 160; ++i) {
            for (QWidget* w = QApplication::focusWidget(); w; w = w->parentWidget())
                if (w->objectName() == name) return true;
            QWidget* f = QApplication::focusWidget();
            QTest::keyClick(f ? f : nav, Qt::Key_Tab);
            settle(20);
        }
        return false;
    }
    // Sends the key to whatever holds the focus, as a real key press would go, and to the
    // navigator when nothing does.
    void key(Qt::Key k) {
        QWidget* f = QApplication::focusWidget();
        QTest::keyClick(f ? f : nav, k);
        settle();
    }
    // The named cook page control inside the editor's current panel.
    int recipePosts() const { return int(requestsTo("/plenkapi/api/cook/recipe").size()); }
    // Needs at least one recipe request, because last() may not be called on an empty list. The
    // tests wait for the editor's result before they call it.
    QJsonObject lastRecipe() const {
        return requestsTo("/plenkapi/api/cook/recipe").last().json().toObject().value(u"recipe"_s).toObject();
    }

    QTemporaryDir m_cache;
    SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
    // Shared with the picker by address; empty means that the next pick is cancelled.
    QString pickPath;
    bool failUploads = false;
    int uploads = 0;
    // Written by the coroutine in running: unset while the editor is open, set but empty after a
    // close without saving.
    std::optional<std::optional<Recipe>> result;
    // Keeps the open editor's coroutine. It is declared after result and therefore destroyed
    // before it, which suits a task that holds a pointer to result.
    std::unique_ptr<QCoro::Task<>> running;
};

}  // namespace

// Each case opens a fresh editor, fills in part of it and presses the main button, which must stay
// on the step and show the same message in the sheet and in the toast.
TEST_F(RecipeEditorSheetTest, ValidationTableStopsOnTheStepWithItsMessage) {
    struct Case {
        const char* what;
        std::function<void(RecipeEditorSheetTest&)> setup;
        int step;
        QString message;
    };
    // The step 1 cases fill one more field each time, which fixes the order of the checks: name,
    // cuisine, dish type, cover. The later cases jump ahead by chip with an empty name and still
    // get the message of their own step, so the main button checks the current step alone until
    // step 4.
    const QList<Case> cases = {
        {"nothing typed", [](RecipeEditorSheetTest&) {}, 1, u"先给这道菜起个名字"_s},
        {"a blank name", [](RecipeEditorSheetTest& t) { t.type(u"cook-editor-name"_s, u"   "_s); }, 1, u"先给这道菜起个名字"_s},
        {"no cuisine", [](RecipeEditorSheetTest& t) { t.type(u"cook-editor-name"_s, u"汤"_s); }, 1, u"选一个菜系"_s},
        {"no dish type",
         [](RecipeEditorSheetTest& t) {
             t.type(u"cook-editor-name"_s, u"汤"_s);
             t.tap(t.find(u"cook-editor-cuisine:中式"_s));
         },
         1, u"选一个菜品类型"_s},
        {"no cover",
         [](RecipeEditorSheetTest& t) {
             t.type(u"cook-editor-name"_s, u"汤"_s);
             t.tap(t.find(u"cook-editor-cuisine:中式"_s));
             t.tap(t.find(u"cook-editor-dish:汤类"_s));
         },
         1, u"先上传一张封面"_s},
        {"no main ingredient", [](RecipeEditorSheetTest& t) { t.tap(t.editor()->stepChips()->chip(2)); }, 2,
         u"主料至少写一样"_s},
        {"no seasoning",
         [](RecipeEditorSheetTest& t) {
             t.tap(t.editor()->stepChips()->chip(2));
             // Rows are addressed by key, not by position, and the key is part of the control's
             // name. A new editor already has an empty main row, so first() is valid here.
             const quint64 key = t.editor()->model().ingRows(u"main"_s).first().key;
             t.type(u"cook-editor-ing-name:"_s + QString::number(key), u"番茄"_s);
         },
         2, u"调料至少写一样"_s},
        {"no written step", [](RecipeEditorSheetTest& t) { t.tap(t.editor()->stepChips()->chip(3)); }, 3,
         u"至少写一步怎么做"_s},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CookEditorSheet* e = open();
        ASSERT_NE(e, nullptr);
        c.setup(*this);
        tap(e->mainButton());
        EXPECT_EQ(e->model().step(), c.step);
        EXPECT_EQ(e->errorText(), c.message);
        EXPECT_EQ(toast(), c.message);
        // Some cases leave typed text behind. The model is marked as closed before the route goes,
        // and the next case starts with a new sheet.
        e->model().setClosed();
        tovraCloseRoute(e);
        settle();
    }

    // Saving from step 4 goes back to the first failing step with the toast alone.
    CookEditorSheet* e = open();
    tap(e->stepChips()->chip(4));
    EXPECT_EQ(e->model().step(), 4);
    EXPECT_EQ(e->mainButton()->label(), u"✓ 完成，创建食谱"_s);
    tap(e->mainButton());
    EXPECT_EQ(e->model().step(), 1);
    EXPECT_EQ(toast(), u"先给这道菜起个名字"_s);
    EXPECT_EQ(e->errorText(), u""_s);
    EXPECT_EQ(recipePosts(), 0);
}

TEST_F(RecipeEditorSheetTest, OnlyChangedContentAsksBeforeClosing) {
    // Unchanged: closes at once.
    CookEditorSheet* e = open(editorStored());
    ASSERT_NE(e, nullptr);
    EXPECT_EQ(findLabel(e, u"编辑食谱"_s) != nullptr, true);
    tap(e->closeButton());
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(editor(), nullptr);

    // A character typed and deleted again is no change.
    e = open(editorStored());
    // The name becomes "红烧肉x" and then "红烧肉" again. Escape closes without asking, so the check
    // compares the content with the stored recipe and does not count key presses.
    type(u"cook-editor-name"_s, u"x"_s);
    QTest::keyClick(QApplication::focusWidget(), Qt::Key_Backspace);
    key(Qt::Key_Escape);
    EXPECT_EQ(editor(), nullptr);

    // A real change asks; "继续写", a tap outside and Esc keep everything.
    e = open(editorStored());
    type(u"cook-editor-name"_s, u"饭"_s);
    tap(e->closeButton());
    QWidget* dialog = find(u"cook-editor-discard"_s);
    ASSERT_NE(dialog, nullptr);
    QStringList texts;
    for (TovraTextView* v : dialog->findChildren<TovraTextView*>()) texts.append(v->text());
    EXPECT_EQ(texts, (QStringList{u"还没保存"_s, u"关闭会丢掉刚写的内容，确定要放弃吗？"_s}));
    tap(button(dialog, u"继续写"_s));
    EXPECT_EQ(find(u"cook-editor-discard"_s), nullptr);
    ASSERT_EQ(editor(), e);
    EXPECT_EQ(e->model().name, u"红烧肉饭"_s);
    nav->maybePop();  // the back action asks too
    settle();
    ASSERT_NE(find(u"cook-editor-discard"_s), nullptr);
    // The point near the corner lies outside the dialog. childAt finds the widget that is on top
    // there, and mapFrom turns the point into that widget's coordinates, so the click lands where
    // a user's would.
    QWidget* outside = nav->childAt(QPoint(6, 6));
    ASSERT_NE(outside, nullptr);
    QTest::mouseClick(outside, Qt::LeftButton, {}, outside->mapFrom(nav, QPoint(6, 6)));
    settle();
    EXPECT_EQ(find(u"cook-editor-discard"_s), nullptr);
    EXPECT_EQ(editor(), e);

    // A slow drag of 80 slides back; 100 asks.
    e->dragStart();
    e->dragUpdate(80);
    EXPECT_DOUBLE_EQ(e->dragOffset(), 80);
    e->dragEnd(100);
    settle();
    EXPECT_DOUBLE_EQ(e->dragOffset(), 0);
    EXPECT_EQ(find(u"cook-editor-discard"_s), nullptr);
    // The sheet is back at offset 0, so this drag is measured from the start. It ends with 0,
    // which leaves the distance of 100 as the reason for asking.
    e->dragStart();
    e->dragUpdate(100);
    e->dragEnd(0);
    settle();
    dialog = find(u"cook-editor-discard"_s);
    ASSERT_NE(dialog, nullptr);
    tap(button(dialog, u"放弃"_s));
    EXPECT_EQ(editor(), nullptr);
    ASSERT_TRUE(result.has_value());
    EXPECT_FALSE(result->has_value());
    EXPECT_EQ(recipePosts(), 0);
}

// Checks the frame size, the cut in picture pixels and the size of the encoded result, first at
// their limits and then for dragging, resetting and an unreadable file.
TEST_F(RecipeEditorSheetTest, CropGeometryAtTheClamps) {
    struct FrameCase {
        double window;
        double frame;
    };
    // The frame is the window width less 76, kept between 200 and 330. 300 gives 224; 1000 would
    // give 924 and stops at 330; 250 would give 174 and is raised to 200.
    for (const FrameCase& f : {FrameCase{300, 224}, FrameCase{1000, 330}, FrameCase{250, 200}}) {
        CookCoverCropDialog d(editorPng(400, 300), f.window);
        EXPECT_DOUBLE_EQ(d.frame(), f.frame) << f.window;
    }
    struct CutCase {
        const char* what;
        QSize picture;
        std::function<void(CookCoverCropDialog&)> move;
        CoverCrop::Cut cut;
        QSize result;
    };
    // A cut lists side, x, y and output size. At zoom 1 the side is the shorter edge, centred:
    // 2400 by 1600 gives side 1600 and x = (2400 - 1600) / 2 = 400. The output is the side held
    // between 400 and 1200, so 1600 shrinks to 1200 and 300 grows to 400. One zoom step is 1.25:
    // 1600 / 1.25 = 1280, with x = (1600 - 1280) / 2 = 160 and y = (2400 - 1280) / 2 = 560.
    const QList<CutCase> cases = {
        {"a wide picture untouched", {2400, 1600}, [](CookCoverCropDialog&) {}, {1600, 400, 0, 1200}, {1200, 1200}},
        {"zoomed to 4 and dragged to its bottom-right corner", {2400, 1600},
         [this](CookCoverCropDialog& d) {
             // Ten presses are more than the zoom takes; it stops at 4, where the side is 1600 / 4
             // = 400.
             for (int i = 0; i < 10; ++i) QTest::keyClick(d.view(), Qt::Key_Plus);
             QTest::mousePress(d.view(), Qt::LeftButton, {}, QPoint(300, 300));
             QTest::mouseMove(d.view(), QPoint(150, 150));
             // Goes far beyond the edge. The offset is held where the picture's bottom-right
             // corner meets the frame's: x = 2400 - 400 = 2000 and y = 1600 - 400 = 1200.
             QTest::mouseMove(d.view(), QPoint(-3000, -3000));
             QTest::mouseRelease(d.view(), Qt::LeftButton, {}, QPoint(-3000, -3000));
             settle(50);
         },
         {400, 2000, 1200, 400}, {400, 400}},
        {"a small picture", {300, 300}, [](CookCoverCropDialog&) {}, {300, 0, 0, 400}, {400, 400}},
        {"a tall huge picture zoomed in", {1600, 2400},
         [](CookCoverCropDialog& d) { QTest::keyClick(d.view(), Qt::Key_Plus); },
         {1280, 160, 560, 1200}, {1200, 1200}},
    };
    for (const CutCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::optional<std::optional<QByteArray>> out;
        QCoro::Task<> t = cropRun(nav, editorPng(c.picture.width(), c.picture.height()), &out);
        settle();
        auto* d = find<CookCoverCropDialog>(u"cook-crop-dialog"_s);
        ASSERT_NE(d, nullptr);
        EXPECT_DOUBLE_EQ(d->frame(), 314);  // 390 less 76
        c.move(*d);
        EXPECT_EQ(d->currentCut(), c.cut) << d->currentCut().side << " " << d->currentCut().x << " " << d->currentCut().y;
        tap(d->doneButton());
        // Both levels are needed: the first shows that the dialog has closed, the second that it
        // gave bytes and was not cancelled.
        ASSERT_TRUE(out && *out);
        EXPECT_EQ(editorJpegSize(**out), c.result);
    }

    // The picture always covers the frame; "重置" brings zoom 1 back, centred.
    std::optional<std::optional<QByteArray>> out;
    QCoro::Task<> t = cropRun(nav, editorPng(2400, 1600), &out);
    settle();
    auto* d = find<CookCoverCropDialog>(u"cook-crop-dialog"_s);
    ASSERT_NE(d, nullptr);
    // The shorter edge fills the frame: 314 / 1600 = 0.19625. The picture is then 471 wide, so it
    // can slide by 157 sideways and not at all vertically.
    EXPECT_NEAR(d->fit().scale, 314.0 / 1600, 1e-9);
    QTest::mousePress(d->view(), Qt::LeftButton, {}, QPoint(100, 100));
    QTest::mouseMove(d->view(), QPoint(140, 100));
    QTest::mouseMove(d->view(), QPoint(900, 700));
    QTest::mouseRelease(d->view(), Qt::LeftButton, {}, QPoint(900, 700));
    // Pulling right and down stops when the picture's top-left corner reaches the frame's, so no
    // empty strip can show inside it.
    EXPECT_EQ(d->view()->offset(), QPointF(0, 0));
    QTest::keyClick(d->view(), Qt::Key_Plus);
    tap(d->resetButton());
    EXPECT_DOUBLE_EQ(d->view()->scale(), 1);
    // Centred means (314 - 471) / 2 = -78.5, not the 0 that the drag left behind.
    EXPECT_NEAR(d->view()->offset().x(), d->fit().tx, 1e-9);
    tap(d->cancelButton());
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->has_value());

    // A file the codec cannot read.
    out.reset();
    // The dialog opens even for bytes that are no picture and shows a message in their place.
    // Cancelling then gives the same empty answer as for a good picture.
    QCoro::Task<> bad = cropRun(nav, QByteArray("not a picture"), &out);
    settle();
    d = find<CookCoverCropDialog>(u"cook-crop-dialog"_s);
    ASSERT_NE(d, nullptr);
    EXPECT_FALSE(d->decoded());
    EXPECT_NE(findLabel(d, u"这张图读不出来"_s), nullptr);
    tap(d->cancelButton());
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->has_value());
}

// Follows one cover from the pick to the request body and the model, then repeats it with a
// failing server.
TEST_F(RecipeEditorSheetTest, ThePickedCoverIsCroppedCompressedAndUploaded) {
    CookEditorSheet* e = open();
    writePick(1200, 800);
    tap(find(u"cook-editor-cover"_s));
    auto* d = cropDialog();
    ASSERT_NE(d, nullptr);
    tap(d->doneButton());
    // The cover is set after the upload has been answered, which settling the animations does not
    // guarantee.
    ASSERT_TRUE(waitUntil([&] { return !e->model().cover.isEmpty(); }));
    settle();
    EXPECT_EQ(e->model().cover, u"/img/up-1.jpg"_s);
    const QString img = requestsTo("/plenkapi/api/cook/img").last().json().toObject().value(u"img"_s).toString();
    EXPECT_TRUE(img.startsWith(u"data:image/jpeg;base64,"_s));
    // The base64 data begins after the first comma of the data URL; the prefix must be cut off
    // before decoding.
    const QByteArray jpeg = QByteArray::fromBase64(img.mid(img.indexOf(u',') + 1).toLatin1());
    EXPECT_EQ(editorJpegSize(jpeg), QSize(800, 800));  // the 800 square cut, under the 1080 limit
    EXPECT_EQ(findLabel(e, u"点击封面可重新选图、裁切"_s) != nullptr, true);

    // A failed upload keeps the cover and says so.
    failUploads = true;
    tap(find(u"cook-editor-cover"_s));
    ASSERT_NE(cropDialog(), nullptr);
    tap(cropDialog()->doneButton());
    // The cover does not change on a failure, so the toast is the sign that the upload has ended.
    // Checking the cover earlier would prove nothing.
    ASSERT_TRUE(waitUntil([&] { return toast() == u"封面上传失败"_s; }));
    EXPECT_EQ(e->model().cover, u"/img/up-1.jpg"_s);
    saveShot(nav, u"cook-editor-cover"_s);
}

// Opens a recipe with one ingredient line per case, checks how each amount is split for display,
// edits three lines and compares what is saved.
TEST_F(RecipeEditorSheetTest, AmountsSplitIntoQuantityAndUnit) {
    struct Case {
        QString amount;
        QString qty;  // the stepper's text; "-" when the line shows the no-quantity box
        QString unit;
        QString saved;
    };
    // An amount is split when it is a quantity followed by a unit the editor knows; "半" counts as
    // a quantity. "200g" and a bare "克" do not fit and are kept whole as custom text. "适量" and
    // "不用单位" have no quantity box, and the latter is saved as an empty amount. An empty amount
    // shows "克" with no number and is saved empty again.
    const QList<Case> cases = {
        {u"2个"_s, u"2"_s, u"个"_s, u"2个"_s},
        {u"1 汤匙"_s, u"1"_s, u"汤匙"_s, u"1汤匙"_s},
        {u"半颗"_s, u"半"_s, u"颗"_s, u"半颗"_s},
        {u"200g"_s, u"200g"_s, u"自定义"_s, u"200g"_s},
        {u"克"_s, u"克"_s, u"自定义"_s, u"克"_s},
        {u"适量"_s, u"-"_s, u"适量"_s, u"适量"_s},
        {u"不用单位"_s, u"-"_s, u"不用单位"_s, u""_s},
        {u""_s, u""_s, u"克"_s, u""_s},
    };
    Recipe r = editorStored();
    r.ingredients.clear();
    for (const Case& c : cases) r.ingredients.append({u"料"_s + QString::number(r.ingredients.size()), c.amount, u"main"_s});
    // Step 2 needs at least one seasoning, so without this line the save at the end would be
    // refused.
    r.ingredients.append({u"盐"_s, u"适量"_s, u"season"_s});
    CookEditorSheet* e = open(r);
    tap(e->stepChips()->chip(2));
    // A copy of the rows from before the edits. It is used afterwards for the keys, which still
    // name the same lines; the amounts in it are out of date by then.
    const QList<EditorIngRow> rows = e->model().ingRows(u"main"_s);
    ASSERT_EQ(rows.size(), cases.size());
    for (int i = 0; i < cases.size(); ++i) {
        SCOPED_TRACE(cases[i].amount.toStdString());
        const QString id = QString::number(rows[i].key);
        auto* unit = find<CookValueBox>(u"cook-editor-ing-unit:"_s + id);
        ASSERT_NE(unit, nullptr);
        EXPECT_EQ(unit->value(), cases[i].unit);
        if (cases[i].qty == u"-"_s) {
            EXPECT_NE(find(u"cook-editor-ing-noqty:"_s + id), nullptr);
        } else {
            auto* qty = find<QLineEdit>(u"cook-editor-ing-qty-text:"_s + id);
            ASSERT_NE(qty, nullptr);
            EXPECT_EQ(qty->text(), cases[i].qty);
        }
    }
    // Splitting alone is no change, even though "1 汤匙" would be saved without its space and "不用单位"
    // as nothing.
    EXPECT_FALSE(e->model().dirty());
    // The stepper steps a count unit by 1 and anything else by 0.5.
    tap(find(u"cook-editor-ing-plus:"_s + QString::number(rows[0].key)));
    EXPECT_EQ(find<QLineEdit>(u"cook-editor-ing-qty-text:"_s + QString::number(rows[0].key))->text(), u"3"_s);
    tap(find(u"cook-editor-ing-minus:"_s + QString::number(rows[7].key)));
    EXPECT_EQ(find<QLineEdit>(u"cook-editor-ing-qty-text:"_s + QString::number(rows[7].key))->text(), u"0.5"_s);
    // Choosing "适量" for a custom line hides its quantity.
    tap(find(u"cook-editor-ing-unit:"_s + QString::number(rows[3].key)));
    tap(find(u"cook-unit-pick:适量"_s));
    EXPECT_NE(find(u"cook-editor-ing-noqty:"_s + QString::number(rows[3].key)), nullptr);

    tap(e->stepChips()->chip(4));
    tap(e->mainButton());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    const QJsonArray saved = lastRecipe().value(u"ingredients"_s).toArray();
    ASSERT_EQ(saved.size(), cases.size() + 1);
    QStringList want, got;
    // The untouched lines must come out as the table says; the three edited ones are replaced by
    // position. The seasoning is the last entry saved and is left out of this comparison.
    for (const Case& c : cases) want.append(c.saved);
    want[0] = u"3个"_s;
    want[3] = u"适量"_s;
    want[7] = u"0.5克"_s;
    for (int i = 0; i < cases.size(); ++i) got.append(saved[i].toObject().value(u"amount"_s).toString());
    EXPECT_EQ(got, want);
}

// Runs the AI draft through the editor: the reply is put into the fields, stays unsaved, and then
// passes the same checks as typed content.
TEST_F(RecipeEditorSheetTest, ADraftFillsTheEditorAndNothingIsSavedUntilSave) {
    TestGateway gw;
    // The reply is irregular on purpose of the checks below: prose around the JSON, "约10分钟" for a
    // number, a plain string among the steps and a group called "调料". The editor has to show 10
    // minutes, three steps and one seasoning. "中式家常" and "面" must choose the chips "中式" and "面食".
    gw.complete(uR"(好的，给你一份：```{"name":"番茄滑蛋面","emoji":"🍜","cuisine":"中式家常","dishType":"面","prepMin":5,
        "cookMin":"约10分钟","servings":2,"calories":0,"tags":["快手","中式","面食"],"note":"蛋液别炒太老",
        "ingredients":[{"name":"面条","amount":"200克","group":"main"},{"name":"鸡蛋","amount":"2个","group":"main"},
        {"name":"生抽","amount":"1汤匙","group":"调料"}],
        "steps":[{"text":"番茄切块","timer":0},"下面条",{"text":"煮面","timer":180}]}```)"_s);
    CookEditorSheet* e = open();
    type(u"cook-editor-source"_s, u"https://example.invalid/x"_s);
    tap(find(u"cook-editor-ai"_s));
    auto* dialog = find<CookAiPromptDialog>(u"cook-ai-dialog"_s);
    ASSERT_NE(dialog, nullptr);
    EXPECT_TRUE(dialog->field()->editor()->hasFocus());
    tap(dialog->submitButton());  // blank: nothing happens
    ASSERT_NE(find(u"cook-ai-dialog"_s), nullptr);
    editorTypeInto(dialog->field()->editor(), u"随便"_s);
    // An example replaces what was typed; "随便" must not remain in front of it.
    tap(dialog->example(0));
    EXPECT_EQ(dialog->field()->text(), u"冰箱里只有鸡蛋、番茄和面条"_s);
    tap(dialog->submitButton());
    ASSERT_TRUE(waitUntil([&] { return toast() == u"AI 已起草，选好封面就能保存"_s; }));
    settle();
    EXPECT_EQ(find<TovraField>(u"cook-editor-name"_s)->text(), u"番茄滑蛋面"_s);
    // The draft has no source, so the address typed before must survive the filling in.
    EXPECT_EQ(find<TovraField>(u"cook-editor-source"_s)->text(), u"https://example.invalid/x"_s);
    EXPECT_TRUE(find<CookChoiceChip>(u"cook-editor-cuisine:中式"_s)->chosen());
    EXPECT_TRUE(find<CookChoiceChip>(u"cook-editor-dish:面食"_s)->chosen());
    EXPECT_EQ(find<CookValueBox>(u"cook-editor-cook-time"_s)->value(), u"10 分钟"_s);
    // A calorie count of 0 is shown as an empty field, not as the number 0.
    EXPECT_EQ(find<TovraField>(u"cook-editor-calories"_s)->text(), u""_s);
    // "中式" and "面食" are already expressed by the chips and are taken out of the free tags, which
    // leaves "快手".
    EXPECT_EQ(e->model().tags, u"快手"_s);
    EXPECT_EQ(e->model().ingRows(u"season"_s).size(), 1);
    tap(e->stepChips()->chip(3));
    ASSERT_EQ(e->model().stepRows().size(), 3);
    // The draft gives the timer in seconds, 180 / 60 = 3, while the editor and stored recipes
    // count in minutes.
    EXPECT_EQ(find<CookChoiceChip>(u"cook-editor-step-timer:"_s + QString::number(e->model().stepRows()[2].key))->title(),
              u"⏱ 3 分"_s);
    // Nothing went to the back end, and closing would ask.
    EXPECT_EQ(recipePosts(), 0);
    EXPECT_EQ(e->model().closeAction(), RecipeEditorModel::CloseAction::ask);

    // The cover is still needed; then the save sends the draft as edited.
    tap(e->stepChips()->chip(4));
    // A draft brings no cover, so saving from step 4 leads back to step 1 like any incomplete
    // recipe.
    tap(e->mainButton());
    EXPECT_EQ(e->model().step(), 1);
    EXPECT_EQ(toast(), u"先上传一张封面"_s);
    writePick(600, 600);
    tap(find(u"cook-editor-cover"_s));
    ASSERT_NE(cropDialog(), nullptr);
    tap(cropDialog()->doneButton());
    ASSERT_TRUE(waitUntil([&] { return !e->model().cover.isEmpty(); }));
    tap(e->stepChips()->chip(4));
    tap(e->mainButton());
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_EQ(recipePosts(), 1);
    const QJsonObject saved = lastRecipe();
    EXPECT_EQ(saved.value(u"name"_s).toString(), u"番茄滑蛋面"_s);
    EXPECT_EQ(saved.value(u"emoji"_s).toString(), u"🍜"_s);
    EXPECT_EQ(saved.value(u"visibility"_s).toString(), u"private"_s);
    EXPECT_EQ(saved.value(u"ingredients"_s).toArray().size(), 3);
    ASSERT_TRUE(result->has_value());
    // The new recipe went out without an id, so srv-1 shows that the editor returns the server's
    // answer and not its own copy.
    EXPECT_EQ((*result)->id, u"srv-1"_s);
    EXPECT_EQ(toast(), u"食谱已保存"_s);
}

// No mouse event is used here: each control must be reachable by Tab and react to Return or Space.
// tabTo fails the test when a control is missing from the Tab order.
TEST_F(RecipeEditorSheetTest, KeyboardAloneCreatesARecipeWithTwoIngredientsAndTwoSteps) {
    CookEditorSheet* e = open();
    ASSERT_NE(e, nullptr);
    writePick(900, 700);
    ASSERT_TRUE(tabTo(u"cook-editor-cover"_s));
    key(Qt::Key_Return);
    auto* d = cropDialog();
    ASSERT_NE(d, nullptr);
    // The picture has the focus as soon as the dialog opens, so the next two keys zoom and confirm
    // without a Tab in between.
    ASSERT_TRUE(d->view()->hasFocus());
    key(Qt::Key_Plus);
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !e->model().cover.isEmpty(); }));
    settle();
    ASSERT_TRUE(tabTo(u"cook-editor-name"_s));
    editorTypeInto(QApplication::focusWidget(), u"番茄炒蛋"_s);
    ASSERT_TRUE(tabTo(u"cook-editor-cuisine:中式"_s));
    key(Qt::Key_Space);
    ASSERT_TRUE(tabTo(u"cook-editor-dish:主菜"_s));
    key(Qt::Key_Space);
    // Choosing a chip must not move the focus, or a keyboard user would lose the place in the
    // list.
    EXPECT_TRUE(QApplication::focusWidget()->objectName() == u"cook-editor-dish:主菜"_s);
    ASSERT_TRUE(tabTo(u"cook-editor-main"_s));
    key(Qt::Key_Return);
    ASSERT_EQ(e->model().step(), 2);

    // Step 2 starts with one empty row in each group. Filling both is enough for its check, and no
    // row has to be added.
    const QString mainRow = QString::number(e->model().ingRows(u"main"_s).first().key);
    const QString seasonRow = QString::number(e->model().ingRows(u"season"_s).first().key);
    ASSERT_TRUE(tabTo(u"cook-editor-ing-name:"_s + mainRow));
    editorTypeInto(QApplication::focusWidget(), u"番茄"_s);
    ASSERT_TRUE(tabTo(u"cook-editor-ing-name:"_s + seasonRow));
    editorTypeInto(QApplication::focusWidget(), u"盐"_s);
    key(Qt::Key_Return);  // Enter in a line runs the main button
    ASSERT_EQ(e->model().step(), 3);

    ASSERT_TRUE(tabTo(u"cook-editor-step-text:"_s + QString::number(e->model().stepRows().first().key)));
    editorTypeInto(QApplication::focusWidget(), u"番茄切块"_s);
    ASSERT_TRUE(tabTo(u"cook-editor-add-step"_s));
    key(Qt::Key_Space);
    ASSERT_EQ(e->model().stepRows().size(), 2);
    // The second row did not exist before the add button was pressed, so its key is read from the
    // model now.
    ASSERT_TRUE(tabTo(u"cook-editor-step-text:"_s + QString::number(e->model().stepRows()[1].key)));
    editorTypeInto(QApplication::focusWidget(), u"下锅翻炒"_s);
    ASSERT_TRUE(tabTo(u"cook-editor-main"_s));
    key(Qt::Key_Return);
    ASSERT_EQ(e->model().step(), 4);
    ASSERT_TRUE(QApplication::focusWidget() != nullptr);
    ASSERT_TRUE(tabTo(u"cook-editor-main"_s));
    key(Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return result.has_value(); }));
    ASSERT_TRUE(result->has_value());

    const QJsonObject saved = lastRecipe();
    EXPECT_EQ(saved.value(u"name"_s).toString(), u"番茄炒蛋"_s);
    EXPECT_EQ(saved.value(u"cover"_s).toString(), u"/img/up-1.jpg"_s);
    const QJsonArray ings = saved.value(u"ingredients"_s).toArray();
    ASSERT_EQ(ings.size(), 2);
    EXPECT_EQ(ings[0].toObject().value(u"name"_s).toString(), u"番茄"_s);
    EXPECT_EQ(ings[1].toObject().value(u"group"_s).toString(), u"season"_s);
    const QJsonArray steps = saved.value(u"steps"_s).toArray();
    ASSERT_EQ(steps.size(), 2);
    EXPECT_EQ(steps[1].toObject().value(u"text"_s).toString(), u"下锅翻炒"_s);
    QStringList tags;
    for (const QJsonValue& t : saved.value(u"tags"_s).toArray()) tags.append(t.toString());
    // With no free tags typed, the saved tags are the cuisine followed by the dish type.
    EXPECT_EQ(tags, (QStringList{u"中式"_s, u"主菜"_s}));
}

TEST_F(RecipeEditorSheetTest, StepsTakeMinutesPicturesAndDeletes) {
    Recipe r = editorStored();
    // 450 minutes is more than the wheel offers, which shows what happens to a stored value out of
    // its range.
    r.steps = {{u"炖"_s, u""_s, 450}};
    CookEditorSheet* e = open(r);
    tap(e->stepChips()->chip(3));
    const QString id = QString::number(e->model().stepRows().first().key);
    auto* timer = find<CookChoiceChip>(u"cook-editor-step-timer:"_s + id);
    EXPECT_EQ(timer->title(), u"⏱ 450 分"_s);
    tap(timer);
    auto* wheel = find<TovraWheelPicker>(u"cook-minutes-wheel"_s);
    ASSERT_NE(wheel, nullptr);
    // The wheel starts at 0, so the index equals the minutes and the last one is 300. Opening it
    // only limits the selection; the step takes 300 when the choice is confirmed.
    EXPECT_EQ(wheel->selectedIndex(), 300);
    tap(find(u"cook-minutes-ok"_s));
    EXPECT_EQ(find<CookChoiceChip>(u"cook-editor-step-timer:"_s + id)->title(), u"⏱ 300 分"_s);
    tap(find(u"cook-editor-step-timer:"_s + id));
    // The first wheel belonged to a sheet that has closed, so the new one is looked up again.
    wheel = find<TovraWheelPicker>(u"cook-minutes-wheel"_s);
    wheel->setSelectedIndex(0, false);
    QTest::keyClick(wheel, Qt::Key_Return);
    settle();
    EXPECT_EQ(find<CookChoiceChip>(u"cook-editor-step-timer:"_s + id)->title(), u"⏱ 计时"_s);
    // The model holds the minutes as text, and no timer is "0", not an empty string.
    EXPECT_EQ(e->model().stepRows().first().timer, u"0"_s);

    writePick(500, 400);
    tap(find(u"cook-editor-step-image:"_s + id));
    // A step picture is uploaded as soon as it is picked; unlike the cover, it goes through no
    // crop dialog.
    ASSERT_TRUE(waitUntil([&] { return !e->model().stepRows().first().img.isEmpty(); }));
    settle();
    EXPECT_NE(find(u"cook-editor-step-thumb:"_s + id), nullptr);
    // The only row is cleared, not removed.
    tap(find(u"cook-editor-step-delete:"_s + id));
    ASSERT_EQ(e->model().stepRows().size(), 1);
    EXPECT_EQ(e->model().stepRows().first().text, u""_s);
    EXPECT_EQ(e->model().stepRows().first().img, u""_s);
    EXPECT_EQ(find(u"cook-editor-step-thumb:"_s + id), nullptr);

    tap(e->stepChips()->chip(4));
    EXPECT_EQ(find<TovraLabel>(u"cook-editor-visibility-line"_s)->text(), u"只有你自己能看到这份食谱。"_s);
    tap(find(u"cook-editor-public"_s));
    EXPECT_TRUE(find<CookChoiceChip>(u"cook-editor-public"_s)->chosen());
    EXPECT_TRUE(find<TovraLabel>(u"cook-editor-visibility-line"_s)->text().startsWith(u"会出现在「食谱广场」"_s));
}

// Covers three sessions of the library one after the other: choosing several, clearing the choice,
// and choosing a single name from the keyboard.
TEST_F(RecipeEditorSheetTest, TheLibrarySearchesAndChoosesOneOrMany) {
    std::optional<std::optional<QStringList>> out;
    QCoro::Task<> t = libraryRun(nav, {u"盐"_s, u"自家酱"_s}, true, &out);
    settle();
    auto* s = find<CookLibrarySheet>(u"cook-library-sheet"_s);
    ASSERT_NE(s, nullptr);
    EXPECT_EQ(s->countLine(), u"共 215 样食材"_s);
    // The strip takes over the given names in their order. The names chosen later are added at the
    // end, and the confirm button counts them all.
    EXPECT_EQ(s->stripNames(), (QStringList{u"盐"_s, u"自家酱"_s}));
    EXPECT_EQ(s->confirmButton()->label(), u"加入 2 样食材"_s);
    editorTypeInto(s->searchField()->editor(), u"番茄"_s);
    settle(50);
    EXPECT_EQ(s->countLine(), u"找到 3 样食材"_s);
    EXPECT_EQ(s->shownCategories(), (QStringList{u"酱料"_s, u"蔬菜"_s}));
    EXPECT_TRUE(s->chip(u"番茄膏"_s)->isVisibleTo(s));
    // A filtered chip still exists and is just hidden, so chip() returns it and its visibility has
    // to be checked.
    EXPECT_FALSE(s->chip(u"鸡蛋"_s)->isVisibleTo(s));
    // The part in brackets is ignored, so this finds the same three names as "番茄".
    s->setSearch(u"（大）番茄"_s);
    EXPECT_EQ(s->shownNames(), (QStringList{u"番茄酱"_s, u"番茄膏"_s, u"番茄"_s}));
    s->setSearch(u"榴莲"_s);
    EXPECT_EQ(s->emptyText(), u"食材库里没有「榴莲」\n换个词，或直接在输入框里手打"_s);
    s->setSearch(u"辣椒"_s);
    EXPECT_EQ(s->shownNames().size(), 7);
    tap(s->chip(u"干辣椒"_s));
    EXPECT_TRUE(s->chip(u"干辣椒"_s)->chosen());
    tap(find(u"cook-library-unpick:自家酱"_s));
    EXPECT_EQ(s->stripNames(), (QStringList{u"盐"_s, u"干辣椒"_s}));
    tap(s->confirmButton());
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(**out, (QStringList{u"盐"_s, u"干辣椒"_s}));

    // Unticking everything leaves only closing, which gives nothing.
    out.reset();
    QCoro::Task<> t2 = libraryRun(nav, {u"盐"_s}, true, &out);
    settle();
    s = find<CookLibrarySheet>(u"cook-library-sheet"_s);
    tap(find(u"cook-library-clear"_s));
    EXPECT_EQ(s->confirmButton()->label(), u"加入食材"_s);
    // With nothing chosen the confirm button does nothing, and the sheet stays open with its
    // answer unset.
    tap(s->confirmButton());
    EXPECT_FALSE(out.has_value());
    tap(s->closeButton());
    ASSERT_TRUE(out.has_value());
    EXPECT_FALSE(out->has_value());

    // Single choice: the first tap is the answer, with arrows to move between names.
    out.reset();
    QCoro::Task<> t3 = libraryRun(nav, {u"盐"_s}, false, &out);
    settle();
    s = find<CookLibrarySheet>(u"cook-library-sheet"_s);
    EXPECT_EQ(s->findChild<QWidget*>(u"cook-library-strip"_s), nullptr);
    s->searchField()->editor()->setFocus();
    // Down leaves the search field for the "虾" chip, Right moves on to "三文鱼", and Space chooses it
    // and closes the sheet at once. The "盐" passed in has no strip here and does not appear in the
    // answer.
    key(Qt::Key_Down);
    EXPECT_EQ(QApplication::focusWidget(), s->chip(u"虾"_s));
    key(Qt::Key_Right);
    key(Qt::Key_Space);
    ASSERT_TRUE(out && *out);
    EXPECT_EQ(**out, QStringList{u"三文鱼"_s});
}

TEST_F(RecipeEditorSheetTest, TheLibraryImportFillsEmptyLinesFirst) {
    CookEditorSheet* e = open();
    tap(e->stepChips()->chip(2));
    tap(find(u"cook-editor-library:season"_s));
    auto* s = find<CookLibrarySheet>(u"cook-library-sheet"_s);
    ASSERT_NE(s, nullptr);
    for (const QString& n : {u"盐"_s, u"生抽"_s, u"白糖"_s}) tap(s->chip(n));
    tap(s->confirmButton());
    EXPECT_EQ(toast(), u"已加入 3 样调料"_s);
    const QList<EditorIngRow> season = e->model().ingRows(u"season"_s);
    // The empty seasoning row of a new editor takes the first name and two rows are added. Four
    // rows would mean that the empty one had been left behind.
    ASSERT_EQ(season.size(), 3);
    EXPECT_EQ(season[0].line.name, u"盐"_s);
    EXPECT_EQ(find<TovraField>(u"cook-editor-ing-name:"_s + QString::number(season[0].key))->text(), u"盐"_s);
    EXPECT_EQ(find<CookValueBox>(u"cook-editor-ing-unit:"_s + QString::number(season[2].key))->value(), u"适量"_s);
    saveShot(nav, u"cook-editor-ingredients"_s);
}

// Opens the editor from the cook page and from the recipe detail, and checks that a saved edit
// reaches the page's list.
TEST_F(RecipeEditorSheetTest, ThePageAndTheDetailOpenTheRealEditor) {
    // Adds the two lists that the page loads and passes the other requests on to reply(), so
    // saving works as in the other tests.
    server.setHandler([this](const HttpRequest& r) -> HttpReply {
        if (r.path() == "/plenkapi/api/cook") {
            QJsonObject o = QJsonDocument::fromJson(editorStored().toJson().toJson()).object();
            return {.body = QJsonDocument(QJsonObject{{u"recipes"_s, QJsonArray{o}}, {u"shopping"_s, QJsonArray{}},
                                                      {u"fridge"_s, QJsonArray{}}})
                                .toJson(QJsonDocument::Compact)};
        }
        if (r.path() == "/plenkapi/api/cook/square") return {.body = R"({"recipes":[]})"};
        return reply(r);
    });
    Route::Options o;
    o.transition = Route::Transition::None;
    o.name = u"/cook"_s;
    nav->push(new Route(o, [](Route&) { return new CookPage; }));
    settle();
    auto* page = qobject_cast<CookPage*>(nav->top()->widget());
    ASSERT_NE(page, nullptr);
    ASSERT_TRUE(waitUntil([&] { return page->loaded() && !page->loading(); }));
    settle();
    // The button is found by its accessible name. If no control has it, the pointer stays null and
    // tap() reports the failure.
    QWidget* newButton = nullptr;
    for (Pressable* p : page->findChildren<Pressable*>())
        if (p->accessibleName() == u"新食谱"_s) newButton = p;
    tap(newButton);
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(findLabel(editor(), u"新建食谱"_s), nullptr);
    EXPECT_EQ(nav->findChild<QWidget*>(u"stand-in"_s), nullptr);
    tap(editor()->closeButton());
    EXPECT_EQ(editor(), nullptr);

    QCoro::Task<> opening = page->openDetail(page->recipes().first(), u"mine"_s);
    settle(800);
    tap(page->findChild<QWidget*>(u"cook-detail-edit"_s));
    ASSERT_NE(editor(), nullptr);
    EXPECT_NE(findLabel(editor(), u"编辑食谱"_s), nullptr);
    EXPECT_EQ(editor()->model().name, u"红烧肉"_s);
    type(u"cook-editor-name"_s, u"（改）"_s);
    tap(editor()->stepChips()->chip(4));
    tap(editor()->mainButton());
    ASSERT_TRUE(waitUntil([&] { return editor() == nullptr; }));
    settle();
    // The handler would still list the recipe as "红烧肉", so the new name must come from the saved
    // result and not from loading the list again.
    EXPECT_EQ(page->recipes().first().name, u"红烧肉（改）"_s);
}

TEST_F(RecipeEditorSheetTest, DISABLED_RendersTheEditor) {
    // Shots at the three sizes, light and dark: ./test_cook --gtest_also_run_disabled_tests --gtest_filter='*RendersTheEditor*'
    struct Size {
        const char* name;
        QSize size;
    };
    // Two themes at three sizes make six rounds of eleven pictures, with names ending in for
    // example "phone-light". Apart from the null check in tap(), nothing is asserted.
    for (const bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const Size& s : {Size{"phone", {390, 844}}, Size{"tablet", {1024, 768}}, Size{"wide", {1440, 900}}}) {
            nav->resize(s.size);
            settle();
            const QString suffix = QString::fromLatin1(s.name) + (dark ? u"-dark"_s : u"-light"_s);
            CookEditorSheet* e = open(editorStored());
            for (int step = 1; step <= 4; ++step) {
                e->model().goStep(step);
                settle(600);
                saveShot(nav, u"cook-editor-"_s + QString::number(step) + u"-"_s + suffix);
            }
            // Each round closes what it opened. A sheet left open would show in the next picture
            // and could be found in place of the new one.
            e->model().setClosed();
            tovraCloseRoute(e);
            settle();
            e = open();
            settle(600);
            saveShot(nav, u"cook-editor-new-"_s + suffix);
            tovraCloseRoute(e);
            settle();
            // Declared inside the loop, so the sheet has to be closed and settled before the round
            // ends, while the coroutine's target still exists.
            std::optional<std::optional<QStringList>> out;
            QCoro::Task<> t = libraryRun(nav, {u"盐"_s, u"番茄"_s}, true, &out);
            settle(600);
            saveShot(nav, u"cook-library-"_s + suffix);
            tovraCloseRoute(find(u"cook-library-sheet"_s));
            settle();
            std::optional<std::optional<QByteArray>> crop;
            QCoro::Task<> t2 = cropRun(nav, editorPng(1600, 1200), &crop);
            settle(600);
            saveShot(nav, u"cook-crop-"_s + suffix);
            tovraCloseRoute(find(u"cook-crop-dialog"_s));
            settle();
            // This editor stays open beneath the four sheets that follow; each is closed again
            // before the next one is opened from it.
            open();
            settle();
            tap(find(u"cook-editor-ai"_s));
            settle(600);
            saveShot(nav, u"cook-ai-"_s + suffix);
            tovraCloseRoute(find(u"cook-ai-dialog"_s));
            settle();
            tap(find(u"cook-editor-prep-time"_s));
            settle(600);
            saveShot(nav, u"cook-minutes-"_s + suffix);
            tovraCloseRoute(find(u"cook-minutes-sheet"_s));
            settle();
            tap(find(u"cook-editor-servings"_s));
            settle(600);
            saveShot(nav, u"cook-servings-"_s + suffix);
            tovraCloseRoute(find(u"cook-servings-sheet"_s));
            settle();
            // The unit boxes belong to step 2, so the editor has to be there before one can be
            // tapped.
            editor()->model().goStep(2);
            settle();
            tap(find(u"cook-editor-ing-unit:"_s + QString::number(editor()->model().ingRows().first().key)));
            settle(600);
            saveShot(nav, u"cook-unit-"_s + suffix);
            tovraCloseRoute(find(u"cook-unit-sheet"_s));
            settle();
            tovraCloseRoute(editor());
            settle();
        }
    }
}
