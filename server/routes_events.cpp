// The daily sign draw, the play-challenge draw, the Mid-Autumn lantern
// riddles and the push-device bindings.
#include <QDate>
#include <QJsonDocument>
#include <QRandomGenerator>
#include <QTimeZone>

#include "server_core.h"
#include "toolkit/clock.h"

namespace devserver {

namespace {

// ---------------------------------------------------------------- daily sign

constexpr int kLevels = 8;      // 6 and 7 are the bad signs
// Signs 0 to 5 are the good ones. The reroll handler uses this number twice: a stored idx below it
// is refused a reroll, and the redraw picks from 0 up to but not including it.
constexpr int kGoodLevels = 6;
// Slots run from 0 to 5 and are drawn independently of the sign, so a reroll picks a new slot as
// well as a new sign.
constexpr int kSlots = 6;

// A signed-in user draws once a day on all devices; a guest per device.
QString drawOwner(Ctx& c, const QString& deviceId) {
    // The "u:" and "d:" prefixes keep accounts and devices apart in the one owner column, so a
    // guest whose device id is "42" becomes "d:42" and cannot share a row with user 42, who is
    // "u:42".
    if (c.user) return QStringLiteral("u:%1").arg(c.uid());
    if (!isIdText(deviceId)) fail(400, QStringLiteral("缺少设备标识"));
    return QStringLiteral("d:") + deviceId;
}

// Handlers pass the raw id through here before anything else, so a signed-in user must send a
// well-formed device id too, even where the draw is then stored under the account.
QString deviceOf(const QString& raw) {
    // The app's draw id is the guest id, a "-", and a short hash.
    if (raw.isEmpty() || raw.size() > 64 || !isIdText(raw)) fail(400, QStringLiteral("缺少设备标识"));
    return raw;
}

// Reads by column position: the query must select idx, slot and rerolled in that order, and must
// already stand on a row. The date is today's key and not a column, so this only suits rows
// fetched for today.
QJsonObject drawJson(QSqlQuery& q) {
    return {{QStringLiteral("idx"), q.value(0).toInt()},
            {QStringLiteral("slot"), q.value(1).toInt()},
            {QStringLiteral("transfer"), q.value(2).toInt() != 0},
            {QStringLiteral("date"), todayKey()}};
}

// ---------------------------------------------------------------- play challenge

constexpr qint64 kPlayCooldownMs = 5 * 60 * 1000;

// The list is built on the first call and shared by reference afterwards. A draw stores the rule's
// text and not its position, so reordering or rewording entries leaves older records as they were
// drawn.
const QStringList& playRules() {
    static const QStringList rules = {
        QStringLiteral("使用技能要说技能"), QStringLiteral("听到报点蹲下"), QStringLiteral("全程禁止使用跳跃"),
        QStringLiteral("只能用英语交流"), QStringLiteral("全程禁止使用技能"), QStringLiteral("不许拆包/下包"),
        QStringLiteral("只能刀人"), QStringLiteral("只能使用冲锋枪"), QStringLiteral("只能使用手枪"),
        QStringLiteral("全程必须开镜"), QStringLiteral("无准星"), QStringLiteral("只能用一个弹夹"),
        QStringLiteral("说话只能用成语"), QStringLiteral("不许起甲"), QStringLiteral("灵敏度减半"),
        QStringLiteral("灵敏度翻倍"), QStringLiteral("只能跑打"), QStringLiteral("开一枪丢一次枪"),
        QStringLiteral("螃蟹（只能AD移动）"), QStringLiteral("士兵（不能后退）"), QStringLiteral("唱一首歌"),
        QStringLiteral("只能跳着走路"), QStringLiteral("游戏限制30帧"), QStringLiteral("夹子音（用夹子音说一整局话）"),
        QStringLiteral("武器盲盒（本局只能使用捡到的枪械）"), QStringLiteral("反向报点（例如：敌人在A你需要报B）"),
    };
    return rules;
}

// Returns the latest 30 draws of all players, not just the caller's. Rows with the same timestamp
// are ordered by id, newest first, so the order stays steady between calls.
QJsonArray playRecords(Server& s, const QString& device, qint64 uid) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT device, user_id, name, t, ts FROM play ORDER BY ts DESC, id DESC LIMIT 30"));
    QJsonArray out;
    while (q.next()) {
        // A record is the caller's if either the account or the device matches. The uid != 0 test
        // is needed because guest rows hold no account: without it one guest would match the rows
        // of every other guest.
        const bool you = (uid != 0 && q.value(1).toLongLong() == uid) || q.value(0).toString() == device;
        out.append(QJsonObject{{QStringLiteral("t"), q.value(3).toString()},
                               {QStringLiteral("ts"), q.value(4).toLongLong()},
                               {QStringLiteral("name"), q.value(2).toString()},
                               {QStringLiteral("you"), you}});
    }
    return out;
}

// Returns the milliseconds left to wait, or 0 when a draw is allowed. The latest draw counts if it
// came from this device or this account, so neither changing devices while signed in nor signing
// out on the same device shortens the wait.
qint64 playCooldown(Server& s, const QString& device, qint64 uid) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT MAX(ts) FROM play WHERE device = ? OR (user_id <> 0 AND user_id = ?)"), {device, uid});
    // MAX over no rows still yields one row, holding NULL, so the null test is what recognises a
    // player who has not drawn yet.
    if (!q.next() || q.value(0).isNull()) return 0;
    // With a last draw 2 minutes ago this gives 300000 - 120000 = 180000 ms. After 6 minutes the
    // sum is -60000, which the max turns into 0.
    return std::max<qint64>(0, q.value(0).toLongLong() + kPlayCooldownMs - Clock::nowMs());
}

