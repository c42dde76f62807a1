/*
 * Holds the state behind the event's dialog: riddles, filter, feedback per riddle and the emoji
 * game. load() fetches a snapshot at the start, at the polls and after an answer or draw; the
 * coroutines then change members and call rebuild(), whose changed() tells the view to read them
 * back. The back end decides what is solved: an accepted answer isn't entered locally but shows up
 * with a later snapshot. Since the controller may be deleted while a call is in flight, the
 * coroutines look at a QPointer after an await before they touch a member.
 */
#include "lantern/lantern_dialog_controller.h"

#include <QPointer>

#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/failure_text.h"
#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

namespace LanternControllerDetail {

LanternRiddle builtIn(qint64 id, const char* q) {
    LanternRiddle r;
    r.id = id;
    r.q = QString::fromUtf8(q);
    return r;
}

}  // namespace LanternControllerDetail

const QList<LanternRiddle>& LanternDialogController::builtInRiddles() {
    using LanternControllerDetail::builtIn;
    static const QList<LanternRiddle> list = {
        builtIn(1, "十五的月亮（打一成语）"),
        builtIn(2, "中秋赏菊（打一成语）"),
        builtIn(3, "举头望明月（打一中药名）"),
        builtIn(4, "广寒宫中伴嫦娥（打一动物）"),
        builtIn(5, "圆圆甜饼香又甜，中秋家家都尝鲜（打一食物）"),
        builtIn(6, "夜空挂银盘，十五圆又满（打一天体）"),
        builtIn(7, "云盖中秋月（打一字）"),
        builtIn(8, "中秋去旅游（打一成语）"),
        builtIn(9, "八月十五的月亮（打一山西地名）"),
        builtIn(10, "嫦娥的居所（打一神话地名）"),
        builtIn(11, "中秋桂下叙家常（打一成语）"),
        builtIn(12, "十五天（打一字）"),
        builtIn(13, "掬水月在手（打一成语）"),
        builtIn(14, "八月十五分月饼（打一成语）"),
        builtIn(15, "中秋国庆传捷报（打一成语）"),
        builtIn(16, "中秋结伴去出游（打一旅游名词）"),
        builtIn(17, "中秋过后又重阳（打一俗语）"),
        builtIn(18, "嫦娥奔月（打一成语）"),
        builtIn(19, "中秋家家庆团圆（打一成语）"),
        builtIn(20, "月有阴晴圆缺（打一财经名词）"),
        builtIn(21, "一轮明月照窗前（打一礼貌用语）"),
        builtIn(22, "广寒宫的桂树（打一成语）"),
        builtIn(23, "一轮明月挂疏林（打一字）"),
        builtIn(24, "广寒宫中奏仙乐（打一成语）"),
        builtIn(25, "明月松间照（打一成语）"),
        builtIn(26, "中秋前后巧相逢（打一字）"),
        builtIn(27, "中秋大丰收（打一江苏城市）"),
        builtIn(28, "明月照我还（打一成语）"),
        builtIn(29, "闰八月（打一成语）"),
        builtIn(30, "举杯邀月成三人（打一成语）"),
    };
    return list;
}

// A whole score loses its decimal: 3.0 reads “3”, 2.5 reads “2.5”.
QString LanternDialogController::scoreText(double score) {
    if (score == std::floor(score)) return QString::number(qint64(score));
    return QString::number(score, 'f', 1);
}

LanternDialogController::LanternDialogController(QObject* parent) : QObject(parent) {
    m_poll = new MotionTimer(this);
    // The task isn't awaited; it runs at once up to its first suspension. The changed() it sends
    // on the way comes before anyone can connect, so a view has to read the state once by itself.
    load(false, false);
    armPoll();
}

// A request in flight isn't cancelled: it comes back, finds its QPointer null and ends.
LanternDialogController::~LanternDialogController() { m_poll->stop(); }

void LanternDialogController::armPoll() {
    QPointer<LanternDialogController> self(this);
    m_poll->start(kPollMs, [self] {
        if (!self) return;
        // Armed again before the load, so a load that is skipped or fails doesn't end the polling.
        self->armPoll();
        self->load(true, false);
    });
}

void LanternDialogController::rebuild() {
    ++m_rebuilds;
    emit changed();
}

QString LanternDialogController::failureOf(const std::exception_ptr& e) { return failureText(e); }

std::optional<QString> LanternDialogController::feedback(qint64 id) const {
    if (!m_feedback.contains(id)) return std::nullopt;
    return m_feedback.value(id);
}

