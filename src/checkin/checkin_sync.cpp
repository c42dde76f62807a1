/*
 * Keeps each account's unsent check-in changes as a JSON list in the preferences and replays them
 * against the back end. enqueue and flush both read the list through load and write it back with
 * save. An op says only which kind of change on which date is due; the content sent is the day's
 * entry at sending time, asked for through the hooks. Since a pass waits on the network, three
 * maps keyed by account carry what happens meanwhile: the ops queued, the number of passes running
 * and a generation that forget raises.
 */
#include "checkin/checkin_sync.h"

#include <QHash>
#include <QJsonArray>
#include <QJsonDocument>
#include <algorithm>

#include "services/api.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include "toolkit/json_number.h"

using namespace Qt::StringLiterals;

// kOffline also stands for a missing or changed token and for a failure without its own case, such
// as a 500.
const QString CheckinSync::kOffline = u"已存本机，联网后再同步"_s;
const QString CheckinSync::kExpired = u"登录状态已过期"_s;
const QString CheckinSync::kTooOften = u"同步太频繁，稍后再试"_s;
const QString CheckinSync::kRebuilding = u"记录正在补建"_s;
const QString CheckinSync::kConflict = u"另一台设备也修改过这条记录"_s;

namespace {

// The position is the sending rank, so a day's create goes out before its action and reflection.
// The list also decides which kinds are accepted from disk and sent.
const QStringList kOpKinds = {u"create"_s, u"action"_s, u"reflection"_s};

int rankOf(const QString& kind) {
    const qsizetype i = kOpKinds.indexOf(kind);
    return i < 0 ? 3 : int(i);
}

// Ops queued for an account while one of its passes waits for the network;
// the pass merges them into what it writes back.
QHash<QString, QList<CheckinSyncOp>>& queuedDuringFlight() {
    static QHash<QString, QList<CheckinSyncOp>> m;
    return m;
}
QHash<QString, int>& flightsOf() {
    static QHash<QString, int> m;
    return m;
}
// Bumped by forget(), so a pass that started before knows its ops are gone.
QHash<QString, quint64>& generationOf() {
    static QHash<QString, quint64> m;
    return m;
}

// Adds no second op for the same kind and date. The new op takes over the old one's position but
// brings its own time and conflict mark, so queueing a change again clears an earlier conflict.
void putInPlace(QList<CheckinSyncOp>& ops, const CheckinSyncOp& op) {
    for (auto& o : ops)
        if (o.sameSlot(op)) {
            o = op;
            return;
        }
    ops.append(op);
}

// Builds the request from the entry, not from op.payload, so several edits made before a pass go
// out as one request with the latest state. Each kind carries the entry's rev.
QCoro::Task<QJsonObject> send(const CheckinSyncOp& op, const CheckinDayEntry& e) {
    if (op.kind == u"create") {
        Api::CheckinTakeArgs args;
        args.snapshot = e.creationPayload();
        // The back end refuses a step over a change this device has not seen.
        args.snapshot->set(u"rev"_s, e.rev);
        co_return co_await Api::checkinTake(std::move(args));
    }
    if (op.kind == u"action") {
        Api::CheckinActionArgs args;
        args.date = op.date;
        args.done = e.done();
        args.actionText = e.actionText;
        args.actionType = e.actionType;
        args.linkedId = e.linkedId;
        args.rev = e.rev;
        co_return co_await Api::checkinAction(std::move(args));
    }
    const QString mood = e.reflectionMood.value_or(u"unrated"_s);
    co_return co_await Api::checkinReflection(op.date, mood, e.reflectionText, e.rev);
}

}  // namespace

OrderedJson CheckinSyncOp::toJson() const {
    return OrderedJson::object({{"kind", kind}, {"date", date}, {"payload", payload}, {"ts", ts}, {"conflict", conflict}});
}

std::optional<CheckinSyncOp> CheckinSyncOp::fromJson(const QJsonValue& value) {
    if (!value.isObject()) return std::nullopt;
    const QJsonObject o = value.toObject();
    CheckinSyncOp op;
    op.kind = o.value(u"kind").toString().trimmed();
    op.date = o.value(u"date").toString().trimmed();
    if (!kOpKinds.contains(op.kind) || !isCheckinDate(op.date)) return std::nullopt;
    const QJsonValue payload = o.value(u"payload");
    if (payload.isObject()) op.payload = OrderedJson::fromJsonValue(payload);
    // A missing or unreadable time becomes 0, which sorts the op ahead of the dated ones of its
    // kind.
    op.ts = readJsonInteger(o.value(u"ts"), {.acceptText = true}).value_or(0);
    op.conflict = o.value(u"conflict") == QJsonValue(true);
    return op;
}