// ---------------------------------------------------------------- lantern riddles

const QStringList kMidAutumn = {
    QStringLiteral("2025-10-06"), QStringLiteral("2026-09-25"), QStringLiteral("2027-09-15"), QStringLiteral("2028-10-03"),
    QStringLiteral("2029-09-22"), QStringLiteral("2030-09-12"), QStringLiteral("2031-10-01"), QStringLiteral("2032-09-19"),
    QStringLiteral("2033-09-08"), QStringLiteral("2034-09-27"), QStringLiteral("2035-09-16"), QStringLiteral("2036-10-04"),
    QStringLiteral("2037-09-24"), QStringLiteral("2038-09-13"), QStringLiteral("2039-10-02"), QStringLiteral("2040-09-20")};

// The id ties a riddle to saved progress: solved entries in the lantern table hold ids, so giving
// an id to another riddle would credit its earlier solvers with the new one.
struct Riddle {
    int id;
    QString q;
    // Compared with the player's text after normalised() has removed its spaces, so an entry
    // written here with a space in it could not be matched.
    QStringList answers;  // the first is the answer; the others are accepted too
};

// The client's thirty riddle ids, each with its answers. Ids 1-7, 10, 12, 14,
// 15, 18, 20-22, 24 and 26 keep the client's built-in lines, well-known festival
// riddles. Where the client's line has no answer that holds up, the id carries
// another riddle: 8, 9, 11 and 13 are well-known folk character riddles of
// autumn, the moon and the night; 16, 17, 19, 23, 25 and 27-30 are character
// riddles written for this event, each taking one character apart exactly.
const QList<Riddle>& riddles() {
    // Built once and kept for the life of the process, which lets the answer handler hold a plain
    // pointer to an entry while it works.
    static const QList<Riddle> list = {
        {1, QStringLiteral("十五的月亮（打一成语）"), {QStringLiteral("正大光明"), QStringLiteral("光明正大")}},
        {2, QStringLiteral("中秋赏菊（打一成语）"), {QStringLiteral("花好月圆")}},
        {3, QStringLiteral("举头望明月（打一中药名）"), {QStringLiteral("当归")}},
        {4, QStringLiteral("广寒宫中伴嫦娥（打一动物）"), {QStringLiteral("玉兔"), QStringLiteral("兔子"), QStringLiteral("兔")}},
        {5, QStringLiteral("圆圆甜饼香又甜，中秋家家都尝鲜（打一食物）"), {QStringLiteral("月饼")}},
        {6, QStringLiteral("夜空挂银盘，十五圆又满（打一天体）"), {QStringLiteral("月亮"), QStringLiteral("月球"), QStringLiteral("满月")}},
        {7, QStringLiteral("云盖中秋月（打一字）"), {QStringLiteral("育")}},
        {8, QStringLiteral("一边绿，一边红，一边喜雨，一边喜风（打一字）"), {QStringLiteral("秋")}},
        {9, QStringLiteral("两个月亮手拉手（打一字）"), {QStringLiteral("朋")}},
        {10, QStringLiteral("嫦娥的居所（打一神话地名）"), {QStringLiteral("广寒宫"), QStringLiteral("月宫")}},
        {11, QStringLiteral("一夜又一夜（打一字）"), {QStringLiteral("多")}},
        {12, QStringLiteral("十五天（打一字）"), {QStringLiteral("胖")}},
        {13, QStringLiteral("四个晚上（打一字）"), {QStringLiteral("罗")}},
        {14, QStringLiteral("八月十五分月饼（打一成语）"), {QStringLiteral("平分秋色")}},
        {15, QStringLiteral("中秋国庆传捷报（打一成语）"), {QStringLiteral("双喜临门"), QStringLiteral("喜上加喜")}},
        {16, QStringLiteral("月宫一棵树，身旁土上土（打一字）"), {QStringLiteral("桂")}},
        {17, QStringLiteral("中秋桌上：半边是食，并肩而坐（打一字）"), {QStringLiteral("饼")}},
        {18, QStringLiteral("嫦娥奔月（打一成语）"), {QStringLiteral("远走高飞"), QStringLiteral("一步登天")}},
        {19, QStringLiteral("我是月宫一女子（打一字）"), {QStringLiteral("娥")}},
        {20, QStringLiteral("月有阴晴圆缺（打一财经名词）"), {QStringLiteral("盈亏")}},
        {21, QStringLiteral("一轮明月照窗前（打一礼貌用语）"), {QStringLiteral("光临")}},
        {22, QStringLiteral("广寒宫的桂树（打一成语）"), {QStringLiteral("高不可攀")}},
        {23, QStringLiteral("亡与月并肩坐，王在下面托（打一字）"), {QStringLiteral("望")}},
        {24, QStringLiteral("广寒宫中奏仙乐（打一成语）"), {QStringLiteral("曲高和寡")}},
        {25, QStringLiteral("月旁有良伴（打一字）"), {QStringLiteral("朗")}},
        {26, QStringLiteral("中秋前后巧相逢（打一字）"), {QStringLiteral("种")}},
        {27, QStringLiteral("把一员围在当中（打一字）"), {QStringLiteral("圆")}},
        {28, QStringLiteral("中秋一家围坐，才到的坐中间（打一字）"), {QStringLiteral("团")}},
        {29, QStringLiteral("小月亮躲进屋里（打一字）"), {QStringLiteral("宵")}},
        {30, QStringLiteral("一人立于土上土，每逢此节倍思亲（打一字）"), {QStringLiteral("佳")}},
    };
    return list;
}

