// The chat sheet's rules without the sheet: height and subtitle, sending and
// streaming, failures, "新对话", drafts that only a confirmation writes, the
// good-deed mode, dictation's tap and hold, and the picked image's size.
#include <gtest/gtest.h>

#include <QBuffer>
#include <QFile>
#include <QImage>
#include <QJsonArray>
#include <QRandomGenerator>

#include "assistant/speech_input.h"
#include "assistant/zuzu_actions.h"
#include "assistant/zuzu_chat_controller.h"
#include "assistant/zuzu_good_deed.h"
#include "assistant/zuzu_persona.h"
#include "assistant_test_support.h"
#include "services/media.h"
#include "support/app_state_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_gateway.h"

using namespace tovra::test;
using namespace assistant_test;
using namespace Qt::StringLiterals;

namespace {

// Exercises the chat controller with no widgets: a test queues a gateway reply, sets input or a
// picture, calls send(), waits until the controller is no longer busy and then reads the messages.
// Messages are shared handles that change in place while a reply streams in, and the conversation
// is kept outside the controller, so it survives one being destroyed. Drafts and good-deed posts
// become real only through a separate confirming call. Speech, the image picker and the clock are
// replaced by scripted ones, which makes the hold, the watchdog and a cancelled pick repeatable.
class ChatControllerTest : public ChatFixture {
protected:
    void TearDown() override {
        // The picker is shared by the process, so it is removed before the next test.
        MediaService::setPickerForTests(nullptr);
        ChatFixture::TearDown();
    }
    // send() sets busy before it returns, so calling this right after it cannot finish too early.
    // A failed ASSERT leaves only this helper, and the test goes on.
    static void settle(ZuzuChatController& ctl) { ASSERT_TRUE(waitUntil([&] { return !ctl.busy(); })); }
};

// Stands in for the file dialog: it answers with the given path, and an empty optional means the
// user cancelled.
class PathPicker : public MediaPicker {
public:
    explicit PathPicker(std::optional<QString> path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickImageFile() override { co_return m_path; }

private:
    std::optional<QString> m_path;
};

}  // namespace

// The cases fit nine tenths of the screen rounded down, at least 360, but no more than the room
// above the keyboard. So 844 gives 759, 380 is raised from 342 to 360, 300 stays at 300 because
// there is no more room, and a keyboard taller than the screen gives 0, not a negative height.
TEST(ChatRules, SheetHeight) {
    struct Case {
        int screen, keyboard, height;
    } cases[] = {
        {1000, 0, 900}, {844, 0, 759}, {768, 0, 691}, {900, 600, 300},  // a tall keyboard leaves 300
        {400, 0, 360},  {380, 0, 360}, {300, 0, 300}, {500, 800, 0},
    };
    for (const Case& c : cases)
        EXPECT_EQ(ZuzuChatController::sheetHeight(c.screen, c.keyboard), c.height) << c.screen << " " << c.keyboard;
}

// A persona of blanks counts as none, and a trailing space does not stop a preset from being
// recognised. Good-deed mode comes first, whatever the persona.
TEST(ChatRules, Subtitle) {
    struct Case {
        bool deed;
        QString persona;
        QString subtitle;
    } cases[] = {
        {false, QString(), u"嘴硬心软 · 极速回答"_s},
        {false, u"   "_s, u"嘴硬心软 · 极速回答"_s},
        {false, ZuzuPersona::presets()[3].second + u" "_s, u"性格 · 理性"_s},
        {false, u"像猫一样说话"_s, u"性格 · 自定义"_s},
        {true, u"像猫一样说话"_s, u"分享好事 · 转运一次"_s},
    };
    for (const Case& c : cases) EXPECT_EQ(ZuzuChatController::subtitleFor(c.deed, c.persona), c.subtitle) << c.persona.toStdString();
    EXPECT_EQ(ZuzuChatController::suggestions().size(), 6);
}

TEST_F(ChatControllerTest, StreamsIntoOneBubbleThenClears) {
    ZuzuChatController ctl;
    // The 150 ms pause keeps the two chunks apart; arriving together, they could show up as a
    // single change.
    gw.stream({TestGateway::delta(u"你"_s), TestGateway::delta(u"好呀"_s)}, {.pausesMs = {0, 150}});
    QStringList seen;  // the reply's text at every change the sheet is told of
    // The signal also fires for other changes, so a text is noted only when it differs from the
    // last one.
    QObject::connect(&ctl, &Notifier::changed, [&] {
        if (ctl.messages().size() == 2 && (seen.isEmpty() || seen.last() != ctl.messages()[1]->text))
            seen << ctl.messages()[1]->text;
    });
    ctl.setInput(u"  在吗 "_s);
    ctl.send();
    // Both the user's message and the empty pending reply exist as soon as send() returns, before
    // anything has arrived.
    ASSERT_EQ(ctl.messages().size(), 2);
    EXPECT_EQ(ctl.messages()[0]->text, u"在吗"_s);
    EXPECT_TRUE(ctl.messages()[1]->pending);
    EXPECT_TRUE(ctl.busy());
    EXPECT_EQ(ctl.input(), QString());
    // While the reply runs another send and "新对话" are ignored.
    ctl.send(u"还在吗"_s);
    ctl.clear();
    EXPECT_EQ(ctl.messages().size(), 2);
    settle(ctl);
    EXPECT_EQ(ctl.messages()[1]->text, u"你好呀"_s);
    // The leading empty string is the pending bubble before the first chunk. Each later text holds
    // the whole reply so far, not just the new piece.
    EXPECT_EQ(seen, (QStringList{QString(), u"你"_s, u"你好呀"_s})) << "the bubble grows chunk by chunk";
    EXPECT_FALSE(ctl.messages()[1]->pending);
    // The request: the chat's system text with the action rules, then the user's message.
    const QJsonArray sent = gw.lastBody().value(u"messages").toArray();
    EXPECT_TRUE(sent[0].toObject().value(u"content").toString().contains(ZuzuActions::rulesText()));
    EXPECT_EQ(sent.last().toObject().value(u"content").toString(), u"在吗"_s);
    EXPECT_TRUE(gw.lastBody().value(u"stream").toBool());
    // The conversation outlives the sheet; "新对话" empties it.
    { ZuzuChatController again; EXPECT_EQ(again.messages().size(), 2); }
    ctl.clear();
    EXPECT_TRUE(ctl.messages().isEmpty());
}

TEST_F(ChatControllerTest, AFailureReplacesThePartialText) {
    ZuzuChatController ctl;
    // Three chunks arrive and then the connection breaks inside the reply. The bubble must end
    // with the connection message alone, with none of 一二三 left in front of it.
    gw.reply({.headers = {{"Content-Type", "text/event-stream"}},
              .body = TestGateway::delta(u"一"_s) + TestGateway::delta(u"二"_s) + TestGateway::delta(u"三"_s),
              .closeMidReply = true});
    ctl.send(u"数到十"_s);
    settle(ctl);
    EXPECT_EQ(ctl.messages()[1]->text, QString::fromUtf16(AiTexts::connection));
    // When the error body carries an err text, that text is shown. It lands in message 3, as the
    // second exchange adds messages 2 and 3.
    gw.reply({.status = 429, .body = R"({"err":"慢一点"})"});
    ctl.send(u"再来"_s);
    settle(ctl);
    EXPECT_EQ(ctl.messages()[3]->text, u"慢一点"_s);
}

TEST_F(ChatControllerTest, BlankSendsAndSuggestionsLeaveThePictureOut) {
    ZuzuChatController ctl;
    ctl.setInput(u"   "_s);
    ctl.send();
    EXPECT_TRUE(ctl.messages().isEmpty());
    EXPECT_EQ(ctl.input(), u"   "_s) << "the field keeps its blanks";
    // Put straight into the session, where pickImage() leaves its result.
    ctl.session().pickedImage = u"data:image/jpeg;base64,QQ=="_s;
    gw.stream({TestGateway::delta(u"吃面"_s)});
    // Text passed to send() goes out by itself. The waiting picture is not attached but is still
    // dropped, so it cannot slip into a later message.
    ctl.send(ZuzuChatController::suggestions()[3]);
    settle(ctl);
    EXPECT_EQ(ctl.messages()[0]->text, u"今天吃什么？"_s);
    EXPECT_FALSE(ctl.messages()[0]->imageUrl);
    EXPECT_FALSE(ctl.session().pickedImage) << "the picked image goes with the send";
    // A picture alone is a message too, and carries the image.
    ctl.session().pickedImage = u"data:image/jpeg;base64,QQ=="_s;
    gw.stream({TestGateway::delta(u"看到了"_s)});
    ctl.send();
    settle(ctl);
    ASSERT_TRUE(ctl.messages()[2]->imageUrl);
    // With a picture the content is an array of parts instead of a string. There is one part here,
    // because an empty text adds none.
    const QJsonArray parts = gw.lastBody().value(u"messages").toArray().last().toObject().value(u"content").toArray();
    ASSERT_EQ(parts.size(), 1);
    EXPECT_EQ(parts[0].toObject().value(u"type").toString(), u"image_url"_s);
}

TEST_F(ChatControllerTest, DraftsWaitAndOnlyAConfirmWrites) {
    ZuzuChatController ctl;
    streamReply(u"好的，都帮你拟好了。\n"
                u"[[TODO]]{\"title\":\"交房租\",\"kind\":\"quick\",\"at\":null}\n"
                u"```ledger\n{\"entries\":[{\"kind\":\"expense\",\"amount\":35,\"category\":\"餐饮\",\"note\":\"午饭\"},"
                u"{\"kind\":\"expense\",\"amount\":6,\"category\":\"交通\",\"note\":\"地铁\"}]}\n```"_s);
    ctl.send(u"午饭 35，地铁 6 块，再提醒我交房租"_s);
    settle(ctl);
    ZuzuMessage reply = ctl.messages()[1];
    EXPECT_EQ(reply->text, u"好的，都帮你拟好了。"_s);
    EXPECT_EQ(reply->draftState, ZuzuDraftState::waiting);
    const QList<ZuzuDraftLine> lines = ZuzuActions::draftLines(reply->drafts);
    ASSERT_EQ(lines.size(), 3);
    EXPECT_EQ(lines[0].tag, u"待办"_s);
    EXPECT_TRUE(lines[1].label.startsWith(u"支出 ¥35 · 餐饮 · 午饭"_s)) << lines[1].label.toStdString();
    EXPECT_TRUE(LedgerStore::instance().entries().isEmpty());
    EXPECT_TRUE(TodoStore::instance().tasks().isEmpty());

    // A decision names the store and the position within it, not the position in the list shown.
    waitTask(ctl.confirmDraft(reply, ZuzuDraftOutcome::Feature::ledger, 0));
    ASSERT_EQ(LedgerStore::instance().entries().size(), 1);
    EXPECT_EQ(LedgerStore::instance().entries()[0].amountCents(), 3500);
    EXPECT_EQ(reply->draftState, ZuzuDraftState::waiting) << "two drafts still wait";
    EXPECT_TRUE(reply->text.endsWith(u"已记账：支出 ¥35 · 餐饮 · 午饭"_s)) << reply->text.toStdString();
    // Index 0 again, but now the 地铁 entry: the confirmed one has left the list, and indexes count
    // only the drafts still waiting.
    ctl.discardDraft(reply, ZuzuDraftOutcome::Feature::ledger, 0);
    ctl.discardDraft(reply, ZuzuDraftOutcome::Feature::todo, 0);
    EXPECT_EQ(LedgerStore::instance().entries().size(), 1);
    EXPECT_TRUE(TodoStore::instance().tasks().isEmpty());
    // One draft was written and the others discarded. Once none is left, a single saved one is
    // enough for done.
    EXPECT_EQ(reply->draftState, ZuzuDraftState::done);
    // A stale decision changes nothing.
    waitTask(ctl.confirmDraft(reply, ZuzuDraftOutcome::Feature::ledger, 0));
    EXPECT_EQ(LedgerStore::instance().entries().size(), 1);
}

TEST_F(ChatControllerTest, AClosedSheetOffersNoDrafts) {
    auto ctl = std::make_unique<ZuzuChatController>();
    streamReply(u"```ledger\n{\"entries\":[{\"kind\":\"expense\",\"amount\":9,\"category\":\"餐饮\"}]}\n```"_s, {300});
    ctl->send(u"记 9 块"_s);
    // Keeps the message alive beyond the controller, so the reply can still be watched after the
    // sheet is gone.
    ZuzuMessage reply = ctl->messages()[1];
    // Destroying the controller while its reply is still running is what closing the sheet amounts
    // to here.
    ctl.reset();
    // The first chunk already ends "pending", so wait for the finished reply:
    // the fence goes only once the whole text has been read.
    ASSERT_TRUE(waitUntil([&] { return !reply->pending && !reply->text.isEmpty() && !reply->text.contains(u"```"_s); }));
    EXPECT_EQ(reply->draftState, ZuzuDraftState::none);
    EXPECT_FALSE(reply->text.contains(u"```"_s));
    EXPECT_TRUE(LedgerStore::instance().entries().isEmpty());
}

TEST_F(ChatControllerTest, GoodDeedReviewsUntilAPassThenPostsWithThePicture) {
    signInAs(u"小林"_s);
    // Left over from an earlier good deed; a new controller in this mode must not show it.
    ZuzuChatSession::deedHistory().append(ZuzuChatSession::addUser(u"上次的"_s, std::nullopt));
    // Declared before the controller, whose callback refers to it, so it also outlives it.
    int granted = 0;
    ZuzuChatController ctl({.goodDeed = true, .onGoodDeed = [&] { ++granted; }});
    EXPECT_TRUE(ctl.messages().isEmpty()) << "every good-deed opening starts fresh";
    // A failed review shows the reply and grants nothing, and the next message is reviewed again.
    gw.complete(uR"({"pass":false,"reply":"说说帮了谁？"})"_s);
    ctl.send(u"我今天背了单词"_s);
    settle(ctl);
    EXPECT_FALSE(ctl.deedPassed());
    EXPECT_EQ(ctl.messages()[1]->text, u"说说帮了谁？"_s);

    const QString picture = u"data:image/jpeg;base64,QQ=="_s;
    gw.complete(uR"({"pass":true,"reply":"真暖"})"_s);
    ctl.session().pickedImage = picture;
    ctl.setInput(u"帮邻居搬了米"_s);
    ctl.send();
    settle(ctl);
    EXPECT_TRUE(ctl.deedPassed());
    EXPECT_EQ(granted, 1);
    // The pass adds a confirmation as the last message. It carries the prepared post, including
    // the picture, which by now has left the session.
    ZuzuMessage confirmation = ctl.messages().last();
    ASSERT_TRUE(confirmation->deedPost);
    EXPECT_EQ(confirmation->deedPost->images, QStringList{picture});
    // Counts POST requests only, because reading the feed may use the same path.
    auto postsMade = [this] {
        QList<HttpRequest> out;
        for (const HttpRequest& r : requestsTo("/plenkapi/api/posts"))
            if (r.method == "POST") out.append(r);
        return out;
    };
    EXPECT_TRUE(postsMade().isEmpty()) << "nothing is public before the user says so";

    // The route has to exist before publishDeed() sends its request.
    server.route("POST", "/plenkapi/api/posts", {.body = R"({"post":{"id":"p1","text":"x"}})"});
    waitTask(ctl.publishDeed(confirmation));
    const auto posts = postsMade();
    ASSERT_EQ(posts.size(), 1);
    // The post is the user's own sentence with a fixed heading, not the model's answer.
    EXPECT_EQ(posts[0].json().toObject().value(u"text").toString(), u"今日好事：帮邻居搬了米"_s);
    EXPECT_EQ(posts[0].json().toObject().value(u"imgs").toArray().at(0).toString(), picture);
    EXPECT_EQ(confirmation->deedPost->state, ZuzuDeedPost::State::published);

    // After the pass the chat answers instead of reviewing.
    gw.stream({TestGateway::delta(u"不客气"_s)});
    // Answered by a stream where the review used a plain completion. The grant count stays at 1,
    // so talking on earns nothing more.
    ctl.send(u"谢谢"_s);
    settle(ctl);
    EXPECT_EQ(ctl.messages().last()->text, u"不客气"_s);
    EXPECT_EQ(granted, 1);
    ctl.clear();
    EXPECT_FALSE(ctl.deedPassed()) << "新对话 starts the review again";
}

TEST_F(ChatControllerTest, DictationTapHoldAndTypedText) {
    ScriptedSpeech speech;
    // Drives the hold timer and the listening watchdog, so their limits can be hit to the
    // millisecond.
    SteppingAnimationDriver clock;
    ZuzuChatController ctl;
    QStringList toasts;
    QObject::connect(&ctl, &ZuzuChatController::toastRequested, [&](const QString& t) { toasts << t; });

    // A tap shorter than the hold starts dictation; results follow the typed text.
    ctl.setInput(u"提醒我 "_s);
    ctl.micDown();
    // One millisecond short of a hold, so the release makes this a tap.
    clock.advance(ZuzuChatController::kHoldMs - 1);
    EXPECT_FALSE(ctl.listening());
    ctl.micUp();
    // A tap arrives after the release, and it is this call that starts dictation.
    ctl.micTap();
    ASSERT_TRUE(ctl.listening());
    speech.script->results(u"买菜"_s, false);
    EXPECT_EQ(ctl.input(), u"提醒我 买菜"_s);
    // Each result replaces the one before it and stays behind the typed 提醒我, so the words are not
    // doubled. The blanks around the final result are trimmed.
    speech.script->results(u" 买菜和水果 "_s, true);
    EXPECT_EQ(ctl.input(), u"提醒我 买菜和水果"_s);
    EXPECT_FALSE(ctl.listening()) << "a final result ends listening";

    // A hold dictates while held and stops on release; the tap after it does nothing.
    ctl.micDown();
    clock.advance(ZuzuChatController::kHoldMs);
    EXPECT_TRUE(ctl.heldDown());
    EXPECT_TRUE(ctl.listening());
    EXPECT_EQ(speech.script->listens, 2);
    ctl.micUp();
    EXPECT_FALSE(ctl.listening());
    // Only the release of the hold called stop. The first dictation ended by itself with its final
    // result.
    EXPECT_EQ(speech.script->stops, 1);
    // Letting go of a hold also produces a tap, and it must be swallowed or dictation would start
    // again at once. The listen count stays at 2.
    ctl.micTap();
    EXPECT_FALSE(ctl.listening());
    EXPECT_EQ(speech.script->listens, 2);

    // Nothing heard for four seconds: the toast, and listening ends.
    speech.script->status = u"listening"_s;
    ctl.micTap();
    ASSERT_TRUE(ctl.listening());
    // No result comes in after the tap, so the watchdog runs out.
    clock.advance(SpeechInput::kWatchdogMs);
    EXPECT_FALSE(ctl.listening());
    EXPECT_EQ(toasts, QStringList{ZuzuChatController::kNotHeard});

    // A reply running or an image being picked keep the microphone still.
    ctl.session().busy = true;
    ctl.micTap();
    ctl.micDown();
    clock.advance(1000);
    EXPECT_FALSE(ctl.listening());
    ctl.session().busy = false;
    // Ends the press begun above, so no hold is left open.
    ctl.micUp();
}

TEST_F(ChatControllerTest, OnThisMachineTheMicrophoneSaysItIsUnavailable) {
    // With no recognizer installed, asking for dictation has to end in a toast instead of a
    // listening state that hears nothing.
    SpeechInput::setRecognizer(nullptr);
    ZuzuChatController ctl;
    QStringList toasts;
    QObject::connect(&ctl, &ZuzuChatController::toastRequested, [&](const QString& t) { toasts << t; });
    waitTask(ctl.toggleVoiceTask());
    EXPECT_FALSE(ctl.listening());
    EXPECT_EQ(toasts, QStringList{ZuzuChatController::kNoVoice});
    SpeechInput::setRecognizer(nullptr);
}

TEST_F(ChatControllerTest, APickedPictureIsMadeSmall) {
    // A noisy 3000 x 2000 picture: the worst case for the byte budget.
    QImage big(3000, 2000, QImage::Format_RGB32);
    // A fixed seed gives the same noise, and so the same compressed size, on each run.
    QRandomGenerator rng(7);
    for (int y = 0; y < big.height(); ++y) {
        // Format_RGB32 stores one 32-bit QRgb per pixel, which is what makes this cast valid. Red
        // is noise, while green and blue are smooth ramps.
        auto* row = reinterpret_cast<QRgb*>(big.scanLine(y));
        for (int x = 0; x < big.width(); ++x) row[x] = qRgb(int(rng.bounded(256)), (x * 255) / 3000, (y * 255) / 2000);
    }
    const QString path = tempPath(u"big.png"_s);
    ASSERT_TRUE(big.save(path));
    const QString broken = tempPath(u"broken.png"_s);
    {
        // The block closes the file, so its content is on disk before the picker hands out the
        // path.
        QFile f(broken);
        ASSERT_TRUE(f.open(QIODevice::WriteOnly));
        f.write("not a picture");
    }
    struct Case {
        std::optional<QString> path;
        bool picked;
        QStringList toasts;
    } cases[] = {
        {path, true, {}},
        {std::nullopt, false, {}},  // cancelled: nothing, no toast
        {broken, false, {ZuzuChatController::kImageFailed}},
    };
    for (const Case& c : cases) {
        MediaService::setPickerForTests(std::make_unique<PathPicker>(c.path));
        ZuzuChatController ctl;
        QStringList toasts;
        QObject::connect(&ctl, &ZuzuChatController::toastRequested, [&](const QString& t) { toasts << t; });
        waitTask(ctl.pickImage());
        // The flag has to fall after success, cancelling and failure alike, or picking would stay
        // blocked.
        EXPECT_FALSE(ctl.session().pickingImage);
        EXPECT_EQ(ctl.session().pickedImage.has_value(), c.picked);
        EXPECT_EQ(toasts, c.toasts);
        if (!ctl.session().pickedImage) continue;
        const QString url = *ctl.session().pickedImage;
        EXPECT_TRUE(url.startsWith(u"data:image/jpeg;base64,"_s));
        const QByteArray jpeg = QByteArray::fromBase64(url.mid(url.indexOf(u',') + 1).toLatin1());
        // The limit is on the JPEG itself. The Base64 text in the URL is about a third longer.
        EXPECT_LE(jpeg.size(), ZuzuChatController::kImageLimit);
        QImage back;
        ASSERT_TRUE(back.loadFromData(jpeg));
        EXPECT_LE(std::max(back.width(), back.height()), ZuzuChatController::kImageMaxSide);
        // The source is 3:2, so twice the width equals three times the height. Rounding a side to
        // whole pixels shifts this a little: 1000 x 667 gives 2000 against 2001.
        EXPECT_LE(std::abs(back.width() * 2 - back.height() * 3), 3) << "the shape is kept";
    }
}