QString CheckinSync::key(const QString& account) { return u"tovra_checkin_outbox_v1_"_s + account; }

void CheckinSync::keepAside(const QString& key, const QString& text) {
    const QString first = key + u"_backup"_s;
    QStringList held;
    // load can meet the same damaged text several times before a write replaces it; once a copy
    // with that text is found, nothing more is stored.
    for (const QString& k : Prefs::keys())
        if (k == first || k.startsWith(first + u'_')) {
            if (Prefs::getString(k) == text) return;
            held.append(k);
        }
    held.sort();  // "_backup" first, then the times as written
    QString backup = first;
    if (held.contains(backup)) {
        // With the plain name taken, a copy made at 1000 ms ends in "_backup_1000", and if that
        // exists too, in "_backup_1000-2".
        backup = first + u'_' + QString::number(Clock::nowMs());
        for (int n = 2; held.contains(backup); ++n) backup = first + u'_' + QString::number(Clock::nowMs()) + u'-' + QString::number(n);
    }
    qWarning("%s cannot be read whole; kept under %s", qPrintable(key), qPrintable(backup));
    Prefs::setString(backup, text);
    held.append(backup);
    while (held.size() > 3) Prefs::remove(held.takeFirst());
}

QList<CheckinSyncOp> CheckinSync::load(const QString& account) {
    QList<CheckinSyncOp> ops;
    const QString text = Prefs::getString(key(account)).value_or(QString());
    if (text.isEmpty()) return ops;
    const QJsonDocument doc = QJsonDocument::fromJson(text.toUtf8());
    // Text that is no JSON array yields an empty array below, so no op is read and the text counts
    // as damaged. A single bad item marks it too, while the good items still load.
    bool whole = doc.isArray();
    for (const auto& item : doc.array()) {
        if (auto op = CheckinSyncOp::fromJson(item)) ops.append(std::move(*op));
        else whole = false;
    }
    // The next write replaces the text, so what it would drop is kept first.
    if (!whole) keepAside(key(account), text);
    return ops;
}

QCoro::Task<> CheckinSync::save(QString account, QList<CheckinSyncOp> ops) {
    if (ops.isEmpty()) {
        co_await Prefs::remove(key(account));
        co_return;
    }
    OrderedJson list = OrderedJson::array();
    for (const auto& op : ops) list.append(op.toJson());
    co_await Prefs::setString(key(account), list.toJsonString());
}

QCoro::Task<> CheckinSync::forget(QString account) {
    // Raised before the wait, so a pass that resumes while the key is being removed already sees
    // that its ops are gone.
    ++generationOf()[account];
    queuedDuringFlight().remove(account);
    co_await Prefs::remove(key(account));
}

void CheckinSync::sort(QList<CheckinSyncOp>& ops) {
    // Rank decides before time: an action from time 5 goes after a create from time 9. Equal times
    // keep their list order.
    std::stable_sort(ops.begin(), ops.end(), [](const CheckinSyncOp& a, const CheckinSyncOp& b) {
        const int ra = rankOf(a.kind), rb = rankOf(b.kind);
        if (ra != rb) return ra < rb;
        return a.ts < b.ts;
    });
}

QCoro::Task<> CheckinSync::enqueue(QString account, QString date, QString kind, OrderedJson payload) {
    QList<CheckinSyncOp> ops = load(account);
    CheckinSyncOp op{kind, date, std::move(payload), Clock::nowMs(), false};
    putInPlace(ops, op);
    // A running pass works on its own copy and later overwrites the stored list, so the op must be
    // in both places. If the same slot is being sent right now, the pass removes the sent op and
    // then adds this newer one again.
    if (flightsOf().value(account) > 0) putInPlace(queuedDuringFlight()[account], op);
    sort(ops);
    co_await save(account, std::move(ops));
}

std::optional<CheckinDayEntry> CheckinSync::dayOf(const QJsonObject& reply) {
    QJsonValue day = reply.value(u"day");
    if (day.isUndefined() || day.isNull()) day = reply.value(u"today");
    return CheckinDayEntry::fromJson(day);
}

