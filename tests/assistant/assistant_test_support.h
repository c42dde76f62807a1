#pragma once
// Shared set-up of the assistant tests: fresh planner and ledger stores over
// fresh preferences, and a calendar of our own in place of the store.

#include <QCoreApplication>
#include <QJsonDocument>
#include <QJsonObject>
#include <stdexcept>

#include "assistant/assistant_calendar.h"
#include "ledger/ledger_store.h"
#include "services/notifications.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "todo/todo_store.h"

namespace assistant_test {

// Marks in memory; "[[CAL]]" lines read for their title, date, kind and
// yearly flag; saving fails for the titles in failTitles.
class FakeCalendar : public AssistantCalendar {
public:
    void ensureInit() override { ++inits; }
    QList<CalendarMark> marks() const override { return list; }
    QString contextFor(const QList<CalendarMark>& marks, const QDateTime& now) const override {
        return QStringLiteral("当前日期：%1\n标记 %2 个\n").arg(now.date().toString(Qt::ISODate)).arg(marks.size());
    }
    CalendarParsedReply parseReply(const QString& reply) const override {
        CalendarParsedReply out;
        QStringList kept;
        for (const QString& line : reply.split(u'\n')) {
            const qsizetype at = line.indexOf(QStringLiteral("[[CAL]]"));
            if (at < 0) {
                kept.append(line);
                continue;
            }
            const QJsonObject o = QJsonDocument::fromJson(line.mid(at + 7).trimmed().toUtf8()).object();
            const QDate day = QDate::fromString(o.value(u"date").toString(), Qt::ISODate);
            const QString title = o.value(u"title").toString().trimmed();
            if (title.isEmpty() || !day.isValid()) continue;
            out.drafts.append({title, QDateTime(day, QTime(0, 0)), calendarMarkKindFromName(o.value(u"kind").toString()),
                               o.value(u"yearly").toBool(), o.value(u"note").toString().trimmed()});
        }
        out.text = kept.join(u'\n').trimmed();
        out.drafts = out.drafts.mid(0, 5);
        return out;
    }
    QCoro::Task<> saveMark(CalendarMark mark) override {
        if (failTitles.contains(mark.title)) throw std::runtime_error("日历保存失败");
        for (auto& m : list)
            if (m.id == mark.id) {
                m = mark;
                co_return;
            }
        list.append(mark);
        co_return;
    }

    QList<CalendarMark> list;
    QStringList failTitles;
    int inits = 0;
};

// Fresh planner and ledger stores with the calendar in place, and back.
inline void openTestStores(AssistantCalendar* calendar) {
    Notifications::resetForTests();
    TodoStore::instance().resetForTests();
    LedgerStore::instance().resetForTests();
    tovra::test::waitTask(TodoStore::instance().ensureInit());
    tovra::test::waitTask(LedgerStore::instance().ensureInit());
    AssistantCalendar::install(calendar);
}
inline void closeTestStores() {
    AssistantCalendar::install(nullptr);
    TodoStore::instance().resetForTests();
    LedgerStore::instance().resetForTests();
    Notifications::resetForTests();
}

class StoresFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        openTestStores(&calendar);
    }
    void TearDown() override {
        closeTestStores();
        AppFixture::TearDown();
    }
    static TodoStore& todo() { return TodoStore::instance(); }
    static LedgerStore& ledger() { return LedgerStore::instance(); }

    FakeCalendar calendar;
};

}  // namespace assistant_test

// ---- dictation

#include <QCoro/QCoroTask>

#include "assistant/speech_input.h"
#include "utilities/async_gate.h"

