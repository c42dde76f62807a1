// The back end's scripted AI gateway: off unless asked for, every reply kind
// the app reads comes back readable and marked as the stand-in's, and the
// chat's whole path runs through it: ask, stream, confirm a ledger draft,
// find the entry in the ledger.
#include <QJsonArray>

#include "assistant/ai_service.h"
#include "assistant/assistant_calendar.h"
#include "assistant/zuzu_actions.h"
#include "assistant/zuzu_chat_controller.h"
#include "calendar/calendar_ai.h"
#include "calendar/calendar_store.h"
#include "devserver_fixture.h"
#include "ledger/ledger_ai.h"
#include "ledger/ledger_store.h"
#include "services/notifications.h"
#include "todo/todo_store.h"

using namespace devserver_test;
using namespace Qt::StringLiterals;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Visible text is tested for containing this mark rather than for equality, so the rest of the
// scripted wording can change freely.
const QString kStandInMark = u"本地开发替身"_s;

class ScriptedGatewayTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        // The server held so far is dropped before another starts with the gateway switched on.
        // The URL has to be read after that, from the new server.
        server.reset();
        startServer({.memory = true, .passwordIterations = 1000, .scriptedGateway = true});
        AiService::setGatewayUrl(server->aiGatewayUrl());
        Notifications::resetForTests();
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        CalendarStore::instance().resetForTests();
        // The stores load asynchronously, so both are waited for before a test reads or writes
        // them.
        waitTask(TodoStore::instance().ensureInit());
        waitTask(LedgerStore::instance().ensureInit());
        CalendarAi::install();
        // The history is static and outlives any one controller; left over messages would
        // otherwise precede the next test's first ask.
        ZuzuChatSession::history().clear();
    }
    void TearDown() override {
        ZuzuChatSession::history().clear();
        AssistantCalendar::install(nullptr);
        AiService::setGatewayUrl({});
        CalendarStore::instance().resetForTests();
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        Notifications::resetForTests();
        DevServerFixture::TearDown();
    }
    // Sends one line and returns the newest message once the controller is idle. A timeout is only
    // recorded, because a gtest ASSERT cannot be used in a function that returns a value.
    ZuzuMessage ask(ZuzuChatController& ctl, const QString& text) {
        ctl.send(text);
        EXPECT_TRUE(waitUntil([&] { return !ctl.busy(); }));
        return ctl.messages().last();
    }
};

}  // namespace

TEST_F(ScriptedGatewayTest, AskStreamConfirmAndFindItInTheLedger) {
    ZuzuChatController ctl;
    ZuzuMessage reply = ask(ctl, u"午饭 35 块，记一下"_s);
    EXPECT_TRUE(reply->text.contains(kStandInMark)) << reply->text.toStdString();
    EXPECT_FALSE(reply->text.contains(u"```"_s)) << "the block became a draft";
    ASSERT_EQ(reply->draftState, ZuzuDraftState::waiting);
    ASSERT_EQ(reply->drafts.entries.size(), 1);
    // A draft must stay out of the ledger until it is confirmed; this is the check before the
    // confirm call below.
    EXPECT_TRUE(LedgerStore::instance().entries().isEmpty());
    waitTask(ctl.confirmDraft(reply, ZuzuDraftOutcome::Feature::ledger, 0));
    const QList<LedgerEntry> entries = LedgerStore::instance().entries();
    ASSERT_EQ(entries.size(), 1);
    // Amounts are kept in cents: the 35 in the message becomes 35 × 100 = 3500.
    EXPECT_EQ(entries[0].amountCents(), 3500);
    EXPECT_EQ(entries[0].kind(), LedgerKind::expense);
    EXPECT_EQ(entries[0].source(), LedgerSource::zuzu);
    EXPECT_EQ(LedgerStore::instance().categoryOf(entries[0].categoryId(), LedgerKind::expense).name, u"餐饮"_s);
}

