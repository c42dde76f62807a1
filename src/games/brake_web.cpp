/*
 * Builds the game page as one self-contained HTML text, keeps that text for the whole process, and
 * turns the page's score, board and presence requests into calls on the app's services. A request
 * for the text goes through BrakeBundle::text(), which starts at most one assembly at a time and
 * lets later callers wait on the same job. The cache state is a single unlocked object, so its
 * users must stay on one thread; only the default reader's file access runs on a worker. The
 * answer functions don't touch that cache and normalise loosely shaped JSON in both directions.
 */
#include "games/brake_web.h"

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroSignal>
#include <QFile>
#include <QJsonDocument>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>
#include <memory>

#include "games/game_live_presence.h"
#include "games/web_bridge.h"
#include "services/api.h"
#include "state/app_state.h"
#include "toolkit/failure_text.h"
#include "toolkit/notifier.h"

using namespace Qt::StringLiterals;

namespace BrakeWeb {

// brakeAssemble picks the target field by index, so a change in this order must be matched there.
const QStringList& assetPaths() {
    static const QStringList paths = {u"assets/shache/index.html"_s, u"assets/shache/app.js"_s,
                                      u"assets/shache/app.css"_s, u"assets/shache/tovra-bridge.js"_s};
    return paths;
}

// An HTML parser ends an inline script at the first "</script", even inside a JavaScript string.
// In a string literal "<\/" means the same as "</", so the script's value is unchanged.
QString escapeScriptEnd(QString text) { return text.replace(u"</script"_s, u"<\\/script"_s, Qt::CaseSensitive); }

namespace {

// Leaves the document as it is when the text is absent. The replacement goes in literally, so
// backslashes or dollar signs in the game's code have no special meaning.
void replaceFirst(QString& doc, const QString& what, const QString& with) {
    const qsizetype at = doc.indexOf(what);
    if (at >= 0) doc.replace(at, what.size(), with);
}

// Pages in an embedded view may find local storage refused; the game then
// gets an in-memory stand-in with the same interface.
const QString kStorageGuard = uR"(<script>
(function () {
  try {
    window.localStorage.setItem('__tovra_t', '1');
    window.localStorage.removeItem('__tovra_t');
  } catch (e) {
    var data = {};
    var mem = {
      getItem: function (k) { k = String(k); return Object.prototype.hasOwnProperty.call(data, k) ? data[k] : null; },
      setItem: function (k, v) { data[String(k)] = String(v); },
      removeItem: function (k) { delete data[String(k)]; },
      clear: function () { data = {}; },
      key: function (i) { var keys = Object.keys(data); return i >= 0 && i < keys.length ? keys[i] : null; }
    };
    Object.defineProperty(mem, 'length', { get: function () { return Object.keys(data).length; } });
    try { Object.defineProperty(window, 'localStorage', { value: mem, configurable: true }); } catch (e2) {}
  }
})();
</script>)"_s;

}  // namespace

// The order of steps matters. The external script tags are removed or turned into a marker first;
// the storage guard then goes right after the opening head tag so that it runs before the bridge,
// which lands at the end of the head. The module text is put in after these, so the searches for
// the head tags never run over its contents.
QString assembleDocument(const Assets& a) {
    const QString marker = u"<!-- app.js 内联 -->"_s;
    QString doc = a.html;
    doc.remove(u"<script src=\"tovra-bridge.js\"></script>"_s);
    doc.replace(u"<script type=\"module\" crossorigin=\"\" src=\"app.js\"></script>"_s, marker);
    // Takes away the address so the link loads nothing, and leaves an id by which the whole tag
    // can be found and swapped for the inline style below.
    doc.replace(u"href=\"app.css\""_s, u"id=\"__tovra_css\""_s);
    replaceFirst(doc, u"<head>"_s, u"<head>\n"_s + kStorageGuard);
    replaceFirst(doc, u"</head>"_s, u"<script>\n"_s + escapeScriptEnd(a.bridge) + u"\n</script>\n</head>"_s);
    replaceFirst(doc, marker, u"<script type=\"module\">\n"_s + escapeScriptEnd(a.js) + u"\n</script>"_s);
    const QString style = u"<style>\n"_s + a.css + u"\n</style>"_s;
    replaceFirst(doc, u"<link rel=\"stylesheet\" crossorigin=\"\" id=\"__tovra_css\">"_s, style);
    // Fallback for a skeleton whose link tag is written differently: with no style block in the
    // document, the sheet goes in before the closing head tag.
    if (!doc.contains(u"<style>"_s)) replaceFirst(doc, u"</head>"_s, style + u"</head>"_s);
    return doc;
}

}  // namespace BrakeWeb