// The snapshot's flag may be a poll old, so the local clock must agree: at 03:00 the event closes
// without waiting for a reply. Before the first snapshot it counts as closed.
bool LanternDialogController::isOpen() const { return m_snap && m_snap->open && LanternApi::currentWindow().has_value(); }

QString LanternDialogController::statusText() const {
    const auto window = LanternApi::currentWindow();
    QString closing;
    if (m_snap && !m_snap->closedAfter.isEmpty()) closing = m_snap->closedAfter;
    else if (window) closing = window->closedAfter();
    else closing = u"次日 03:00"_s;
    if (!isOpen()) return u"已收卷 · "_s + closing + u" 截止"_s;
    const QString day = m_snap ? m_snap->date : (window ? window->dateKey : QString());
    return u"灯谜日 "_s + day + u" · 可作答 · "_s + closing + u" 收卷"_s;
}

bool LanternDialogController::solvedByMe(const LanternRiddle& riddle) const {
    return m_snap && m_snap->solvedByMe(riddle);
}

QList<LanternRiddle> LanternDialogController::visibleRiddles() const {
    const QList<LanternRiddle>& base = m_snap && !m_snap->riddles.isEmpty() ? m_snap->riddles : builtInRiddles();
    // Other filter values show the full list. Without a snapshot nothing counts as solved: “open”
    // then gives the 30 built-in riddles, “solved” an empty list.
    if (m_filter != u"open" && m_filter != u"solved") return base;
    const bool wantSolved = m_filter == u"solved";
    QList<LanternRiddle> out;
    for (const LanternRiddle& r : base)
        if (solvedByMe(r) == wantSolved) out.append(r);
    return out;
}

QString LanternDialogController::solversLine(const LanternRiddle& riddle) const {
    if (riddle.solvers.isEmpty()) return u"尚无人猜中"_s;
    QStringList names;
    // The user's own entry reads 我: solvers A and the user give “A · 我 猜中”.
    for (const LanternSolver& s : riddle.solvers) names << (m_snap && m_snap->isMe(s.uid, s.name) ? u"我"_s : s.name);
    return names.join(u" · "_s) + u" 猜中"_s;
}

int LanternDialogController::emojiSolved() const { return m_snap && m_snap->emoji ? int(m_snap->emoji->solved.size()) : 0; }
int LanternDialogController::emojiTotal() const { return m_snap && m_snap->emoji ? int(m_snap->emoji->total) : 30; }
double LanternDialogController::emojiScore() const { return m_snap && m_snap->emoji ? m_snap->emoji->score : 0; }

void LanternDialogController::setFilter(const QString& filter) {
    if (filter == m_filter) return;
    m_filter = filter;
    rebuild();
}

void LanternDialogController::setShowBoard(bool on) {
    if (on == m_showBoard) return;
    m_showBoard = on;
    rebuild();
}

// quiet leaves the loading and error display alone until a reply succeeds, for polls and for
// refreshes after an action; force redraws even while the user types. A quiet load gives way to
// one already running, a loud one doesn't.
QCoro::Task<> LanternDialogController::load(bool quiet, bool force) {
    if (m_fetching && quiet) co_return;
    QPointer<LanternDialogController> self(this);
    m_fetching = true;
    if (!quiet) {
        m_loading = !m_snap.has_value();
        m_error.reset();
        rebuild();
    }
    try {
        auto asking = LanternApi::state();
        LanternSnapshot snap = co_await std::move(asking);
        if (!self) co_return;
        m_fetching = false;
        m_snap = std::move(snap);
        // The new state waits for the next rebuild while the user types.
        if (quiet && !force && typing()) co_return;
        m_loading = false;
        m_error.reset();
        rebuild();
    } catch (...) {
        if (!self) co_return;
        m_fetching = false;
        // The last snapshot stays on show and the next poll tries again.
        if (quiet) co_return;
        m_loading = false;
        m_error = failureOf(std::current_exception());
        rebuild();
    }
}

