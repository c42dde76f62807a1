/*
 * Runs two strands side by side for one draw: a timed spin through local rules and a request to
 * the back end. They meet in finish(), reached once both have ended, which turns the outcome into
 * a new own record, an error or a cooldown. List data from a draw or a refresh goes through
 * applyRemote(), which merges in the player's latest draw and the cooldown. m_drawing spans the
 * whole draw, m_spinning only its visible part. The ticker and the poll live on by starting
 * themselves again in their callbacks.
 */
#include "games/play_draw.h"

#include <QDateTime>
#include <QJsonArray>
#include <QPointer>
#include <cmath>

#include "services/api.h"
#include "services/prefs.h"
#include "state/app_state.h"
#include "toolkit/clock.h"
#include "toolkit/json_number.h"
#include "toolkit/motion_timer.h"

using namespace Qt::StringLiterals;

namespace {

// Takes a number or numeric text; whatever cannot be read becomes 0, which the callers treat as
// "no cooldown".
qint64 playInteger(const QJsonValue& v) {
    JsonNumberRules rules;
    rules.acceptText = true;
    return readJsonInteger(v, rules).value_or(0);
}

}  // namespace

const QStringList& PlayDrawController::spinTable() {
    // press() draws indices into this list, so the order of the rows decides what a seeded spin
    // shows. The rows are display only: the rule that counts comes from the reply.
    static const QStringList rows = {
        u"使用技能要说技能"_s, u"听到爆点拿出盘盘"_s, u"听到报点丢枪"_s, u"听到报点蹲下"_s, u"全程只能使用鬼魅"_s,
        u"全程禁止使用跳跃"_s, u"只能用英语交流"_s, u"全程禁止使用Q技能"_s, u"全程禁止使用C技能"_s,
        u"全程禁止使用E技能"_s, u"全程禁止使用技能"_s, u"不许拆包/下包"_s, u"不能进入爆能器部署区域"_s, u"只能刀人"_s,
        u"只能使用冲锋枪"_s, u"只能使用手枪"_s, u"全程必须开镜"_s, u"无准星"_s, u"不能用皮肤"_s, u"只能用一个弹夹"_s,
        u"只能瞄地走路"_s, u"只能打对面战绩垫底的"_s, u"全程模仿所选角色语音"_s, u"说话只能用成语"_s,
        u"只能用骇灵和标配"_s, u"只能用技能"_s, u"不能发枪/要枪"_s, u"不许起甲"_s, u"灵敏度最低"_s, u"灵敏度拉满"_s,
        u"灵敏度减半"_s, u"灵敏度翻倍"_s, u"只能用鸟狙和标配"_s, u"只能跑打"_s, u"每小局报三次自己的位置给对方"_s,
        u"当宝宝，对队内实时第一名提供情绪价值"_s, u"不/只能静步"_s, u"只能蹲下走路（半场）"_s, u"限喷子（半场）"_s,
        u"开枪键与跳绑一起（半场）"_s, u"大冒险（不过分即可）"_s, u"真心话（不过分即可）"_s, u"开一枪丢一次枪"_s,
        u"开一枪喷漆一次"_s, u"退弹（只能用每个弹夹最后一发）"_s,
        u"小姐（每杀一个人说：老板走好。每次被击杀说：mua+对方id）"_s, u"殉情（队内第一阵亡，需要跟着一起）"_s,
        u"只能前往a包点"_s, u"只能前往b包点"_s, u"所有人喊乌萨奇都得喊“到！”（开局把这个规则告知对面）"_s,
        u"螃蟹（只能AD移动）"_s, u"定身（只要有人释放技能定身2s）"_s, u"士兵（不能后退）"_s,
        u"泉水指挥官（不能对枪）"_s, u"走地鸡（只能选择一突且不能脱离地面和不能高速位移）"_s, u"唱一首歌"_s,
        u"all in（每把都花光所有的钱）"_s, u"队伍里任何人造成击杀喊“Banana！”"_s, u"只能跳着走路"_s,
        u"游戏限制30帧"_s, u"喵星人（本局只能喵喵喵～不能不出声）"_s, u"诗仙（场上人数每减一，读一句诗）"_s,
        u"纯净对局（以字为单位，每说一个脏字，局内上下蹲十个）"_s, u"残局高手（只在仅剩一人时可以使用枪械道具）"_s,
        u"哑巴甜双（有路人的情况下，选一位路人与其哑巴甜双互动，不打字不说话，只给枪贴图、蹲下、摇头、点头等）"_s,
        u"甜双（选一位在场的同性朋友甜双一把，可由对方选择甜双称呼）"_s, u"夹子音（用夹子音说一整局话）"_s,
        u"连体婴（和一位队友绑定，全程寸步不离，谁先阵亡另一个就要原地蹲下）"_s,
        u"不吸二手烟（只能选择烟位且只能给脚下的烟）"_s, u"咩啊咩啊（这局只能用粤语交流）"_s,
        u"鸡同鸭讲（这局只能用方言交流）"_s, u"面壁思过（杀一个人要面对墙站 2 秒）"_s,
        u"画地为牢（杀一个人原地转 2 圈）"_s, u"胡言乱语（必须回答所有人的问题，但回答内容不能与问题相关）"_s,
        u"白痴（别人与你说话不能回应，但不可全程闭麦）"_s, u"痴呆（每句话结尾都要加上“阿巴阿巴”）"_s,
        u"歌手（所有沟通内容必须以歌唱的形式唱出）"_s, u"妃子（随机选择一人为皇上，你扮演妃子，必须以臣妾自称）"_s,
        u"武器盲盒（本局只能使用捡到的枪械）"_s, u"反向报点（例如：敌人在A你需要报B）"_s,
    };
    return rows;
}

