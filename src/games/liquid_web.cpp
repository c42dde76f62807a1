/*
 * Builds the single HTML page of a web game by inlining its stylesheet and scripts, supplies the
 * small scripts that steer the running page, and keeps the state the page reports back.
 * buildDocument() reads the parts one after another and hands them to assembleDocument(), which
 * throws if a script tag is left over. LiquidLiveState turns loosely typed JSON reports into
 * numbers and signals changes, and it sends scores to AppState one at a time.
 */
#include "games/liquid_web.h"

#include <QCoro/QCoroFuture>
#include <QFile>
#include <QJsonArray>
#include <QPointer>
#include <QRegularExpression>
#include <QtConcurrent/QtConcurrentRun>
#include <cmath>

#include "games/web_bridge.h"
#include "state/app_state.h"

using namespace Qt::StringLiterals;

namespace LiquidWeb {

// The order is a contract: buildDocument() pairs these paths by index with the fields html, css,
// audio, softbody and game.
const QStringList& assetPaths() {
    static const QStringList paths = {u"assets/liquid2048/index.html"_s, u"assets/liquid2048/styles.css"_s,
                                      u"assets/liquid2048/js/audio.js"_s, u"assets/liquid2048/js/softbody.js"_s,
                                      u"assets/liquid2048/js/game.js"_s};
    return paths;
}

// Inside an inlined script, the text "</script" would end the element early even within a string
// literal. Written as "<\/script" it no longer does, and in a JavaScript string it still means the
// same.
QString escapeScriptEndAnyCase(const QString& text) {
    static const QRegularExpression re(u"</script"_s, QRegularExpression::CaseInsensitiveOption);
    QString out = text;
    // Keeps the letters as they were: only the slash is escaped.
    qsizetype from = 0;
    for (QRegularExpressionMatch m = re.match(out, from); m.hasMatch(); m = re.match(out, from)) {
        out.insert(m.capturedStart() + 1, u'\\');
        // The match was taken before the insertion, so one is added for the new backslash. In
        // "a</SCRIPT>" the match ends at 9 and the search resumes at 10, on the closing bracket.
        from = m.capturedEnd() + 1;
    }
    return out;
}

namespace {

// The search is for exact text, and a document without it is left as it was, with no error.
void liquidReplaceFirst(QString& doc, const QString& what, const QString& with) {
    const qsizetype at = doc.indexOf(what);
    if (at >= 0) doc.replace(at, what.size(), with);
}

}  // namespace

QString assembleDocument(const Assets& a, bool darkMode) {
    QString doc = a.html;
    static const QRegularExpression icon(u"<link rel=\"icon\"[^>]*>"_s);
    if (const QRegularExpressionMatch m = icon.match(doc); m.hasMatch()) doc.remove(m.capturedStart(), m.capturedLength());
    if (darkMode) liquidReplaceFirst(doc, u"<html lang=\"zh-CN\">"_s, u"<html lang=\"zh-CN\" class=\"tovra-dark\">"_s);
    liquidReplaceFirst(doc, u"<link rel=\"stylesheet\" href=\"styles.css\">"_s, u"<style>"_s + a.css + u"</style>"_s);
    const std::pair<const char*, const QString*> scripts[] = {
        {"audio", &a.audio}, {"softbody", &a.softbody}, {"game", &a.game}};
    for (const auto& [name, text] : scripts)
        liquidReplaceFirst(doc, u"<script src=\"js/%1.js\"></script>"_s.arg(QLatin1String(name)),
                           u"<script>"_s + escapeScriptEndAnyCase(*text) + u"</script>"_s);
    // A tag that did not match exactly is still here, and the page would lack that script, so
    // building stops with an error.
    if (doc.contains(u"<script src=\"js/"_s)) throw WebBridgeError(u"liquid2048 脚本内联失败"_s);
    return doc;
}

namespace {

QCoro::Task<QString> liquidReadResource(QString path) {
    const QString text = co_await QtConcurrent::run([path]() -> QString {
        QFile f(u":/"_s + path);
        // This one-character marker stands for a failed open, which keeps it distinct from an
        // empty file. The coroutine turns it into an exception after the worker has finished.
        if (!f.open(QIODevice::ReadOnly)) return u"\x01"_s;
        return QString::fromUtf8(f.readAll());
    });
    if (text == u"\x01"_s) throw WebBridgeError(u"无法读取 "_s + path);
    co_return text;
}

}  // namespace

QCoro::Task<QString> buildDocument(bool darkMode, Reader reader) {
    // An empty reader falls back to the built-in resources. The local copy lives in the
    // coroutine's frame, so it is still there after each suspension.
    const Reader read = reader ? reader : Reader(liquidReadResource);
    const QStringList& p = assetPaths();
    Assets a;
    QString* parts[] = {&a.html, &a.css, &a.audio, &a.softbody, &a.game};
    for (int i = 0; i < 5; ++i) {
        // A named task: temporaries inside a co_await expression are not
        // safe with this compiler.
        QCoro::Task<QString> part = read(p[i]);
        *parts[i] = co_await std::move(part);
    }
    co_return assembleDocument(a, darkMode);
}

QString themeScript(bool dark) {
    const QString word = dark ? u"true"_s : u"false"_s;
    // Passing the wanted state to toggle makes repeated runs harmless, and the check on
    // window.__gulu skips the call while the game object does not exist.
    return u"document.documentElement.classList.toggle('tovra-dark', "_s + word +
           u");window.__gulu && window.__gulu.setDarkMode("_s + word + u");"_s;
}

QString standardShellScript() { return u"document.body.classList.add('tovra-standard');"_s; }

QString restartScript() {
    return u"window.__gulu && (window.__gulu.state === 'start' ? window.__gulu.startGame() : window.__gulu.startNewRound('restart'));"_s;
}

QString selectionGuardScript() {
    // The styles are set on each run, but the flag lets the listeners be added once per page. They
    // are registered as not passive so that preventDefault takes effect.
    return uR"((function () {
  var s = document.documentElement.style;
  s.userSelect = 'none';
  s.webkitUserSelect = 'none';
  s.webkitTouchCallout = 'none';
  if (window.__tovraSelectionGuard) return;
  window.__tovraSelectionGuard = true;
  var cancel = function (e) { e.preventDefault(); };
  ['contextmenu', 'selectstart', 'dragstart'].forEach(function (t) {
    document.addEventListener(t, cancel, { passive: false });
  });
})();)"_s;
}

}  // namespace LiquidWeb