namespace assistant_test {

// A recogniser the test drives: how initialising ends (at once or when the
// test opens the gate), what listening does, and every call counted.
class ScriptedRecognizer : public SpeechRecognizer {
public:
    struct Script {
        int inits = 0;
        bool initResult = true;
        bool holdInit = false;          // initialising waits for initGate
        std::shared_ptr<AsyncGate> initGate;
        QString initError;              // reported through the error callback
        QString status;                 // reported as the status once listening starts
        bool throwOnListen = false;
        int listens = 0, stops = 0, cancels = 0;
        bool listening = false;
        ListenOptions options;
        ResultSink results;
        std::function<void(double)> level;
        std::function<void(const QString&)> onStatus;
    };
    explicit ScriptedRecognizer(std::shared_ptr<Script> s) : m(std::move(s)) {}

    QCoro::Task<bool> initialize(std::function<void(const QString&)> onError,
                                 std::function<void(const QString&)> onStatus) override {
        auto s = m;
        ++s->inits;
        s->onStatus = onStatus;
        if (!s->initError.isEmpty() && onError) onError(s->initError);
        if (s->holdInit) {
            s->initGate = std::make_shared<AsyncGate>();
            co_await AsyncGate::wait(s->initGate);
        }
        co_return s->initResult;
    }
    QCoro::Task<bool> hasPermission() override { co_return true; }
    QCoro::Task<> listen(ResultSink onResult, std::function<void(double)> onLevel, ListenOptions options) override {
        auto s = m;
        ++s->listens;
        s->options = options;
        s->results = std::move(onResult);
        s->level = std::move(onLevel);
        if (s->throwOnListen) throw std::runtime_error("麦克风被占用");
        s->listening = true;
        if (!s->status.isEmpty() && s->onStatus) s->onStatus(s->status);
        co_return;
    }
    QCoro::Task<> stop() override {
        ++m->stops;
        m->listening = false;
        co_return;
    }
    QCoro::Task<> cancel() override {
        ++m->cancels;
        m->listening = false;
        co_return;
    }
    bool isListening() const override { return m->listening; }

private:
    std::shared_ptr<Script> m;
};

// Installs a scripted recogniser for the test and the unavailable one after.
struct ScriptedSpeech {
    ScriptedSpeech() : script(std::make_shared<ScriptedRecognizer::Script>()) {
        SpeechInput::setRecognizer(std::make_unique<ScriptedRecognizer>(script));
    }
    // An initialisation the test held and never let go ends with the test,
    // so no call is left suspended at exit.
    ~ScriptedSpeech() {
        if (script->initGate) script->initGate->open();
        QCoreApplication::processEvents();
        SpeechInput::setRecognizer(nullptr);
    }
    std::shared_ptr<ScriptedRecognizer::Script> script;
};

// Runs a task without waiting; its result lands in the returned slot.
template <typename T>
std::shared_ptr<std::optional<T>> started(QCoro::Task<T> task) {
    auto slot = std::make_shared<std::optional<T>>();
    [](QCoro::Task<T> t, std::shared_ptr<std::optional<T>> out) -> QCoro::Task<> {
        out->emplace(co_await std::move(t));
    }(std::move(task), slot);
    return slot;
}

}  // namespace assistant_test

// ---- the chat against the loopback gateway

#include "assistant/zuzu_chat_session.h"
#include "support/app_state_fixture.h"
#include "support/test_gateway.h"

namespace assistant_test {

// Fresh stores, a calendar of our own, empty chat lists, the app state and a
// loopback gateway.
class ChatFixture : public tovra::test::AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        openTestStores(&calendar);
        ZuzuChatSession::history().clear();
        ZuzuChatSession::deedHistory().clear();
    }
    void TearDown() override {
        ZuzuChatSession::history().clear();
        ZuzuChatSession::deedHistory().clear();
        closeTestStores();
        AppStateFixture::TearDown();
    }
    // The reply split into deltas, as the gateway streams it.
    void streamReply(const QString& text, QList<int> pausesMs = {}) {
        QList<QByteArray> lines;
        for (qsizetype at = 0; at < text.size(); at += 7) lines.append(tovra::test::TestGateway::delta(text.mid(at, 7)));
        gw.stream(lines, {.pausesMs = pausesMs});
    }

    tovra::test::TestGateway gw;
    FakeCalendar calendar;
};

}  // namespace assistant_test