QString PlayDrawController::initialHint() { return u"点击「开始抽取」，命运交给 Tovra"_s; }

QString PlayDrawController::fmtCd(qint64 ms) {
    // Rounding up keeps the text above 0:00 while time is left: 61,001 ms gives (61,001 + 999) /
    // 1000 = 62 s, shown as 1:02, and 1 ms gives 0:01.
    const qint64 s = ms <= 0 ? 0 : (ms + 999) / 1000;
    return QString::number(s / 60) + u':' + QStringLiteral("%1").arg(s % 60, 2, 10, QLatin1Char('0'));
}

QString PlayDrawController::timeText(qint64 epochMs) {
    const QDateTime t = QDateTime::fromMSecsSinceEpoch(epochMs).toLocalTime();
    return QString::number(t.date().month()) + u'/' + QString::number(t.date().day()) + u' ' +
           t.time().toString(u"HH:mm"_s);
}

QList<PlayRecord> PlayDrawController::parseRemote(const QJsonValue& list) {
    QList<PlayRecord> out;
    // A value that is not an array yields an empty list, and a malformed entry is skipped without
    // losing the others.
    for (const QJsonValue& v : list.toArray()) {
        if (!v.isObject()) continue;
        const QJsonObject o = v.toObject();
        PlayRecord r;
        const QJsonValue t = o.value(u"t"_s);
        r.t = (t.isString() ? t.toString() : t.isDouble() ? t.toVariant().toString() : QString()).trimmed();
        r.ts = playInteger(o.value(u"ts"_s));
        const QJsonValue name = o.value(u"name"_s);
        // Only a missing or null name becomes the guest label; an empty string stays empty.
        r.name = name.isUndefined() || name.isNull() ? u"游客"_s
                 : name.isString()                  ? name.toString()
                                                    : name.toVariant().toString();
        // Only a JSON true counts; 1 or "true" does not mark the record as the player's own.
        r.you = o.value(u"you"_s).isBool() && o.value(u"you"_s).toBool();
        if (!r.t.isEmpty()) out.append(r);
    }
    return out;
}

