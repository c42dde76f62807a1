/*
 * Puts the check-in store under a test's full control: the fakes stand in for its timers and
 * activity sources, and a test server answers its requests. A fake source changes its own data,
 * then emits a signal to tell the store. StoreFixture wires the fakes into the store singleton
 * before a test and resets it afterwards. Tests bind a guest or an account first, then draw a
 * step, start it and feed the fakes.
 */
#pragma once
// Shared set-up of the check-in tests: a fresh store over fresh preferences
// with hand-stepped timers, fake activity sources and a test back end.

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <QJsonObject>

#include "checkin/checkin_store.h"
#include "checkin/checkin_sync.h"
#include "services/api.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"
#include "toolkit/clock.h"

namespace checkin_test {

// Keeps one slot per CheckinTimer value and runs a callback when the test calls fire, so no real
// time has to pass.
class FakeTimers : public CheckinTimers {
public:
    struct Slot {
        bool active = false;
        qint64 delayMs = 0;
        std::function<void()> fire;
    };
    void start(CheckinTimer which, std::chrono::milliseconds delay, std::function<void()> fire) override {
        // Starting a timer again replaces its pending delay and callback; the history in started
        // keeps both starts.
        m_slots[int(which)] = {true, qint64(delay.count()), std::move(fire)};
        started.append({which, qint64(delay.count())});
    }
    // The slot keeps its delay after a cancel, so delayOf still reports the last one; it gives 0
    // for a timer never started.
    void cancel(CheckinTimer which) override { m_slots[int(which)].active = false; }
    bool active(CheckinTimer which) const override { return m_slots.value(int(which)).active; }
    qint64 delayOf(CheckinTimer which) const { return m_slots.value(int(which)).delayMs; }
    // Fires a pending timer; false when none is pending.
    bool fire(CheckinTimer which) {
        Slot& s = m_slots[int(which)];
        if (!s.active) return false;
        // Cleared before the call because the callback may start the same timer again; clearing it
        // afterwards would drop that new start. The callback is copied out since start overwrites
        // the slot, and an insert into the hash can move it.
        s.active = false;
        auto f = s.fire;
        f();
        return true;
    }
    QList<qint64> delaysOf(CheckinTimer which) const {
        QList<qint64> out;
        for (const auto& [w, d] : started)
            if (w == which) out.append(d);
        return out;
    }

    QHash<int, Slot> m_slots;
    QList<std::pair<CheckinTimer, qint64>> started;
};

class FakePlanner : public CheckinPlannerSource {
public:
    QList<CheckinDoneTask> doneTasks() const override { return tasks; }
    void finish(const QString& id, qint64 at) {
        // Stored before the signal, so a slot that runs directly and reads doneTasks already finds
        // the task.
        tasks.append({id, at});
        emit changed();
    }
    QList<CheckinDoneTask> tasks;
};

class FakeFocus : public CheckinFocusSource {
public:
    QList<CheckinFocusSession> finishedSessions() const override { return sessions; }
    void finish(qint64 endedAt, int minutes) {
        sessions.append({endedAt, minutes});
        emit changed();
    }
    QList<CheckinFocusSession> sessions;
};

class FakeLedger : public CheckinLedgerSource {
public:
    QList<CheckinLedgerItem> entries() const override { return items; }
    void book(const QString& id, qint64 createdAt) {
        // The newest-first order is that of the calls; createdAt is not sorted or checked.
        items.prepend({id, createdAt});
        emit changed();
    }
    QList<CheckinLedgerItem> items;  // newest first
};

class FakeMixer : public CheckinMixerSource {
public:
    bool playing() const override { return on; }
    void set(bool p) {
        on = p;
        emit changed();
    }
    // Writing this directly changes what playing reports without any signal; set signals even if
    // the value stays the same.
    bool on = false;
};

// Has no list to read back: a comment exists for the store just as the signal that carries its id.
class FakeCommunity : public CheckinCommunitySource {
public:
    void post(const QString& id) { emit commentCreated(id); }
};

class StoreFixture : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        store().resetForTests();
        auto t = std::make_unique<FakeTimers>();
        // The store takes ownership, so this is a borrowed pointer that must be renewed whenever
        // other timers are installed.
        timers = t.get();
        store().setTimers(std::move(t));
        store().setSources({&planner, &focus, &ledger, &mixer, &community});
        QObject::connect(&store(), &CheckinStore::changed, &m_ctx, [this] { ++notes; });
        Api::setBaseUrl(server.url(QStringLiteral("/plenkapi")));
        Api::setToken(QString());
    }
    void TearDown() override {
        tovra::test::spin(20);
        // Cut before the reset, so that nothing emitted from here on reaches notes.
        QObject::disconnect(&store(), nullptr, &m_ctx, nullptr);
        store().resetForTests();
        Api::setToken(QString());
        Api::setBaseUrl({});
        Clock::reset();
        AppFixture::TearDown();
    }
    static CheckinStore& store() { return CheckinStore::instance(); }
    static qint64 now() { return Clock::nowMs(); }
    void bindGuest() { tovra::test::waitTask(store().ensureInit()); }
    // Binds an account with a token; the bootstrap's answer is the route's.
    void bindAccount(const QString& name = QStringLiteral("alice")) {
        Api::setToken(QStringLiteral("tok-") + name);
        // Read before the bind, so the wait is for one request more: with 3 already served it
        // waits for the fourth.
        const int before = server.requestCount();
        tovra::test::waitTask(store().ensureInit(name));
        // the bootstrap has asked and had its answer
        server.waitForRequests(before + 1);
        tovra::test::spin(40);
    }
    CheckinDayEntry draw(const QString& kind, const QString& step = QStringLiteral("走一走"), const QString& signId = QStringLiteral("s1")) {
        CheckinSnapshot s;
        s.actionText = step;
        s.kind = kind;
        s.levelIndex = 2;
        s.signId = signId;
        s.signTitle = QStringLiteral("中吉");
        return tovra::test::waitTask(store().syncTodaySnapshot(s)).value();
    }
    void start() { tovra::test::waitTask(store().markActionStarted()); }
    static QJsonObject storedDays(const QString& account = QStringLiteral("guest")) {
        // Pending writes are flushed before the read. A missing key reads as empty text, which
        // parses to an empty object.
        tovra::test::waitTask(Prefs::flushWrites());
        return QJsonDocument::fromJson(Prefs::getString(CheckinStore::daysKey(account)).value_or(QString()).toUtf8()).object();
    }
    static QList<CheckinSyncOp> outbox(const QString& account = QStringLiteral("alice")) { return CheckinSync::load(account); }
    // Also false when there is no entry for today.
    bool todayDone() const { return store().today() && store().today()->done(); }

    tovra::test::TestServer server;
    FakeTimers* timers = nullptr;
    FakePlanner planner;
    FakeFocus focus;
    FakeLedger ledger;
    FakeMixer mixer;
    FakeCommunity community;
    int notes = 0;
    QObject m_ctx;
};

}  // namespace checkin_test