QCoro::Task<CheckinSyncRun> CheckinSync::flush(QString account, CheckinFlushHooks hooks) {
    if (Api::token().isEmpty()) {
        const CheckinSyncRun offline{0, false, kOffline};
        co_return offline;
    }
    QList<CheckinSyncOp> ops = load(account);
    sort(ops);
    if (ops.isEmpty()) {
        const CheckinSyncRun empty;
        co_return empty;
    }

    // Both values are pinned for the whole pass and compared before each op, because either can
    // change while a send waits.
    const QString token = Api::token();
    const quint64 generation = generationOf().value(account);
    ++flightsOf()[account];
    CheckinSyncRun run;
    bool changed = false;
    while (!ops.isEmpty()) {
        if (Api::token() != token || generationOf().value(account) != generation) {
            run.message = kOffline;
            break;
        }
        const CheckinSyncOp op = ops.first();
        const std::optional<CheckinDayEntry> entry = hooks.entryOf ? hooks.entryOf(op.date) : std::nullopt;
        // Without an entry there is nothing to send, so the op is dropped. A caller that sets no
        // entryOf hook would have its whole outbox emptied this way.
        if (!entry || !kOpKinds.contains(op.kind)) {
            ops.removeFirst();
            changed = true;
            continue;
        }
        try {
            const QJsonObject reply = co_await send(op, *entry);
            if (const auto day = dayOf(reply); day && hooks.onRemote) hooks.onRemote(*day);
            ops.removeFirst();
            changed = true;
        } catch (const ApiException& e) {
            changed = true;
            if (e.status == 401) {
                run.message = kExpired;
            } else if (e.status == 429) {
                run.message = kTooOften;
            } else if (e.status == 404) {
                // A create takes this op's place at the front, ready for the next pass. The entry
                // is asked for again because it may have changed during the send.
                ops.removeFirst();
                const auto current = hooks.entryOf ? hooks.entryOf(op.date) : entry;
                const CheckinDayEntry& base = current ? *current : *entry;
                ops.prepend(CheckinSyncOp{u"create"_s, op.date, base.creationPayload(), Clock::nowMs(), false});
                run.message = kRebuilding;
            } else if (e.status == 409) {
                const auto remote = e.body ? dayOf(*e.body) : std::nullopt;
                if (remote && hooks.onConflict) hooks.onConflict(*remote);
                CheckinSyncOp marked = op;
                // The op stays queued, but its new time moves it behind others of its kind: of two
                // actions from 100 and 200, the first, marked at 300, is sent second next time.
                // The rev of that next try comes from the entry, so onConflict is the caller's
                // chance to bring the entry up to date.
                marked.ts = Clock::nowMs();
                marked.conflict = true;
                if (remote && marked.payload.isObject()) marked.payload.set(u"rev"_s, remote->rev);
                ops.first() = marked;
                run.message = kConflict;
                run.conflict = true;
            } else {
                run.message = kOffline;
            }
            // Stopping keeps the order: an action cannot overtake the create that has just failed.
            break;
        } catch (...) {
            run.message = kOffline;
            break;
        }
    }

    // What was queued meanwhile is newer than anything this pass holds.
    const QList<CheckinSyncOp> queued = queuedDuringFlight().take(account);
    if (--flightsOf()[account] <= 0) flightsOf().remove(account);
    else queuedDuringFlight()[account] = queued;  // an overlapping pass still needs them
    if (generationOf().value(account) != generation) {
        // Forgotten meanwhile: whatever is there now was queued after that.
        const CheckinSyncRun forgotten{int(load(account).size()), false, std::nullopt};
        co_return forgotten;
    }
    for (const auto& op : queued) putInPlace(ops, op);
    sort(ops);
    // Nothing is written when the pass neither altered an op nor received one, as when the first
    // send fails with something other than an ApiException.
    if (changed || !queued.isEmpty()) co_await save(account, ops);
    run.remaining = int(ops.size());
    if (ops.isEmpty()) run = CheckinSyncRun{};
    co_return run;
}

// No exception leaves here, and a missing token and a failed call give the same empty object, so a
// caller cannot tell them apart.
QCoro::Task<QJsonObject> CheckinSync::bootstrap() {
    if (Api::token().isEmpty()) co_return QJsonObject{};
    try {
        co_return co_await Api::checkinBootstrap();
    } catch (...) {
        co_return QJsonObject{};
    }
}
