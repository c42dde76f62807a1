// The evening reflection sheet as a user meets it: the day's sign card, a
// chip and a line typed in (emoji counted once), and its three results.
#include <gtest/gtest.h>

#include <QApplication>
#include <QKeyEvent>
#include <QPlainTextEdit>
#include <QTest>

#include "app/tovra_app.h"
#include "checkin/reflection_form.h"
#include "checkin/ui/reflection_sheet.h"
#include "../checkin_test_support.h"
#include "support/stepping_driver.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/hint_chip.h"
#include "widgets/text_button.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace checkin_test;
using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace {

// Opens the reflection sheet in a running app, works it with clicks and key events, and checks
// both the stored day and the answer the sheet gives. `open` starts a coroutine that awaits the
// sheet and leaves its answer in `result`, then sets `done`. Tests therefore act on the returned
// sheet first and wait for `done` before they read `result`. A day must be drawn beforehand
// wherever a save is meant to succeed.
class ReflectionSheetTest : public StoreFixture {
protected:
    void SetUp() override {
        StoreFixture::SetUp();
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        root = std::make_unique<TovraApp>();
        root->resize(390, 844);
        root->show();
        clock.advanceInFrames(300);
        bindGuest();
    }
    void TearDown() override {
        root.reset();
        TovraContext::applyAppTheme(false);
        StoreFixture::TearDown();
    }
    // Opens the sheet; the result lands in `result` when it closes.
    ReflectionSheet* open() {
        // Cleared for each opening, because a `done` left from an earlier sheet would end the next
        // wait at once.
        done = false;
        result.reset();
        // The fixture is passed as a parameter and not captured. Parameters are copied into the
        // coroutine's frame, while captures live in the lambda object, which is gone after this
        // statement although the coroutine is still waiting for the sheet.
        [](ReflectionSheetTest* t) -> QCoro::Task<> {
            QCoro::Task<std::optional<bool>> sheet = showReflectionSheet(t->root.get());
            t->result = co_await std::move(sheet);
            // Set after `result`, so whoever sees `done` can read the answer. It is also what
            // tells a sheet still open from one closed without an answer, since `result` is empty
            // in both cases.
            t->done = true;
        }(this);
        clock.advanceInFrames(400);
        spin(10);
        // Takes the first sheet found, so an earlier one must be closed and settled before `open`
        // is called again.
        return root->findChild<ReflectionSheet*>();
    }
    template <typename T>
    static T* named(QWidget* in, const QString& name) {
        for (auto* w : in->findChildren<T*>())
            if ((w->accessibleName() == name || w->objectName() == name) && w->isVisible()) return w;
        return nullptr;
    }
    void settle() {
        clock.advanceInFrames(400);
        spin(10);
    }
    SteppingAnimationDriver clock;
    std::unique_ptr<TovraApp> root;
    bool done = false;
    std::optional<bool> result;
};

void typeInto(QWidget* w, const QString& text) {
    // Splitting by code point keeps an emoji's two UTF-16 units in one key event. Going through
    // the QString unit by unit would send two halves that are not characters on their own.
    for (const uint cp : text.toUcs4()) {
        const QString one = QString::fromUcs4(reinterpret_cast<const char32_t*>(&cp), 1);
        // The key code is 0 because the edit inserts the event's text. `sendEvent` delivers at
        // once, so the event may live on the stack.
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, one);
        QApplication::sendEvent(w, &press);
    }
}

}  // namespace

TEST_F(ReflectionSheetTest, AChipAndALineAreSavedAndTheSheetAnswersTrue) {
    draw(u"heart"_s, u"写一句心情"_s);
    ReflectionSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_NE(findLabel(sheet, u"中吉"_s), nullptr) << "the day's sign";
    auto* unrated = named<TovraChoiceChip>(sheet, u"不想归类"_s);
    ASSERT_NE(unrated, nullptr);
    EXPECT_TRUE(unrated->isSelected()) << "no mood yet shows as not classified";
    auto* same = named<TovraChoiceChip>(sheet, u"如签所说"_s);
    QTest::mouseClick(same, Qt::LeftButton);
    EXPECT_TRUE(same->isSelected());
    EXPECT_FALSE(unrated->isSelected());
    QPlainTextEdit* edit = sheet->field()->textEdit();
    ASSERT_NE(edit, nullptr);
    edit->setFocus();
    typeInto(edit, u"晚饭后散步🐱🐱"_s);
    // Five characters and two cats make 7 code points, though the string is 9 UTF-16 units long.
    EXPECT_NE(findLabel(sheet, u"7 / 120"_s), nullptr);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, true);
    EXPECT_EQ(store().today()->reflectionMood, u"same"_s);
    EXPECT_EQ(store().today()->reflectionText, u"晚饭后散步🐱🐱"_s);
    EXPECT_TRUE(store().today()->done());

    // Opening it again: the saved line, the saved chip and the note about it.
    sheet = open();
    ASSERT_NE(sheet, nullptr);
    EXPECT_EQ(sheet->field()->text(), u"晚饭后散步🐱🐱"_s);
    EXPECT_TRUE(named<TovraChoiceChip>(sheet, u"如签所说"_s)->isSelected());
    EXPECT_NE(named<QWidget>(sheet, u"reflect-saved"_s), nullptr);
    QTest::keyClick(sheet, Qt::Key_Escape);
    settle();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    // Escape closes the sheet with no answer at all, which differs from the `false` given by the
    // button for not writing today.
    EXPECT_EQ(result, std::nullopt);
}

TEST_F(ReflectionSheetTest, NotNowAnswersFalseAndADayWithoutARecordShowsTheError) {
    ReflectionSheet* sheet = open();
    ASSERT_NE(sheet, nullptr);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    // No sign was drawn, so there is no record to save into. The error appears only after the save
    // has run, hence the wait.
    ASSERT_TRUE(waitUntil([&] { return named<QWidget>(sheet, u"reflect-error"_s) != nullptr; }));
    EXPECT_NE(findLabel(sheet, u"这一天的记录还没准备好，稍后再试"_s), nullptr);
    EXPECT_FALSE(done) << "the sheet stays open";
    auto* later = named<TovraTextButton>(sheet, u"今天先不写"_s);
    ASSERT_NE(later, nullptr);
    QTest::mouseClick(later, Qt::LeftButton);
    settle();
    ASSERT_TRUE(waitUntil([&] { return done; }));
    EXPECT_EQ(result, false);
}

TEST_F(ReflectionSheetTest, Pictures) {
    draw(u"heart"_s, u"写一句心情"_s);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        settle();
        for (QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
            root->resize(size);
            settle();
            ReflectionSheet* sheet = open();
            ASSERT_NE(sheet, nullptr);
            QTest::mouseClick(named<TovraChoiceChip>(sheet, u"走了自己的路"_s), Qt::LeftButton);
            sheet->field()->setText(u"下班路上看见一只橘猫🐱"_s);
            settle();
            saveShot(root.get(), u"reflection-%1-%2"_s.arg(size.width()).arg(dark ? u"dark"_s : u"light"_s));
            // Closes without saving, so each picture starts from the same unwritten day and `open`
            // finds no older sheet.
            QTest::keyClick(sheet, Qt::Key_Escape);
            settle();
            ASSERT_TRUE(waitUntil([&] { return done; }));
        }
    }
}
