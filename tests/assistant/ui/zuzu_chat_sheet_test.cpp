// The chat sheet and the persona editor as a user meets them: opened from
// the shell's assistant entries, driven by taps and the keyboard, pictured
// at the three sizes in both themes.
#include <gtest/gtest.h>

#include <QApplication>
#include <QBuffer>
#include <QKeyEvent>
#include <QLineEdit>
#include <QPlainTextEdit>
#include <QTest>

#include "app/assistant_entry.h"
#include "app/tovra_app.h"
#include "assistant/ui/zuzu_chat_controls.h"
#include "assistant/ui/zuzu_chat_sheet.h"
#include "assistant/ui/zuzu_persona_sheet.h"
#include "assistant/zuzu_persona.h"
#include "assistant/assistant_test_support.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_gateway.h"
#include "theme/motion.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_field.h"

using namespace tovra::test;
using namespace assistant_test;
using namespace Qt::StringLiterals;

namespace {

// Drives the chat sheet and the persona editor through a whole TovraApp: taps are emitted
// activated() signals, typing goes in as Qt key events, and results are read back from widgets,
// the controller and the stores. After a step that animates, the tests advance the stepping clock
// and spin the event loop before they look at the new top route. A gateway reply has to be queued
// before the action that sends a message. Conversation, persona and ledger outlive a single sheet,
// so the tests that loop over both themes reset or count what the light pass left for the dark
// one.
class ChatSheetTest : public ChatFixture {
protected:
    void SetUp() override {
        ChatFixture::SetUp();
        installZuzuChat();
        // Theme changes made by the app go through the same call the tests use directly, so both
        // end in the same state.
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        root = std::make_unique<TovraApp>();
        root->resize(390, 844);
        root->show();
        // The shell, whose tab bar, sidebar and rails hold the assistant entries.
        nav()->pushNamed(u"/home"_s);
        // The push of the home route has to finish first, because assistantEntry() accepts visible
        // widgets only.
        clock.advanceInFrames(400);
        spin(20);
    }
    void TearDown() override {
        // The widgets go before the opener, the theme and the fixture state they may still refer
        // to.
        root.reset();
        setAiChatOpener({});
        // The theme loops end with the dark pass and the theme is shared by the process, so light
        // is put back for the next test.
        TovraContext::applyAppTheme(false);
        ChatFixture::TearDown();
    }
    Navigator* nav() const { return root->navigator(); }
    // Looks at the top route only: its widget itself if that is a T, otherwise the first T below
    // it, otherwise null. A null after closing is how the tests see that a sheet is gone. The
    // navigator must hold at least one route.
    template <typename T>
    T* onTop() const {
        QWidget* w = nav()->top()->widget();
        if (auto* t = qobject_cast<T*>(w)) return t;
        return w->findChild<T*>();
    }
    // The visible assistant entry of the shell at this size.
    Pressable* assistantEntry() const {
        // Either accessible name counts and hidden matches are passed over, so one lookup serves
        // the phone, tablet and wide layouts.
        for (auto* p : root->findChildren<Pressable*>())
            if (p->isVisible() && (p->accessibleName() == u"ZUZU 智能助手"_s || p->accessibleName() == u"ZuZu"_s)) return p;
        return nullptr;
    }
    ZuzuChatSheet* openFromShell() {
        Pressable* entry = assistantEntry();
        // ASSERT_NE works only in functions returning void, so the failure is recorded here and
        // null goes back for the caller's own ASSERT to stop on.
        EXPECT_NE(entry, nullptr);
        if (!entry) return nullptr;
        emit entry->activated();
        clock.advanceInFrames(400);
        spin(20);
        return onTop<ZuzuChatSheet>();
    }
    // The pop is only started by maybePop(); the clock has to run through the closing before
    // onTop() can be trusted to see the route beneath.
    void closeTop() {
        nav()->maybePop();
        clock.advanceInFrames(400);
        spin(20);
    }
    template <typename T>
    static T* named(QWidget* in, const QString& accessible) {
        for (auto* w : in->findChildren<T*>())
            if (w->accessibleName() == accessible && w->isVisible()) return w;
        return nullptr;
    }
    // Takes one picture per size, named for example zuzu-persona-tablet-dark, and then returns to
    // the phone size, so the steps after it run in the layout they began in.
    void shots(const QString& name, bool dark) {
        for (auto [size, w] : {std::pair{"phone", QSize(390, 844)}, std::pair{"tablet", QSize(1024, 768)},
                               std::pair{"wide", QSize(1440, 900)}}) {
            root->resize(w);
            clock.advanceInFrames(80);
            spin(20);
            saveShot(root.get(), u"%1-%2-%3"_s.arg(name, QString::fromUtf8(size), dark ? u"dark"_s : u"light"_s));
        }
        root->resize(390, 844);
        clock.advanceInFrames(80);
    }
    QString toast() const {
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        // No toast, or a current widget of another type, reads as an empty string, so a comparison
        // fails instead of crashing.
        return t ? t->message() : QString();
    }
    // Declared before root, so it is destroyed after the app even if TearDown did not reset root.
    SteppingAnimationDriver clock;
    std::unique_ptr<TovraApp> root;
};

// Types text as key presses carrying it (QTest's key clicks know ASCII only).
void typeInto(QWidget* w, const QString& text) {
    // One press and release per UTF-16 unit, with key code 0, so the widget has only the event's
    // text to go by. A character outside the basic plane would arrive as two halves.
    for (const QChar ch : text) {
        QKeyEvent press(QEvent::KeyPress, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &press);
        QKeyEvent release(QEvent::KeyRelease, 0, Qt::NoModifier, QString(ch));
        QApplication::sendEvent(w, &release);
    }
}

// One line of prose followed by a fenced command. The bubble is expected to show the prose alone,
// while the fence becomes a draft of ¥35.
const QString kLunchReply =
    u"好的，午饭 35 元记在餐饮。\n```ledger\n{\"entries\":[{\"kind\":\"expense\",\"amount\":35,\"category\":\"餐饮\",\"note\":\"午饭\"}]}\n```"_s;

}  // namespace