// Unlike a riddle, an idiom has a single accepted answer, a, which must match exactly once spaces
// are removed from the player's text.
struct EmojiIdiom {
    int id;
    QString emoji;
    QString a;
};

// Thirty well-known idioms told in emoji.
const QList<EmojiIdiom>& emojiIdioms() {
    // Ids start at 1 because a saved emojiCurrent of 0 means that no idiom is drawn. An entry with
    // id 0 would be taken as drawn by a player who has drawn nothing.
    static const QList<EmojiIdiom> list = {
        {1, QStringLiteral("🐮🎻"), QStringLiteral("对牛弹琴")},
        {2, QStringLiteral("🐉🐴💪"), QStringLiteral("龙马精神")},
        {3, QStringLiteral("🌳🐇⏳"), QStringLiteral("守株待兔")},
        {4, QStringLiteral("1️⃣🏹2️⃣🐦"), QStringLiteral("一箭双雕")},
        {5, QStringLiteral("🐍➕🦶"), QStringLiteral("画蛇添足")},
        {6, QStringLiteral("🐯🐍"), QStringLiteral("虎头蛇尾")},
        {7, QStringLiteral("🐑➕🏠🔧"), QStringLiteral("亡羊补牢")},
        {8, QStringLiteral("🐸👀🌌"), QStringLiteral("井底之蛙")},
        {9, QStringLiteral("🌊🌊🌊🗻"), QStringLiteral("排山倒海")},
        {10, QStringLiteral("🔟✅🔟🌟"), QStringLiteral("十全十美")},
        {11, QStringLiteral("🦊🐯💪"), QStringLiteral("狐假虎威")},
        {12, QStringLiteral("🐦💬🌸👃"), QStringLiteral("鸟语花香")},
        {13, QStringLiteral("1️⃣❤️1️⃣💭"), QStringLiteral("一心一意")},
        {14, QStringLiteral("3️⃣❤️2️⃣💭"), QStringLiteral("三心二意")},
        {15, QStringLiteral("🐎🏁🏆"), QStringLiteral("马到成功")},
        {16, QStringLiteral("👥⛰️👥🌊"), QStringLiteral("人山人海")},
        {17, QStringLiteral("🔥⬆️🛢️"), QStringLiteral("火上浇油")},
        {18, QStringLiteral("❄️🎁🔥"), QStringLiteral("雪中送炭")},
        {19, QStringLiteral("🐟💧😊"), QStringLiteral("如鱼得水")},
        {20, QStringLiteral("❤️🌸💥"), QStringLiteral("心花怒放")},
        {21, QStringLiteral("🐉✈️🐦💃"), QStringLiteral("龙飞凤舞")},
        {22, QStringLiteral("🦢🐔🐔🐔"), QStringLiteral("鹤立鸡群")},
        {23, QStringLiteral("🍺🏹🐍👤"), QStringLiteral("杯弓蛇影")},
        {24, QStringLiteral("🍃👴❤️🐉"), QStringLiteral("叶公好龙")},
        {25, QStringLiteral("1️⃣🙋2️⃣🎁"), QStringLiteral("一举两得")},
        {26, QStringLiteral("🐺😮🐯🍖"), QStringLiteral("狼吞虎咽")},
        {27, QStringLiteral("👴🚚⛰️"), QStringLiteral("愚公移山")},
        {28, QStringLiteral("🙈✋🐘"), QStringLiteral("盲人摸象")},
        {29, QStringLiteral("🙉🖐️🔔"), QStringLiteral("掩耳盗铃")},
        {30, QStringLiteral("😄🔪"), QStringLiteral("笑里藏刀")},
    };
    return list;
}