double PlayDrawController::resultTextSize(const QString& text) {
    // Counts UTF-16 units, so a character outside the basic plane counts twice. 14 units still get
    // size 30, 15 drop to 24.
    const qsizetype n = text.size();
    if (n <= 14) return 30;
    if (n <= 24) return 24;
    if (n <= 36) return 20;
    return 17;
}

PlayDrawController::PlayDrawController(std::optional<std::uint64_t> seed, QObject* parent)
    : Notifier(parent),
      m_random(GameRandom::create(seed)),
      m_result(initialHint()),
      m_spinTimer(new MotionTimer(this)),
      m_ticker(new MotionTimer(this)),
      m_poll(new MotionTimer(this)) {}

// The timers are children and outlive this body, so they are stopped here, before the members
// their callbacks use are destroyed.
PlayDrawController::~PlayDrawController() {
    m_spinTimer->stop();
    m_ticker->stop();
    m_poll->stop();
}

void PlayDrawController::open() {
    // Read before the first notify(), so the button starts out with the stored cooldown.
    m_cooldownUntil = Prefs::getInt(QString::fromLatin1(kCooldownKey), 0);
    notify();
    refreshRemote(false);
    armPoll();
    armTicker();
}

// Derived from the clock at each call, so late or missed ticks do not stretch the cooldown; the
// ticker only causes repaints.
qint64 PlayDrawController::remaining() const { return std::max<qint64>(0, m_cooldownUntil - Clock::nowMs()); }

bool PlayDrawController::tickerRunning() const { return m_ticker->isActive(); }
bool PlayDrawController::pollRunning() const { return m_poll->isActive(); }

QString PlayDrawController::buttonLabel() const {
    if (m_drawing) return u"停止抽取"_s;
    if (remaining() < 1) return u"开始抽取"_s;
    return u"冷却中 "_s + fmtCd(remaining());
}

QString PlayDrawController::cooldownLine() const {
    return remaining() > 0 ? u"冷却中 · 剩余 "_s + fmtCd(remaining()) : QString();
}

void PlayDrawController::setResult(const QString& text) {
    m_result = text;
    notify();
}

void PlayDrawController::moveCooldownTo(qint64 until) {
    // A reply with an earlier end is ignored, so the cooldown can grow but not shrink here.
    if (until <= m_cooldownUntil) return;
    m_cooldownUntil = until;
    Prefs::setInt(QString::fromLatin1(kCooldownKey), until);
    // A cooldown that starts after the last one ran out gets its own ticker.
    if (!m_ticker->isActive()) armTicker();
}

void PlayDrawController::armTicker() {
    m_ticker->start(kTickMs, [this] {
        if (remaining() > 0) {
            // The timer is started again from its own callback; leaving this out is what lets the
            // ticker rest in the branch below.
            armTicker();
            notify();
            return;
        }
        // The countdown ran out (or none ran): the ticker rests until a new
        // cooldown starts it again.
        if (m_cooldownUntil != 0) {
            // Zero marks the end as announced, so the haptic fires once per cooldown. The stored
            // value stays, which does no harm: remaining() turns a past time into 0.
            m_cooldownUntil = 0;
            notify();
            if (onHaptic) onHaptic();
        }
    });
}

void PlayDrawController::armPoll() {
    m_poll->start(kPollMs, [this] {
        // Armed before the early returns, since a poll skipped during a draw, a refresh or a
        // hidden page would otherwise be the last one.
        armPoll();
        if (m_drawing || m_refreshing) return;
        if (isShown && !isShown()) return;
        refreshRemote(true);
    });
}

// ---------------------------------------------------------------- draw

