#pragma once
// Shared set-up of the assistant tests: fresh planner and ledger stores over
// fresh preferences, and a calendar of our own in place of the store.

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

class StoresFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Notifications::resetForTests();
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        tovra::test::waitTask(TodoStore::instance().ensureInit());
        tovra::test::waitTask(LedgerStore::instance().ensureInit());
        AssistantCalendar::install(&calendar);
    }
    void TearDown() override {
        AssistantCalendar::install(nullptr);
        TodoStore::instance().resetForTests();
        LedgerStore::instance().resetForTests();
        Notifications::resetForTests();
        AppFixture::TearDown();
    }
    static TodoStore& todo() { return TodoStore::instance(); }
    static LedgerStore& ledger() { return LedgerStore::instance(); }

    FakeCalendar calendar;
};

}  // namespace assistant_test