// ---------------------------------------------------------------- the shared cache

namespace {

// One assembly, shared by the coroutine that fills it and everyone waiting for it. Once finished
// is set, either error is set or text holds the document.
struct BrakePending {
    Notifier done;
    bool finished = false;
    QString text;
    std::exception_ptr error;
};

struct BrakeCacheState {
    std::optional<QString> cached;
    std::shared_ptr<BrakePending> pending;
    int assemblies = 0;
    BrakeBundle::Reader reader;
};

BrakeCacheState& brakeCache() {
    static BrakeCacheState s;
    return s;
}

// The worker reports a failed open with a marker string, and the exception is raised here after
// the await. An empty file is not a failure and gives an empty text.
QCoro::Task<QString> brakeReadResource(QString path) {
    // Off the UI thread: the game module is the largest asset of the app.
    const QString text = co_await QtConcurrent::run([path]() -> QString {
        QFile f(u":/"_s + path);
        if (!f.open(QIODevice::ReadOnly)) return u"\x01"_s;
        return QString::fromUtf8(f.readAll());
    });
    if (text == u"\x01"_s) throw WebBridgeError(u"无法读取 "_s + path);
    co_return text;
}

// Holds its own reference to the job, so the job survives a reset of the cache. Every failure is
// stored in the job, because the starter discards this task and would never see an exception from
// it.
QCoro::Task<> brakeAssemble(std::shared_ptr<BrakePending> job) {
    BrakeCacheState& s = brakeCache();
    // A local copy keeps the callable alive across the awaits, even if the reader is replaced
    // meanwhile.
    const BrakeBundle::Reader read = s.reader ? s.reader : BrakeBundle::Reader(brakeReadResource);
    try {
        const QStringList& paths = BrakeWeb::assetPaths();
        BrakeWeb::Assets a;
        // Each call is a named task: temporaries inside a co_await
        // expression are not safe with this compiler.
        for (int i = 0; i < 4; ++i) {
            QCoro::Task<QString> part = read(paths[i]);
            QString text = co_await std::move(part);
            (i == 0 ? a.html : i == 1 ? a.js : i == 2 ? a.css : a.bridge) = std::move(text);
        }
        job->text = BrakeWeb::assembleDocument(a);
    } catch (...) {
        job->error = std::current_exception();
    }
    // Set before the notification, so a caller arriving later knows not to wait for a signal that
    // has already gone out. The cache is also settled first: a waiter that asks again on waking
    // finds the text, or starts afresh after a failure.
    job->finished = true;
    // A reset for tests may have dropped this job meanwhile.
    if (s.pending == job) {
        if (!job->error) s.cached = job->text;
        s.pending.reset();
    }
    job->done.notify();
}

}  // namespace

QCoro::Task<QString> BrakeBundle::text() {
    BrakeCacheState& s = brakeCache();
    // Copies: QCoro hands a returned lvalue on by moving it.
    if (s.cached) co_return QString(*s.cached);
    std::shared_ptr<BrakePending> job = s.pending;
    if (!job) {
        job = std::make_shared<BrakePending>();
        // Must be stored before the assembly starts. A reader that never suspends lets
        // brakeAssemble finish inside the call, and it caches the text only if this job is still
        // the pending one.
        s.pending = job;
        ++s.assemblies;
        brakeAssemble(job);
    }
    // Skipped when the assembly already finished within the call above; waiting then would never
    // end.
    if (!job->finished) co_await qCoro(&job->done, &Notifier::changed);
    if (job->error) std::rethrow_exception(job->error);
    co_return QString(job->text);
}