QCoro::Task<> LanternDialogController::answer(qint64 id, QString text) {
    if (!AppState::instance().signedIn()) {
        m_feedback.insert(id, u"先登录再猜"_s);
        rebuild();
        emit loginRequested();
        co_return;
    }
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_feedback.insert(id, u"写个答案呀"_s);
        rebuild();
        co_return;
    }
    // Held per riddle: a second answer to the same one is dropped while the first is under way,
    // but others can still be sent.
    if (m_busy.contains(id)) co_return;
    QPointer<LanternDialogController> self(this);
    m_busy.insert(id);
    m_feedback.remove(id);
    rebuild();
    try {
        auto sending = LanternApi::answer(id, trimmed);
        const QJsonObject reply = co_await std::move(sending);
        if (!self) co_return;
        // A reply has three readings: ok as a true boolean (1 or “true” won't do) is a hit;
        // neither that nor an err is a wrong guess; an err is a refusal and is shown as text, a
        // number such as 7 as “7”.
        if (reply.value(u"ok").toBool(false) && reply.value(u"ok").isBool()) {
            emit clearAnswer(id);
            m_feedback.insert(id, u"猜中啦！"_s);
        } else if (const QJsonValue err = reply.value(u"err"); err.isUndefined() || err.isNull()) {
            m_feedback.insert(id, u"菜！"_s);
            emit toast(u"菜！"_s, 1000);
        } else {
            m_feedback.insert(id, err.isString() ? err.toString() : err.toVariant().toString());
        }
    } catch (const ApiException& e) {
        if (!self) co_return;
        if (e.status == 401) {
            m_feedback.insert(id, u"先登录再猜"_s);
            emit loginRequested();
        } else {
            m_feedback.insert(id, e.message);
        }
    } catch (...) {
        if (!self) co_return;
        m_feedback.insert(id, u"网络开小差"_s);
    }
    if (!self) co_return;
    m_busy.remove(id);
    rebuild();
    // The riddle is released first, so it doesn't stay blocked during the refresh. Forced, to show
    // the new state even while another answer is being typed; quiet, so a failed refresh adds no
    // error to the feedback.
    co_await load(true, true);
}

QCoro::Task<> LanternDialogController::drawEmoji() {
    // One flag covers drawing and answering, so the two can't overlap.
    if (m_emojiBusy || !isOpen()) co_return;
    QPointer<LanternDialogController> self(this);
    m_emojiBusy = true;
    m_emojiMsg.reset();
    rebuild();
    try {
        auto drawing = LanternApi::drawEmoji();
        co_await std::move(drawing);
        if (!self) co_return;
        // The draw's own reply is not read: what was drawn comes with the snapshot, and the busy
        // flag stays up until this load returns.
        co_await load(true, true);
    } catch (...) {
        if (!self) co_return;
        m_emojiMsg = failureOf(std::current_exception());
    }
    if (!self) co_return;
    m_emojiBusy = false;
    rebuild();
}

QCoro::Task<> LanternDialogController::answerEmoji(QString text) {
    if (m_emojiBusy || !isOpen()) co_return;
    const QString trimmed = text.trimmed();
    if (trimmed.isEmpty()) {
        m_emojiMsg = u"写个答案呀"_s;
        rebuild();
        co_return;
    }
    QPointer<LanternDialogController> self(this);
    m_emojiBusy = true;
    m_emojiMsg.reset();
    rebuild();
    try {
        auto sending = LanternApi::answerEmoji(trimmed);
        const QJsonObject reply = co_await std::move(sending);
        if (!self) co_return;
        if (reply.value(u"ok").isBool() && reply.value(u"ok").toBool()) {
            emit clearEmoji();
            m_emojiMsg = u"猜中 +0.5！"_s;
            // The next idiom comes at once.
            auto drawing = LanternApi::drawEmoji();
            // Calls the API rather than this class's drawEmoji(), which would return at once with
            // m_emojiBusy set.
            co_await std::move(drawing);
            if (!self) co_return;
        } else if (const QJsonValue err = reply.value(u"err"); err.isUndefined() || err.isNull()) {
            m_emojiMsg = u"菜！"_s;
            emit toast(u"菜！"_s, 1000);
        } else {
            m_emojiMsg = err.isString() ? err.toString() : err.toVariant().toString();
        }
        co_await load(true, true);
    } catch (const ApiException& e) {
        if (!self) co_return;
        m_emojiMsg = e.message;
        rebuild();
        if (e.status == 401) emit loginRequested();
    } catch (...) {
        if (!self) co_return;
        m_emojiMsg = u"网络开小差"_s;
    }
    if (!self) co_return;
    m_emojiBusy = false;
    rebuild();
}

namespace LanternWelcomeMemory {

QString keyFor(const QString& dayKey) { return u"vorel_lantern_popup_"_s + dayKey; }

// The flag is kept per UTC+8 day and so lapses at midnight there: after a mark at 23:00 on
// 2025-10-06, the key for 2025-10-07 is still unset although the same window is open.
bool seenToday() { return Prefs::getString(keyFor(LanternApi::dayKey())) == u"1"_s; }

QCoro::Task<> markSeenToday() {
    // The key is fixed before the wait, so a write that ends after midnight still marks the day it
    // began.
    auto writing = Prefs::setString(keyFor(LanternApi::dayKey()), u"1"_s);
    co_await std::move(writing);
}

}  // namespace LanternWelcomeMemory