TEST_F(ScriptedGatewayTest, EveryChatKindBecomesItsDrafts) {
    // One controller serves all the cases, so each reply comes after the earlier asks, and its
    // counts must reflect the latest ask alone.
    ZuzuChatController ctl;
    struct Case {
        const char16_t* ask;
        int todos, marks, entries;
    } cases[] = {
        {u"你好", 0, 0, 0},
        {u"记个 12 月 5 日的生日", 0, 1, 0},
        {u"提醒我给绿萝浇水", 1, 0, 0},
        {u"演示", 1, 0, 2},
    };
    for (const Case& c : cases) {
        ZuzuMessage reply = ask(ctl, QString::fromUtf16(c.ask));
        const std::string tag = QString::fromUtf16(c.ask).toStdString();
        EXPECT_TRUE(reply->text.contains(kStandInMark)) << tag;
        EXPECT_EQ(reply->drafts.todos.size(), c.todos) << tag;
        EXPECT_EQ(reply->drafts.marks.size(), c.marks) << tag;
        EXPECT_EQ(reply->drafts.entries.size(), c.entries) << tag;
    }
    EXPECT_TRUE(TodoStore::instance().tasks().isEmpty());
    EXPECT_TRUE(LedgerStore::instance().entries().isEmpty());
}

TEST_F(ScriptedGatewayTest, OneShotKindsAreReadableAndMarked) {
    const auto pass = waitTask(AiService::reviewGoodDeed(std::nullopt, u"帮邻居奶奶提菜上楼"_s));
    ASSERT_TRUE(pass);
    EXPECT_TRUE(pass->pass);
    EXPECT_TRUE(pass->reply.contains(kStandInMark));
    const auto fail = waitTask(AiService::reviewGoodDeed(std::nullopt, u"今天背了单词"_s));
    // A refusal is still a reply that was read: the optional holds a value, and its verdict is
    // false.
    ASSERT_TRUE(fail);
    EXPECT_FALSE(fail->pass);

    // The payload is far too short to be a photo, so the amount, 2350 cents or 23.50, has to come
    // from the script.
    const QList<LedgerDraft> receipt =
        waitTask(LedgerAi::parseReceipt(u"data:image/jpeg;base64,QQ=="_s, LedgerStore::instance().categories()));
    ASSERT_EQ(receipt.size(), 1);
    EXPECT_EQ(receipt[0].amountCents, 2350);
    EXPECT_TRUE(receipt[0].note.contains(kStandInMark));

    const auto poem = waitTask(AiService::suggestPoem(u"月"_s, {u"床前明月光"_s}));
    ASSERT_TRUE(poem);
    EXPECT_TRUE(poem->line.contains(u'月'));
    EXPECT_NE(poem->line, u"床前明月光"_s) << "a used line is not offered again";
    EXPECT_TRUE(poem->title.contains(kStandInMark));
    // Comparing with a filled optional separates a real verdict from no answer, which would be an
    // empty optional.
    EXPECT_EQ(waitTask(AiService::verifyPoem(u"海上生明月"_s, u"月"_s)), std::optional<bool>(true));
    // The chain continues from the last character: 一心一意 ends in 意, so the answer starts with 意.
    EXPECT_EQ(waitTask(AiService::suggestIdiom(u"意"_s, u"一心一意"_s, u"yi"_s, {u"一心一意"_s})),
              std::optional<QString>(u"意气风发"_s));
    EXPECT_EQ(waitTask(AiService::verifyIdiom(u"持之以恒"_s)), std::optional<bool>(true));
    EXPECT_EQ(waitTask(AiService::verifyIdiom(u"好"_s)), std::optional<bool>(false));

    // This prompt matches none of the kinds above and still gets a marked reply.
    const QString other = waitTask(AiService::completeContent(OrderedJson(u"随便说点"_s), 100, u"你是助手"_s, 0.5));
    EXPECT_TRUE(other.contains(kStandInMark));
}

// Built on the base fixture directly, so the SetUp above, which turns the gateway on, does not
// run.
TEST_F(DevServerFixture, WithoutTheOptionThereIsNoGateway) {
    const RawReply r = raw("POST", u"/api/ai"_s, R"({"stream":false,"messages":[]})");
    EXPECT_EQ(r.status, 404);
}