void PlayDrawController::press() {
    // While a draw runs the button means stop. That cuts the spin short but leaves the request
    // running, so the draw still counts; once the spin is over, a further press changes nothing on
    // screen.
    if (m_drawing) {
        m_stopRequested = true;
        if (m_spinning) {
            // The spin stays on the rule it shows.
            m_spinTimer->stop();
            spinDone();
        }
        return;
    }
    if (remaining() >= 1) return;
    m_stopRequested = false;
    m_drawing = true;
    m_outcome.reset();
    m_result = u"正在抽取…"_s;
    m_spin.clear();
    // The eight rules are picked up front and may repeat. Their waits run from 55 to 97 ms, 608 ms
    // in total.
    for (int i = 0; i < 8; ++i) m_spin.append(m_random.nextInt(int(spinTable().size())));
    notify();
    runRequest();
    m_spinning = true;
    spinStep(0);
}

void PlayDrawController::spinStep(int k) {
    if (k >= m_spin.size() || m_stopRequested) {
        spinDone();
        return;
    }
    setResult(spinTable().at(m_spin.at(k)));
    // Steps chain through the timer; the call with k = 8 finds no rule left and ends the spin.
    m_spinTimer->start(spinStepMs(k), [this, k] { spinStep(k + 1); });
}

void PlayDrawController::spinDone() {
    // Makes the end of the spin count once, whether it comes from the last step or from a stop
    // press.
    if (!m_spinning) return;
    m_spinning = false;
    if (m_outcome) {
        // The reply came first and was parked in m_outcome; it is emptied before finish() runs.
        // Without a parked reply the text below stays until runRequest() gets its answer.
        finish(*std::exchange(m_outcome, std::nullopt));
        return;
    }
    setResult(u"正在记录这次抽签…"_s);
}

QCoro::Task<void> PlayDrawController::runRequest() {
    QPointer<PlayDrawController> self(this);
    PlayDrawOutcome outcome = co_await postDraw();
    // The page may have closed during the wait, so the guard is tested before any member is
    // touched.
    if (!self || !m_drawing) co_return;
    // The spin is still showing rules, so the outcome waits for spinDone() instead of cutting it
    // off.
    if (m_spinning) {
        m_outcome = std::move(outcome);
        co_return;
    }
    finish(outcome);
}

QCoro::Task<PlayDrawOutcome> PlayDrawController::postDraw() {
    AppState& app = AppState::instance();
    std::optional<QString> name;
    // A guest name is sent only when nobody is signed in.
    if (!app.user()) name = app.guestName();
    std::optional<QJsonObject> reply;
    try {
        reply = co_await Api::playDraw(app.gid(), name);
    } catch (const ApiException& e) {
        // Failures become outcomes rather than exceptions, so finish() is the one place that
        // reports them. Status 429 is split further: a positive cd means cooldown, a body with
        // records but no cd gives an empty outcome and so the general failure text, and the rest
        // carries a message.
        if (e.status != 429) co_return PlayDrawOutcome{std::nullopt, 0, e.message};
        const QJsonObject body = e.body.value_or(QJsonObject());
        const qint64 cd = playInteger(body.value(u"cd"_s));
        if (cd >= 1) co_return PlayDrawOutcome{std::nullopt, cd, std::nullopt};
        const QJsonValue records = body.value(u"records"_s);
        if (!records.isUndefined() && !records.isNull()) co_return PlayDrawOutcome{};
        co_return PlayDrawOutcome{std::nullopt, 0, e.message.isEmpty() ? u"操作太频繁，稍后再试"_s : e.message};
    } catch (const std::exception& e) {
        co_return PlayDrawOutcome{std::nullopt, 0, QString::fromUtf8(e.what())};
    }
    co_return PlayDrawOutcome{reply, 0, std::nullopt};
}