// Describes the festival now running or the next one to come. The date also serves as the key of
// the lantern rows, so progress belongs to one festival and the next one starts empty.
struct LanternWindow {
    QString date;
    bool open = false;
    QString closedAfter;
};

// The event runs on the festival day from 00:00 to 03:00 the next night, UTC+8.
LanternWindow lanternWindow() {
    // The comparisons below are between instants, so the server's own time zone plays no part. For
    // 2026-09-25 the window runs from 2026-09-24 16:00 UTC to 2026-09-25 19:00 UTC.
    const QDateTime now = Clock::now().toUTC();
    const QTimeZone utc8(8 * 3600);
    LanternWindow w;
    // The dates must stay in ascending order, since the loop stops at the first festival whose end
    // is still ahead. An earlier date placed after a later one would be passed over.
    for (const QString& key : kMidAutumn) {
        const QDate d = QDate::fromString(key, QStringLiteral("yyyy-MM-dd"));
        const QDateTime start(d, QTime(0, 0), utc8);
        const QDateTime end(d.addDays(1), QTime(3, 0), utc8);
        w.date = key;
        w.closedAfter = d.addDays(1).toString(QStringLiteral("yyyy-MM-dd")) + QStringLiteral(" 03:00");
        // The end is exclusive and the start inclusive. At 03:00 sharp the loop moves on to the
        // next festival, whose start lies ahead, so open turns false and the date is already the
        // next one.
        if (now < end) {
            w.open = now >= start;
            return w;
        }
    }
    // Reached only once the last listed festival is over. The date and closedAfter set in the last
    // pass are kept, so callers still get a usable key for reading that festival's board.
    w.open = false;
    return w;
}

// Trims white space at both ends and drops plain spaces inside, so " 月 饼 " becomes "月饼".
// Punctuation and other characters stay and make the answer differ.
QString normalised(const QString& answer) {
    QString s = answer.trimmed();
    s.remove(QLatin1Char(' '));
    return s;
}

// A player without a row gets an empty object. Callers need no special case for that: the missing
// arrays read as empty and a missing emojiCurrent reads as 0.
QJsonObject lanternState(Server& s, qint64 uid, const QString& date) {
    QSqlQuery q = s.sql(QStringLiteral("SELECT body FROM lantern WHERE user_id = ? AND date = ?"), {uid, date});
    if (!q.next()) return {};
    return QJsonDocument::fromJson(q.value(0).toByteArray()).object();
}