// ---------------------------------------------------------------- live state

LiquidLiveState::LiquidLiveState(QObject* parent) : QObject(parent) {}

// Numbers are cut toward zero and held to the int range: 3.9 gives 3 and 1e12 gives 2147483647.
// Strings must be whole numbers, so " 12 " gives 12 but "12.5" gives 0, as do booleans, arrays and
// objects.
int LiquidLiveState::asInt(const QJsonValue& v) {
    if (v.isDouble()) {
        const double d = v.toDouble();
        if (!std::isfinite(d)) return 0;
        return int(std::clamp(std::trunc(d), -2147483648.0, 2147483647.0));
    }
    if (v.isUndefined() || v.isNull()) return 0;
    QString text;
    if (v.isString()) text = v.toString();
    else if (v.isBool()) text = v.toBool() ? u"true"_s : u"false"_s;
    bool ok = false;
    const int n = text.trimmed().toInt(&ok);
    return ok ? n : 0;
}

bool LiquidLiveState::applyLiveState(const QJsonValue& report) {
    const QJsonObject r = report.isObject() ? report.toObject() : QJsonObject();
    const QJsonValue progress = r.value(u"progress"_s);
    QString text;
    if (progress.isString()) text = progress.toString();
    else if (progress.isDouble()) text = QString::number(progress.toDouble());
    else if (progress.isBool()) text = progress.toBool() ? u"true"_s : u"false"_s;
    text = text.trimmed();
    if (!text.isEmpty()) m_progress.setValue(text);  // unchanged text does not notify

    // A missing score or best counts as 0 and a missing list as empty, unlike a blank progress,
    // which keeps the earlier text. The return value and changed() cover these three fields, not
    // progress.
    const int score = asInt(r.value(u"score"_s));
    const int best = asInt(r.value(u"best"_s));
    QList<int> next;
    if (const QJsonValue n = r.value(u"next"_s); n.isArray())
        for (const QJsonValue& e : n.toArray())
            if (const int v = asInt(e); v > 0) next.append(v);
    if (score == m_score && best == m_best && next == m_next) return false;
    m_score = score;
    m_best = best;
    m_next = std::move(next);
    emit changed();
    return true;
}

QString LiquidLiveState::nextText() const {
    if (m_next.isEmpty()) return u"—"_s;
    QStringList parts;
    for (int v : m_next) parts << QString::number(v);
    return parts.join(u"·"_s);
}

QCoro::Task<QJsonObject> LiquidLiveState::submitLiquidScore(int score, std::function<void(QString)> toast) {
    // A round without points is noted but not submitted, even while another submission is running.
    if (score < 1) {
        AppState::instance().noteGameRound();
        co_return QJsonObject{{u"ok"_s, false}};
    }
    if (m_submitting) co_return QJsonObject{{u"ok"_s, false}};
    // Set before the first suspension, so a second call made while the reply is pending is refused
    // with ok false.
    m_submitting = true;
    // The object may be deleted while the reply is pending, so after the await its members are
    // reached through this pointer, once it has been tested.
    QPointer<LiquidLiveState> self(this);
    QJsonObject reply;
    try {
        QCoro::Task<QJsonObject> submission = AppState::instance().submitScore(QString::fromLatin1(LiquidWeb::kBoard), score);
        reply = co_await std::move(submission);
    } catch (...) {
        // Without this reset, one failed submission would block all later ones.
        if (self) self->m_submitting = false;
        throw;
    }
    const QJsonValue rank = reply.value(u"rank"_s);
    const bool ranked = rank.isDouble() && rank.toDouble() > 0;
    if (self && toast)
        toast(ranked ? u"已计入排行榜 · 第 "_s + QString::number(qint64(rank.toDouble())) + u" 名"_s : u"成绩已记录"_s);
    if (self) self->m_submitting = false;
    const QJsonValue ok = reply.value(u"ok"_s);
    // Only an explicit false counts as failure; a reply without ok is taken as success, and a
    // missing or null rank becomes 0.
    co_return QJsonObject{{u"ok"_s, !(ok.isBool() && !ok.toBool())},
                          {u"rank"_s, rank.isUndefined() || rank.isNull() ? QJsonValue(0) : rank}};
}