void PlayDrawController::finish(const PlayDrawOutcome& outcome) {
    if (outcome.cooldownMs < 1) {
        const QJsonObject data = outcome.data.value_or(QJsonObject());
        const QJsonValue tv = data.value(u"t"_s);
        const QString t = (tv.isString() ? tv.toString() : tv.isDouble() ? tv.toVariant().toString() : QString()).trimmed();
        if (!t.isEmpty()) {
            const QJsonValue ts = data.value(u"ts"_s);
            // The server's time is preferred because applyRemote() compares it with the list; the
            // local clock only fills in when it is missing.
            PlayRecord mine{t, ts.isDouble() ? qint64(ts.toDouble()) : Clock::nowMs(), AppState::instance().displayName(),
                            true};
            m_lastMine = mine;
            // Tells a refresh that began before this draw that its list is out of date.
            m_drawSerial += 1;
            m_result = t;
            m_drawing = false;
            m_remoteError.reset();
            applyRemote(data, mine);
            return;
        }
        const QString message =
            outcome.error && !outcome.error->isEmpty() ? *outcome.error : u"云端抽签失败，请稍后重试"_s;
        m_drawing = false;
        m_result = u"抽签失败，请联网后重试"_s;
        // The result area gets a general text, while the specific message goes to the error line
        // and the toast.
        m_remoteError = message;
        notify();
        if (onToast) onToast(message);
        refreshRemote(true);
        return;
    }
    coolDown(outcome.cooldownMs);
}

QCoro::Task<void> PlayDrawController::coolDown(qint64 cd) {
    // Set before m_drawing is cleared, so the button goes straight from "stop" to the countdown
    // without looking ready in between.
    moveCooldownTo(Clock::nowMs() + cd);
    m_drawing = false;
    m_result = u"服务器还在冷却，剩余 "_s + fmtCd(cd);
    notify();
    QPointer<PlayDrawController> self(this);
    co_await refreshRemote(true);
    if (!self) co_return;
    if (onToast) onToast(u"服务器还在冷却，稍后再抽"_s);
}

// ---------------------------------------------------------------- the shared list

void PlayDrawController::refreshButton() {
    refreshRemote(false);
    if (onToast) onToast(u"正在刷新云端抽签记录"_s);
}

QCoro::Task<void> PlayDrawController::refreshRemote(bool silent) {
    // One refresh at a time; a second caller returns at once and relies on the running one.
    if (m_refreshing) co_return;
    m_refreshing = true;
    const int serial = m_drawSerial;
    if (!silent) {
        m_loading = true;
        m_remoteError.reset();
        notify();
    }
    QPointer<PlayDrawController> self(this);
    try {
        const QJsonObject reply = co_await Api::playRecords(AppState::instance().gid());
        if (!self) co_return;
        m_refreshing = false;
        // A draw that finished during the wait has already put a newer list in place, so this
        // reply is dropped and only the loading mark is cleared.
        if (m_drawSerial == serial) {
            applyRemote(reply);
        } else if (!silent) {
            m_loading = false;
            notify();
        }
    } catch (const std::exception& e) {
        if (!self) co_return;
        m_refreshing = false;
        const auto* api = dynamic_cast<const ApiException*>(&e);
        // The records already shown stay; only the error text changes.
        m_remoteError = api ? api->message : QString::fromUtf8(e.what());
        m_loading = false;
        notify();
    }
}

std::optional<PlayRecord> PlayDrawController::recentConfirmed() const {
    if (m_lastMine && Clock::nowMs() - m_lastMine->ts < kRecentMs) return m_lastMine;
    return std::nullopt;
}

void PlayDrawController::applyRemote(const QJsonObject& reply, std::optional<PlayRecord> pending) {
    QList<PlayRecord> records = parseRemote(reply.value(u"records"_s));
    // Without a record handed in by finish(), the player's last draw is used while it is under two
    // minutes old.
    if (!pending) pending = recentConfirmed();
    if (pending) {
        // Records carry no id, so text and time together decide whether the list already holds the
        // draw; this prevents a double entry.
        const bool listed = std::any_of(records.cbegin(), records.cend(),
                                        [&](const PlayRecord& r) { return r.t == pending->t && r.ts == pending->ts; });
        if (!listed) records.prepend(*pending);
    }
    const qint64 cd = playInteger(reply.value(u"cd"_s));
    if (Clock::nowMs() + cd > m_cooldownUntil && cd > 0) moveCooldownTo(Clock::nowMs() + cd);
    m_records = records;
    m_remoteError.reset();
    m_loading = false;
    notify();
}