TEST_F(ChatSheetTest, EveryShellEntryOpensTheSheet) {
    for (QSize size : {QSize(390, 844), QSize(1024, 768), QSize(1440, 900)}) {
        root->resize(size);
        clock.advanceInFrames(200);
        spin(20);
        ZuzuChatSheet* sheet = openFromShell();
        ASSERT_NE(sheet, nullptr) << size.width();
        EXPECT_TRUE(sheet->showsWelcome());
        // The second argument is the keyboard height, here none. An 844 high window gives 759 and
        // a 768 high one gives 691.
        EXPECT_EQ(sheet->height(), ZuzuChatController::sheetHeight(size.height(), 0)) << size.width();
        closeTop();
        EXPECT_EQ(onTop<ZuzuChatSheet>(), nullptr);
    }
}

// Follows one reply from chip to draft to receipt, in both themes. The ledger is not emptied
// between the passes, so the light pass goes from 0 entries to 1 and the dark pass from 1 to 2.
TEST_F(ChatSheetTest, ASuggestionStreamsADraftThatOnlyATapWrites) {
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        // Closing the sheet keeps the conversation, so without this the dark pass would open on
        // the light pass's messages instead of the welcome.
        ZuzuChatSession::history().clear();
        ZuzuChatSheet* sheet = openFromShell();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->subtitleText(), u"嘴硬心软 · 极速回答"_s);
        QList<Pressable*> chips;
        for (auto* p : sheet->findChildren<Pressable*>())
            if (p->objectName() == u"zuzu-suggestion"_s) chips.append(p);
        ASSERT_EQ(chips.size(), 6);
        if (!dark) {
            // The first chat of the card day grants a draw, once.
            EXPECT_EQ(sheet->noticeTexts(), QStringList{u"今日首次找 ZuZu · 卡面抽卡机会 +1，去「我的 - 卡面收藏」抽"_s});
        }
        shots(u"zuzu-chat-welcome"_s, dark);

        // Queued before the tap, since the tap sends at once.
        streamReply(kLunchReply);
        emit chips[0]->activated();
        ASSERT_TRUE(waitUntil([&] { return !sheet->controller().busy(); }));
        clock.advanceInFrames(100);
        ASSERT_EQ(sheet->bubbles().size(), 2);
        EXPECT_EQ(sheet->bubbles()[0]->shownText(), u"午饭 35 块，记一下"_s);
        EXPECT_EQ(sheet->bubbles()[1]->shownText(), u"好的，午饭 35 元记在餐饮。"_s);
        EXPECT_EQ(LedgerStore::instance().entries().size(), dark ? 1 : 0) << "a draft writes nothing";
        shots(u"zuzu-chat-draft"_s, dark);

        TovraButton* confirm = nullptr;
        for (auto* b : sheet->findChildren<TovraButton*>())
            if (b->objectName() == u"zuzu-draft-confirm"_s && b->isVisible()) confirm = b;
        ASSERT_NE(confirm, nullptr);
        emit confirm->activated();
        // The write runs as a task after the tap, so the test waits for the state. Message 0 is
        // the user's, message 1 the reply that holds the draft.
        ASSERT_TRUE(waitUntil([&] { return sheet->controller().messages()[1]->draftState == ZuzuDraftState::done; }));
        clock.advanceInFrames(100);
        EXPECT_EQ(LedgerStore::instance().entries().size(), dark ? 2 : 1);
        // The receipt is appended to the reply's own text, hence the check of the ending only.
        EXPECT_TRUE(sheet->bubbles()[1]->shownText().endsWith(u"已记账：支出 ¥35 · 餐饮 · 午饭"_s));
        shots(u"zuzu-chat-receipt"_s, dark);
        closeTop();
    }
}