QCoro::Task<> BrakeBundle::prewarm() {
    try {
        co_await text();
    } catch (...) {
    }
}

std::optional<QString> BrakeBundle::cached() { return brakeCache().cached; }
bool BrakeBundle::pending() { return bool(brakeCache().pending); }
int BrakeBundle::assemblies() { return brakeCache().assemblies; }
void BrakeBundle::setReaderForTests(Reader reader) { brakeCache().reader = std::move(reader); }

// An assembly under way still completes for its waiters, but its result is no longer cached.
void BrakeBundle::resetForTests() {
    BrakeCacheState& s = brakeCache();
    s.cached.reset();
    s.pending.reset();
    s.assemblies = 0;
    s.reader = {};
}

QCoro::Task<> prewarmBrakeBundle() { return BrakeBundle::prewarm(); }

// ---------------------------------------------------------------- score and board

namespace {

// A number of the report: 0 when absent; present but not a number refuses it.
double brakeNumber(const QJsonObject& o, const char* key) {
    const QJsonValue v = o.value(QLatin1String(key));
    if (v.isUndefined()) return 0;
    // An explicit null is refused too, since only a missing key counts as absent.
    if (!v.isDouble()) throw WebBridgeError(u"成绩字段不是数字："_s + QLatin1String(key));
    return v.toDouble();
}

// The clamp keeps the conversion to qint64 in range. For example, -2.7 gives -2, and NaN or
// infinity gives 0.
qint64 brakeTruncate(double v) {
    if (!std::isfinite(v)) return 0;
    return qint64(std::clamp(std::trunc(v), -1e15, 1e15));
}

// The first of the keys that is present (and not null).
QJsonValue brakeFirst(const QJsonObject& o, std::initializer_list<const char*> keys) {
    for (const char* k : keys) {
        const QJsonValue v = o.value(QLatin1String(k));
        // Zero and the empty string count as present: {"score": 0, "best": 9} yields 0 when score
        // is asked for first.
        if (!v.isUndefined() && !v.isNull()) return v;
    }
    return QJsonValue(QJsonValue::Undefined);
}

QString brakeText(const QJsonValue& v) {
    if (v.isString()) return v.toString();
    if (v.isDouble()) {
        const double d = v.toDouble();
        // Whole numbers are printed without an exponent: 1234567 stays "1234567", where the
        // general format below would give "1.23457e+06".
        if (std::isfinite(d) && d == std::trunc(d) && std::abs(d) < 1e15) return QString::number(qint64(d));
        return QString::number(d);
    }
    if (v.isBool()) return v.toBool() ? u"true"_s : u"false"_s;
    if (v.isArray()) return QString::fromUtf8(QJsonDocument(v.toArray()).toJson(QJsonDocument::Compact));
    if (v.isObject()) return QString::fromUtf8(QJsonDocument(v.toObject()).toJson(QJsonDocument::Compact));
    return {};
}

// Accepts numeric strings as well: " 12.9 " gives 12. Anything unreadable counts as 0.
qint64 brakeScoreOf(const QJsonValue& v) {
    if (v.isDouble()) return brakeTruncate(v.toDouble());
    if (v.isString()) {
        bool ok = false;
        const double d = v.toString().trimmed().toDouble(&ok);
        return ok ? brakeTruncate(d) : 0;
    }
    return 0;
}

}  // namespace