// Replaces the whole stored body, so callers load the state, change it and pass all of it back.
// Saving an object that holds only the changed key would wipe the player's other progress.
void saveLantern(Server& s, qint64 uid, const QString& date, const QJsonObject& state) {
    s.sql(QStringLiteral("INSERT INTO lantern (user_id, date, body) VALUES (?, ?, ?)"
                         " ON CONFLICT (user_id, date) DO UPDATE SET body = excluded.body"),
          {uid, date, QString::fromUtf8(QJsonDocument(state).toJson(QJsonDocument::Compact))});
}

// Three riddles and two idioms give 3 * 1.0 + 2 * 0.5 = 4. It counts array entries without looking
// at ids, so it depends on the answer handlers adding each id once.
double lanternScore(const QJsonObject& st) {
    // The dialog's own rules: a riddle 1 point, an emoji idiom 0.5.
    return st.value(QLatin1String("solved")).toArray().size() * 1.0 +
           st.value(QLatin1String("emojiSolved")).toArray().size() * 0.5;
}

// Gives back the window it checked, so a handler loads and saves under the same date even if the
// clock passes 03:00 while the request is being handled.
LanternWindow openOrFail() {
    const LanternWindow w = lanternWindow();
    if (!w.open) fail(403, QStringLiteral("灯谜活动未开放"));
    return w;
}

}  // namespace