TEST_F(ChatSheetTest, TheKeyboardAloneTypesSendsAndCloses) {
    ZuzuChatSheet* sheet = openFromShell();
    ASSERT_NE(sheet, nullptr);
    QLineEdit* edit = sheet->field()->lineEdit();
    edit->setFocus();
    QTest::keyClicks(edit, u"   "_s);
    QTest::keyClick(edit, Qt::Key_Return);
    EXPECT_TRUE(sheet->showsWelcome()) << "blanks are not sent";
    // A refused send leaves the field as it was, while a real send empties it, as checked further
    // down.
    EXPECT_EQ(edit->text(), u"   "_s);
    edit->clear();
    gw.stream({TestGateway::delta(u"在的"_s)});
    typeInto(edit, u"在吗"_s);
    QTest::keyClick(edit, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return !sheet->controller().busy(); }));
    EXPECT_FALSE(sheet->showsWelcome());
    EXPECT_EQ(edit->text(), QString());
    EXPECT_EQ(sheet->bubbles().last()->shownText(), u"在的"_s);
    // Tab walks the input row: microphone, field, send.
    EXPECT_EQ(edit->nextInFocusChain()->accessibleName(), u"发送"_s);
    // Escape goes to the text field, which has the focus, and must still close the whole sheet.
    QTest::keyClick(edit, Qt::Key_Escape);
    clock.advanceInFrames(400);
    spin(20);
    EXPECT_EQ(onTop<ZuzuChatSheet>(), nullptr);
    // Reopening shows the conversation as it was.
    sheet = openFromShell();
    ASSERT_NE(sheet, nullptr);
    // The question and its answer, and nothing from the blank attempt. This is a new sheet, so
    // both come from the kept history.
    EXPECT_EQ(sheet->bubbles().size(), 2);
    EXPECT_TRUE(sheet->noticeTexts().isEmpty()) << "the card notice shows on the first opening only";
}

TEST_F(ChatSheetTest, ThePersonaEditorPicksLimitsRestoresAndSaves) {
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        // The light pass saves a persona, so each pass first stores the empty one, which the
        // editor shows as 默认.
        waitTask(app().setZuzuPersona(QString()));
        ZuzuChatSheet* sheet = openFromShell();
        ASSERT_NE(sheet, nullptr);
        auto* personaButton = named<Pressable>(sheet, u"性格"_s);
        ASSERT_NE(personaButton, nullptr);
        emit personaButton->activated();
        clock.advanceInFrames(400);
        spin(20);
        ZuzuPersonaSheet* editor = onTop<ZuzuPersonaSheet>();
        ASSERT_NE(editor, nullptr);
        EXPECT_EQ(editor->selectedLabel(), u"默认"_s);
        EXPECT_FALSE(editor->canReset());
        shots(u"zuzu-persona"_s, dark);

        // Typing the exact preset by hand selects its chip.
        QPlainTextEdit* edit = editor->field()->textEdit();
        edit->setFocus();
        // The selected chip follows from the text alone: a full match with a preset selects it,
        // however the text came in.
        typeInto(edit, ZuzuPersona::presets()[3].second);
        EXPECT_EQ(editor->selectedLabel(), u"理性"_s);
        EXPECT_TRUE(editor->canReset());
        // At most 200 characters, also when more are typed.
        typeInto(edit, QString(250, u'啦'));
        // The 250 characters follow the preset already in the field, so the limit is passed
        // whatever the preset's length, and the surplus is cut rather than the whole input
        // refused.
        EXPECT_EQ(editor->text().size(), ZuzuPersonaSheet::kMaxLength);
        EXPECT_EQ(editor->selectedLabel(), QString());
        auto* reset = named<AccentButton>(editor, u"恢复默认"_s);
        ASSERT_NE(reset, nullptr);
        emit reset->activated();
        EXPECT_EQ(editor->text(), QString());
        EXPECT_EQ(editor->selectedLabel(), u"默认"_s);
        auto* gentle = named<Pressable>(editor, u"温柔"_s);
        ASSERT_NE(gentle, nullptr);
        emit gentle->activated();
        EXPECT_EQ(editor->selectedLabel(), u"温柔"_s);
        auto* save = named<AccentButton>(editor, u"保存"_s);
        ASSERT_NE(save, nullptr);
        emit save->activated();
        // Saving is asynchronous and closes the editor when done; the chat sheet beneath stays
        // open.
        ASSERT_TRUE(waitUntil([&] { return onTop<ZuzuPersonaSheet>() == nullptr; }));
        // Read before the clock moves on, while the toast is still up.
        EXPECT_EQ(toast(), u"ZuZu 的性格已更新"_s);
        clock.advanceInFrames(400);
        // What is stored is the preset's full text, not its label. The label in the subtitle is
        // found again from that text.
        EXPECT_EQ(app().zuzuPersona(), ZuzuPersona::presets()[1].second);
        EXPECT_EQ(sheet->subtitleText(), u"性格 · 温柔"_s);
        closeTop();
    }
}