// The numbers are read before the failed flag, so a malformed report raises before a round is
// noted. A report that is not an object acts as an empty one and ends as "empty score".
QCoro::Task<QJsonObject> submitBrakeScore(QJsonValue report) {
    const QJsonObject r = report.isObject() ? report.toObject() : QJsonObject();
    const double v0 = brakeNumber(r, "v0");
    const double stopTime = brakeNumber(r, "stopTime");
    const qint64 given = brakeTruncate(brakeNumber(r, "score"));
    // Used when the given score truncates to zero or less. With v0 = 100 and stopTime = 4 it is
    // 10000 / 4 = 2500; a stopTime of zero or less gives 0, which avoids the division.
    const qint64 computed = stopTime > 0 ? qint64(std::llround(std::clamp(v0 * v0 / stopTime, -1e15, 1e15))) : 0;
    const qint64 score = given > 0 ? given : computed;
    const QJsonValue failed = r.value(u"failed"_s);
    if (failed.isBool() && failed.toBool()) {
        co_await AppState::instance().noteGameRound();
        co_return QJsonObject{{u"ok"_s, false}, {u"failed"_s, true}};
    }
    if (score < 1) co_return QJsonObject{{u"ok"_s, false}, {u"err"_s, u"empty score"_s}};
    const int submitted = int(std::min<qint64>(score, 1'000'000'000));
    QCoro::Task<QJsonObject> submission = AppState::instance().submitScore(QString::fromLatin1(BrakeWeb::kBoard), submitted);
    const QJsonObject reply = co_await std::move(submission);
    const QJsonValue ok = reply.value(u"ok"_s);
    const QJsonValue best = reply.value(u"best"_s);
    const QJsonValue rank = reply.value(u"rank"_s);
    // Only an explicit false counts as refusal; a reply without "ok" is a success.
    co_return QJsonObject{{u"ok"_s, !(ok.isBool() && !ok.toBool())},
                          {u"score"_s, submitted},
                          {u"best"_s, best.isUndefined() || best.isNull() ? QJsonValue(submitted) : best},
                          {u"rank"_s, rank.isUndefined() || rank.isNull() ? QJsonValue(0) : rank}};
}

QJsonArray brakeBoardEntries(const QJsonValue& rows, int limit) {
    QJsonArray out;
    if (!rows.isArray()) return out;
    const QJsonArray list = rows.toArray();
    // The limit counts source rows, before non-objects are skipped: a limit of 3 with one null
    // among the first three rows gives two entries. A negative limit gives none.
    const int n = std::min<int>(std::max(0, limit), int(list.size()));
    for (int i = 0; i < n; ++i) {
        if (!list.at(i).isObject()) continue;
        const QJsonObject row = list.at(i).toObject();
        const QJsonValue name = brakeFirst(row, {"name", "nickname"});
        const QJsonValue v0 = row.value(u"v0"_s);
        const QJsonValue stop = row.value(u"stopTime"_s);
        out.append(QJsonObject{
            {u"nickname"_s, name.isUndefined() ? u"游客"_s : brakeText(name)},
            {u"score"_s, brakeScoreOf(brakeFirst(row, {"score", "best", "value"}))},
            {u"v0"_s, v0.isUndefined() || v0.isNull() ? QJsonValue(0) : v0},
            {u"stopTime"_s, stop.isUndefined() || stop.isNull() ? QJsonValue(0) : stop},
        });
    }
    return out;
}

QCoro::Task<QJsonValue> brakeLeaderboardAnswer(QJsonArray args) {
    const QJsonValue want = webArg(args);
    // Stays at 50 when the argument is not a number. Otherwise the fraction is dropped and the
    // count capped, so 7.9 asks for 7 and 5000 for 1000.
    int limit = 50;
    if (want.isDouble()) {
        const double d = want.toDouble();
        if (!std::isfinite(d) || d < 0) throw WebBridgeError(u"排行行数不能为负"_s);
        limit = int(std::min(std::trunc(d), 1000.0));
    }
    QCoro::Task<QJsonObject> fetch = AppState::instance().fetchBoard();
    const QJsonObject reply = co_await std::move(fetch);
    const QJsonValue rows = brakeFirst(reply, {"list", "entries", "board", "data"});
    co_return QJsonObject{{u"entries"_s, brakeBoardEntries(rows, limit)}};
}

// A successful reply is passed on unchanged; any exception, from the identity lookup or the
// request, falls through to the empty list.
QCoro::Task<QJsonValue> brakeLiveAnswer() {
    try {
        const auto [gid, name] = gameGuestIdentity();
        QCoro::Task<QJsonObject> report = Api::gameLive(QString::fromLatin1(BrakeWeb::kGame), gid, name);
        const QJsonObject reply = co_await std::move(report);
        co_return reply;
    } catch (...) {
    }
    co_return QJsonObject{{u"list"_s, QJsonArray()}};
}
