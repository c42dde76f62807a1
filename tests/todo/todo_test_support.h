#pragma once
// Shared set-up of the planner tests: a fresh store over fresh preferences,
// its notifications counted, and a guard that runs a test in another zone.

#include <QJsonDocument>
#include <QJsonObject>
#include <QObject>
#include <cstdlib>
#include <ctime>

#include "services/notifications.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/wait_task.h"
#include "todo/todo_store.h"

namespace todo_test {

// The process's local zone for one scope (Qt's local time follows TZ).
class ZoneGuard {
public:
    explicit ZoneGuard(const char* zone) {
        // m_old stays empty when TZ was unset, so the destructor can remove the variable instead
        // of leaving an empty one behind.
        if (const char* old = std::getenv("TZ")) m_old = QByteArray(old);
        qputenv("TZ", zone);
        tzset();
    }
    ~ZoneGuard() {
        if (m_old) qputenv("TZ", *m_old);
        else qunsetenv("TZ");
        tzset();
    }

private:
    std::optional<QByteArray> m_old;
};

class StoreFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        Notifications::resetForTests();
        store().resetForTests();
        // Connected after the reset, so notes counts only changes made by the test itself.
        QObject::connect(&store(), &TodoStore::changed, &m_ctx, [this] { ++notes; });
    }
    void TearDown() override {
        QObject::disconnect(&store(), nullptr, &m_ctx, nullptr);
        store().resetForTests();
        TodoStore::setRemindersInTests(false);
        TodoStore::setRunsForTests(std::nullopt, std::nullopt);
        Notifications::resetForTests();
        AppFixture::TearDown();
    }
    static TodoStore& store() { return TodoStore::instance(); }
    static void seed(const QByteArray& json) { tovra::test::waitTask(Prefs::setString(TodoStore::kPrefKey, QString::fromUtf8(json))); }
    // Yields an empty object when nothing is stored or the text is not a JSON object.
    static QJsonObject stored() {
        return QJsonDocument::fromJson(Prefs::getString(TodoStore::kPrefKey).value_or(QString()).toUtf8()).object();
    }
    void init() { tovra::test::waitTask(store().ensureInit()); }
    void flush() { tovra::test::waitTask(store().syncedDocument().flushWrites()); }

    // The time given serves as both due time and reminder time.
    static TodoTask make(const QString& title, TodoKind kind = TodoKind::task, const QDateTime& at = {}) {
        TodoTaskInput in;
        in.title = title;
        in.kind = kind;
        in.dueAt = at;
        in.remindAt = at;
        return store().createTask(in);
    }

    int notes = 0;
    QObject m_ctx;
};

}  // namespace todo_test