TEST_F(ChatSheetTest, GoodDeedModeShowsItsRulesAndTheTurnNotice) {
    // Being signed in is what puts the remark about the community feed into the rule below.
    signInAs(u"小林"_s);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        // The callback holds a reference to this local, so the sheet has to be closed before the
        // pass ends.
        int granted = 0;
        openAiChat(root.get(), {.goodDeed = true, .onGoodDeed = [&] { ++granted; }});  // not awaited
        clock.advanceInFrames(400);
        spin(20);
        ZuzuChatSheet* sheet = onTop<ZuzuChatSheet>();
        ASSERT_NE(sheet, nullptr);
        EXPECT_EQ(sheet->subtitleText(), u"分享好事 · 转运一次"_s);
        auto* rule = sheet->findChild<ZuzuNotice*>(u"zuzu-deed-rule"_s);
        ASSERT_NE(rule, nullptr);
        EXPECT_TRUE(rule->text().contains(u"同步到社区动态"_s)) << "a signed-in user is told the deed goes public";
        shots(u"zuzu-deed-welcome"_s, dark);
        // The review answers with one JSON verdict in a plain completion, not with a stream.
        gw.complete(uR"({"pass":true,"reply":"这件事很暖。"})"_s);
        sheet->field()->setText(u"帮同学带了饭"_s);
        // send() takes its text from the controller, so the input is set there as well as in the
        // visible field.
        sheet->controller().setInput(u"帮同学带了饭"_s);
        sheet->controller().send();
        ASSERT_TRUE(waitUntil([&] { return !sheet->controller().busy(); }));
        clock.advanceInFrames(100);
        EXPECT_EQ(granted, 1);
        EXPECT_TRUE(sheet->noticeTexts().contains(u"转运机会 +1 · 关掉对话，回签卡点「再抽一签」"_s));
        EXPECT_NE(named<TovraButton>(sheet, u"同步到社区"_s), nullptr) << "the post waits for the user";
        shots(u"zuzu-deed-passed"_s, dark);
        closeTop();
    }
}

TEST(ZuzuLocalImageView, DecodesDataUrlsOrShowsTheBrokenBox) {
    // A real PNG is encoded in memory, so the good case goes through the same decoding as any
    // picture.
    QImage red(40, 30, QImage::Format_RGB32);
    red.fill(Qt::red);
    QByteArray png;
    QBuffer buf(&png);
    buf.open(QIODevice::WriteOnly);
    red.save(&buf, "PNG");
    // A picture needs a comma, a Base64 part and bytes that form an image. The last case, QUJD,
    // decodes to the three letters ABC and so fails only at the final step.
    struct Case {
        QString url;
        bool picture;
    } cases[] = {
        {u"data:image/png;base64,"_s + QString::fromLatin1(png.toBase64()), true},
        {QString::fromLatin1(png.toBase64()), false},  // no comma
        {u"data:image/png;base64,***"_s, false},
        {u"data:image/png;base64,QUJD"_s, false},  // Base64, but no picture
    };
    for (const Case& c : cases) {
        ZuzuLocalImage img(c.url, 178, 132);
        // Only the first 30 characters are printed, to keep a whole encoded picture out of the
        // test output.
        EXPECT_EQ(img.hasPicture(), c.picture) << c.url.left(30).toStdString();
    }
}