void addEventRoutes(Server& s) {
    // ---- the daily sign
    s.add("GET", QStringLiteral("/plenkapi/api/draw"), Access::Optional, [](Ctx& c) {
        const QString owner = drawOwner(c, deviceOf(c.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded)));
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT idx, slot, rerolled FROM draws WHERE owner = ? AND date = ?"), {owner, todayKey()});
        // A null idx tells the app that today's sign is not drawn yet. Asking does not draw one,
        // since only the POST route inserts a row.
        if (!q.next()) return json({{QStringLiteral("idx"), QJsonValue()}, {QStringLiteral("date"), todayKey()}});
        return json(drawJson(q));
    });

    s.add("POST", QStringLiteral("/plenkapi/api/draw"), Access::Optional, [](Ctx& c) {
        const QString owner = drawOwner(c, deviceOf(text(c.body, "deviceId", 64, true)));
        // The insert is skipped when the owner already has a row for the day, and the row is then
        // read back instead of using the fresh random numbers. A second draw, or one from the
        // user's other device, thus shows the sign first stored.
        c.server.sql(QStringLiteral("INSERT OR IGNORE INTO draws (owner, date, idx, slot, rerolled) VALUES (?, ?, ?, ?, 0)"),
                     {owner, todayKey(), int(QRandomGenerator::global()->bounded(kLevels)),
                      int(QRandomGenerator::global()->bounded(kSlots))});
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT idx, slot, rerolled FROM draws WHERE owner = ? AND date = ?"), {owner, todayKey()});
        q.next();
        return json(drawJson(q));
    });

    s.add("POST", QStringLiteral("/plenkapi/api/draw/reroll"), Access::Optional, [](Ctx& c) {
        const QString owner = drawOwner(c, deviceOf(text(c.body, "deviceId", 64, true)));
        QSqlQuery q = c.server.sql(QStringLiteral("SELECT idx, slot, rerolled FROM draws WHERE owner = ? AND date = ?"), {owner, todayKey()});
        if (!q.next()) fail(404, QStringLiteral("今天还没有抽签"));
        // Tested before the sign itself, because a rerolled sign is always a good one: in the
        // other order a second attempt would be told that the sign needs no reroll, and not that
        // the reroll is used up.
        if (q.value(2).toInt() != 0) fail(409, QStringLiteral("今天已经转运过了"));
        // Only idx 6 and 7 get past this line. An idx of 5 is refused, and the day's reroll is not
        // spent.
        if (q.value(0).toInt() < kGoodLevels) fail(400, QStringLiteral("今天的签不需要转运"));
        // A redraw never lands on a bad sign.
        c.server.sql(QStringLiteral("UPDATE draws SET idx = ?, slot = ?, rerolled = 1 WHERE owner = ? AND date = ?"),
                     {int(QRandomGenerator::global()->bounded(kGoodLevels)), int(QRandomGenerator::global()->bounded(kSlots)),
                      owner, todayKey()});
        QSqlQuery again = c.server.sql(QStringLiteral("SELECT idx, slot, rerolled FROM draws WHERE owner = ? AND date = ?"), {owner, todayKey()});
        again.next();
        return json(drawJson(again));
    });

    // ---- the play challenge
    s.add("GET", QStringLiteral("/plenkapi/api/play"), Access::Optional, [](Ctx& c) {
        const QString device = deviceOf(c.query.queryItemValue(QStringLiteral("deviceId"), QUrl::FullyDecoded));
        return json({{QStringLiteral("cd"), playCooldown(c.server, device, c.uid())},
                     {QStringLiteral("records"), playRecords(c.server, device, c.uid())}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/play"), Access::Optional, [](Ctx& c) {
        const QString device = deviceOf(text(c.body, "deviceId", 64, true));
        // Checked before anything is written. A refusal carries the remaining time and the current
        // records, so the app can refresh its countdown and list from the error reply alone.
        const qint64 cd = playCooldown(c.server, device, c.uid());
        if (cd > 0)
            fail(429, QStringLiteral("冷却中，稍后再抽"),
                 {{QStringLiteral("cd"), cd}, {QStringLiteral("records"), playRecords(c.server, device, c.uid())}});
        // A signed-in player appears under the account's name whatever the body says. Only guests
        // choose a name, and a blank one falls back to the default below.
        QString name = c.user ? c.me().name : text(c.body, "name", 40).trimmed();
        if (name.isEmpty()) name = QStringLiteral("游客");
        const QStringList& rules = playRules();
        const QString rule = rules.at(int(QRandomGenerator::global()->bounded(qint64(rules.size()))));
        const qint64 now = Clock::nowMs();
        // Must come before the reply is built, because playRecords reads the table again and the
        // new draw has to be in that list. The stored ts is also what the next cooldown is
        // measured from.
        c.server.sql(QStringLiteral("INSERT INTO play (device, user_id, name, t, ts) VALUES (?, ?, ?, ?, ?)"),
                     {device, c.uid(), name, rule, now});
        return json({{QStringLiteral("t"), rule},
                     {QStringLiteral("ts"), now},
                     {QStringLiteral("cd"), kPlayCooldownMs},
                     {QStringLiteral("records"), playRecords(c.server, device, c.uid())}});
    });

    // ---- lantern riddles
    s.add("GET", QStringLiteral("/plenkapi/api/lantern"), Access::Optional, [](Ctx& c) {
        const LanternWindow w = lanternWindow();
        // Loads every player's progress for the festival in one go. The loop below uses it twice:
        // to collect the solvers of each riddle and to build the score board.
        QSqlQuery all = c.server.sql(QStringLiteral("SELECT user_id, body FROM lantern WHERE date = ?"), {w.date});
        QHash<int, QJsonArray> solvers;
        QList<std::pair<double, QJsonObject>> board;
        while (all.next()) {
            const auto u = c.server.userById(all.value(0).toLongLong());
            // Progress whose account can't be found is left out of both the solver lists and the
            // board, as there is no name to show for it.
            if (!u) continue;
            const QJsonObject st = QJsonDocument::fromJson(all.value(1).toByteArray()).object();
            const QJsonArray solved = st.value(QLatin1String("solved")).toArray();
            for (const QJsonValue& v : solved) {
                const QJsonObject sv = v.toObject();
                solvers[sv.value(QLatin1String("id")).toInt()].append(
                    QJsonObject{{QStringLiteral("name"), u->name}, {QStringLiteral("ts"), sv.value(QLatin1String("ts"))}});
            }
            // The score is kept beside its JSON row as a plain number, so the sort below can
            // compare scores without reading them back out of JSON.
            const double score = lanternScore(st);
            board.append({score, QJsonObject{{QStringLiteral("name"), u->name},
                                             {QStringLiteral("score"), score},
                                             {QStringLiteral("solvedCount"), solved.size()},
                                             {QStringLiteral("bonus"), st.value(QLatin1String("emojiSolved")).toArray().size()}}});
        }
        // Highest score first. The stable sort leaves players with equal scores in the order in
        // which the query returned them.
        std::stable_sort(board.begin(), board.end(), [](const auto& a, const auto& b) { return a.first > b.first; });
        QJsonArray boardJson;
        for (const auto& [score, row] : board) boardJson.append(row);
        QJsonArray riddleJson;
        // Only the id and the question are copied out. The answers must stay on the server, and a
        // riddle nobody has solved gets an empty solver list.
        for (const Riddle& r : riddles())
            riddleJson.append(QJsonObject{{QStringLiteral("id"), r.id}, {QStringLiteral("q"), r.q},
                                          {QStringLiteral("solvers"), solvers.value(r.id)}});
        QJsonObject reply{{QStringLiteral("date"), w.date},
                          {QStringLiteral("open"), w.open},
                          {QStringLiteral("midAutumn"), w.open},
                          {QStringLiteral("closedAfter"), w.closedAfter},
                          {QStringLiteral("riddles"), riddleJson},
                          {QStringLiteral("board"), boardJson}};
        // The caller's own progress is added only when signed in, so a guest's reply has neither a
        // "me" nor an "emoji" key.
        if (c.user) {
            const QJsonObject st = lanternState(c.server, c.uid(), w.date);
            QJsonArray solvedIds;
            // Saved entries are objects with an id and a time, while this part of the reply
            // carries bare ids.
            for (const QJsonValue& v : st.value(QLatin1String("solved")).toArray()) solvedIds.append(v.toObject().value(QLatin1String("id")));
            reply.insert(QStringLiteral("me"), QJsonObject{{QStringLiteral("name"), c.me().name},
                                                           {QStringLiteral("solved"), solvedIds},
                                                           {QStringLiteral("score"), lanternScore(st)}});
            // Stays null unless the saved id matches an idiom, which covers both a player who has
            // never drawn and one who has just solved the last draw. The idiom's text is not sent
            // with it.
            QJsonValue current;
            const int cur = st.value(QLatin1String("emojiCurrent")).toInt();
            for (const EmojiIdiom& e : emojiIdioms())
                if (e.id == cur) current = QJsonObject{{QStringLiteral("id"), e.id}, {QStringLiteral("emoji"), e.emoji}};
            reply.insert(QStringLiteral("emoji"), QJsonObject{{QStringLiteral("current"), current},
                                                              {QStringLiteral("solved"), st.value(QLatin1String("emojiSolved")).toArray()},
                                                              {QStringLiteral("total"), emojiIdioms().size()},
                                                              {QStringLiteral("score"), st.value(QLatin1String("emojiSolved")).toArray().size() * 0.5}});
        }
        return json(reply);
    });

    s.add("POST", QStringLiteral("/plenkapi/api/lantern/answer"), Access::Required, [](Ctx& c) {
        const LanternWindow w = openOrFail();
        // The upper bound only keeps the number within int. Whether such a riddle exists is
        // settled by the search below, which answers 404 for an unknown id.
        const int id = int(integer(c.body, "id", 0, 1'000'000));
        const QString answer = normalised(text(c.body, "answer", 100, true));
        const Riddle* riddle = nullptr;
        for (const Riddle& r : riddles())
            if (r.id == id) riddle = &r;
        if (!riddle) fail(404, QStringLiteral("灯谜不存在"));
        QJsonObject st = lanternState(c.server, c.uid(), w.date);
        QJsonArray solved = st.value(QLatin1String("solved")).toArray();
        // Comes before the answer is checked, so a riddle already solved gets this reply even for
        // a wrong answer. It also keeps each id in the array once, which the score relies on.
        for (const QJsonValue& v : solved)
            if (v.toObject().value(QLatin1String("id")).toInt() == id) return ok({{QStringLiteral("already"), true}});
        // A wrong guess is an ordinary reply with ok set to false, and nothing is saved. For
        // riddle 4 "兔 子" passes, since normalising makes it "兔子", which is on the list.
        if (!riddle->answers.contains(answer)) return json({{QStringLiteral("ok"), false}, {QStringLiteral("err"), QStringLiteral("答案不对，再想想")}});
        solved.append(QJsonObject{{QStringLiteral("id"), id}, {QStringLiteral("ts"), Clock::nowMs()}});
        st.insert(QStringLiteral("solved"), solved);
        saveLantern(c.server, c.uid(), w.date, st);
        return ok();
    });

    s.add("POST", QStringLiteral("/plenkapi/api/lantern/emoji/draw"), Access::Required, [](Ctx& c) {
        const LanternWindow w = openOrFail();
        QJsonObject st = lanternState(c.server, c.uid(), w.date);
        const QJsonArray solved = st.value(QLatin1String("emojiSolved")).toArray();
        // Collects the idioms not solved yet and picks among them, so one random number is enough
        // and a solved idiom can't come up again. With all 30 solved the list is empty and must be
        // refused before bounded() is called.
        QList<const EmojiIdiom*> open;
        for (const EmojiIdiom& e : emojiIdioms())
            if (!solved.contains(e.id)) open.append(&e);
        if (open.isEmpty()) fail(409, QStringLiteral("成语都猜完了"));
        const EmojiIdiom* e = open.at(int(QRandomGenerator::global()->bounded(qint64(open.size()))));
        // The drawn id is saved on the server, and the answer route reads it from there, so the
        // client never says which idiom it is answering. Drawing again replaces an unanswered
        // idiom, possibly with the same one.
        st.insert(QStringLiteral("emojiCurrent"), e->id);
        saveLantern(c.server, c.uid(), w.date, st);
        return ok({{QStringLiteral("current"), QJsonObject{{QStringLiteral("id"), e->id}, {QStringLiteral("emoji"), e->emoji}}}});
    });

    s.add("POST", QStringLiteral("/plenkapi/api/lantern/emoji/answer"), Access::Required, [](Ctx& c) {
        const LanternWindow w = openOrFail();
        const QString answer = normalised(text(c.body, "answer", 100, true));
        QJsonObject st = lanternState(c.server, c.uid(), w.date);
        // Reads 0 when nothing is drawn. No idiom has that id, so the search finds nothing and the
        // player is asked to draw first.
        const int cur = st.value(QLatin1String("emojiCurrent")).toInt();
        const EmojiIdiom* e = nullptr;
        for (const EmojiIdiom& x : emojiIdioms())
            if (x.id == cur) e = &x;
        if (!e) fail(409, QStringLiteral("请先抽一个成语"));
        // A wrong guess leaves emojiCurrent as it is, so the player can try the same idiom again
        // without a new draw.
        if (answer != e->a) return json({{QStringLiteral("ok"), false}, {QStringLiteral("err"), QStringLiteral("不对哦，再猜猜")}});
        QJsonArray solved = st.value(QLatin1String("emojiSolved")).toArray();
        solved.append(e->id);
        st.insert(QStringLiteral("emojiSolved"), solved);
        // Clearing the current idiom in the same save as the solved entry means that a repeated
        // correct answer gets the 409 above and does not score another half point.
        st.insert(QStringLiteral("emojiCurrent"), 0);
        saveLantern(c.server, c.uid(), w.date, st);
        return ok();
    });

    // ---- push devices
    s.add("POST", QStringLiteral("/plenkapi/api/push/devices"), Access::Required, [](Ctx& c) {
        const QString token = text(c.body, "token", 400, true).trimmed();
        // Tested after trimming, because a token made only of spaces would otherwise be stored as
        // an empty key shared by every such device.
        if (token.isEmpty()) fail(400, QStringLiteral("缺少字段：token"));
        const QString env = text(c.body, "environment", 40).trimmed();
        // A device token belongs to whoever signed in on it last.
        c.server.sql(QStringLiteral("INSERT INTO push_devices (token, user_id, environment, updated) VALUES (?, ?, ?, ?)"
                                    " ON CONFLICT (token) DO UPDATE SET user_id = excluded.user_id,"
                                    " environment = excluded.environment, updated = excluded.updated"),
                     {token, c.uid(), env, Clock::nowMs()});
        return ok();
    });

    s.add("DELETE", QStringLiteral("/plenkapi/api/push/devices"), Access::Required, [](Ctx& c) {
        const QString token = text(c.body, "token", 400, true).trimmed();
        // The user_id condition keeps a late sign-out from removing a token that has since moved
        // to another account. The reply is ok even when no row matched.
        c.server.sql(QStringLiteral("DELETE FROM push_devices WHERE token = ? AND user_id = ?"), {token, c.uid()});
        return ok();
    });
}

}  // namespace devserver
