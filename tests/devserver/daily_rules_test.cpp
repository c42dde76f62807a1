// The back end's daily rules as the app meets them: the day's sign is drawn
// once (a device that forgot it, or a second one, gets the same sign), a
// lantern riddle takes only one of its answers as a whole, and every one of the
// thirty has an answer that solves it.
#include "devserver_fixture.h"
#include "lantern/lantern_api.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include <QTimeZone>
#include <algorithm>

using namespace devserver_test;
using namespace Qt::StringLiterals;
using tovra::test::waitTask;

namespace {
class DailyRules : public DevServerFixture {};
}  // namespace

TEST_F(DailyRules, TheDaysSignIsDrawnOnceWhoeverAsks) {
    Api::setToken(signUp(u"13800000021"_s, u"签"_s));
    waitTask(AppState::instance().init());
    const int first = waitTask(AppState::instance().drawFortuneIdx());
    const QJsonObject taken = waitTask(Api::draw(u"device-a"_s));
    ASSERT_EQ(taken.value(u"idx"_s).toInt(-1), first);
    for (int again = 0; again < 6; ++again) {
        SCOPED_TRACE(again);
        // The device forgets what it drew, as a fresh install or a second device would.
        waitTask(Prefs::setString(u"tovra_checkin_fortune"_s, std::nullopt));
        EXPECT_EQ(waitTask(AppState::instance().drawFortuneIdx()), first);
        const QJsonObject drawn = waitTask(Api::drawTake(u"device-b"_s));
        EXPECT_EQ(drawn.value(u"idx"_s).toInt(-1), first);
        EXPECT_EQ(drawn.value(u"slot"_s).toInt(-1), taken.value(u"slot"_s).toInt(-2));
    }
    // The next day nothing is drawn yet.
    Clock::advance(24LL * 3600 * 1000);
    EXPECT_NE(waitTask(Api::draw(u"device-a"_s)).value(u"idx"_s), QJsonValue(first));
}

TEST_F(DailyRules, ALanternRiddleTakesOnlyAWholeAnswer) {
    Clock::setFixed(QDateTime(QDate(2026, 9, 25), QTime(20, 0), QTimeZone(8 * 3600)));
    Api::setToken(signUp(u"13800000022"_s, u"灯"_s));
    const auto judged = [](const QString& answer) { return waitTask(LanternApi::answer(1, answer)).value(u"ok"_s).toBool(); };
    // "十五的月亮" is 正大光明 (or 光明正大); a piece of it, or more than it, is wrong.
    for (const QString& wrong : {u"光明"_s, u"正大"_s, u"明"_s, u"正大光明啊"_s, u"光明正"_s})
        EXPECT_FALSE(judged(wrong)) << wrong.toStdString();
    EXPECT_TRUE(judged(u" 正大 光明 "_s));  // spaces are not part of an answer
    EXPECT_EQ(waitTask(LanternApi::state()).mySolved, QSet<qint64>{1});
}

TEST_F(DailyRules, EveryLanternRiddleIsSolvedByItsAnswer) {
    Clock::setFixed(QDateTime(QDate(2026, 9, 25), QTime(21, 0), QTimeZone(8 * 3600)));
    Api::setToken(signUp(u"13800000023"_s, u"谜"_s));
    const struct {
        qint64 id;
        QString q, answer;
    } riddles[] = {
        {1, u"十五的月亮（打一成语）"_s, u"正大光明"_s},
        {2, u"中秋赏菊（打一成语）"_s, u"花好月圆"_s},
        {3, u"举头望明月（打一中药名）"_s, u"当归"_s},
        {4, u"广寒宫中伴嫦娥（打一动物）"_s, u"玉兔"_s},
        {5, u"圆圆甜饼香又甜，中秋家家都尝鲜（打一食物）"_s, u"月饼"_s},
        {6, u"夜空挂银盘，十五圆又满（打一天体）"_s, u"月亮"_s},
        {7, u"云盖中秋月（打一字）"_s, u"育"_s},
        {8, u"一边绿，一边红，一边喜雨，一边喜风（打一字）"_s, u"秋"_s},
        {9, u"两个月亮手拉手（打一字）"_s, u"朋"_s},
        {10, u"嫦娥的居所（打一神话地名）"_s, u"广寒宫"_s},
        {11, u"一夜又一夜（打一字）"_s, u"多"_s},
        {12, u"十五天（打一字）"_s, u"胖"_s},
        {13, u"四个晚上（打一字）"_s, u"罗"_s},
        {14, u"八月十五分月饼（打一成语）"_s, u"平分秋色"_s},
        {15, u"中秋国庆传捷报（打一成语）"_s, u"双喜临门"_s},
        {16, u"月宫一棵树，身旁土上土（打一字）"_s, u"桂"_s},  // 木 + 圭
        {17, u"中秋桌上：半边是食，并肩而坐（打一字）"_s, u"饼"_s},  // 饣 + 并
        {18, u"嫦娥奔月（打一成语）"_s, u"远走高飞"_s},
        {19, u"我是月宫一女子（打一字）"_s, u"娥"_s},  // 女 + 我
        {20, u"月有阴晴圆缺（打一财经名词）"_s, u"盈亏"_s},
        {21, u"一轮明月照窗前（打一礼貌用语）"_s, u"光临"_s},
        {22, u"广寒宫的桂树（打一成语）"_s, u"高不可攀"_s},
        {23, u"亡与月并肩坐，王在下面托（打一字）"_s, u"望"_s},  // 亡 + 月 over 王
        {24, u"广寒宫中奏仙乐（打一成语）"_s, u"曲高和寡"_s},
        {25, u"月旁有良伴（打一字）"_s, u"朗"_s},  // 良 + 月
        {26, u"中秋前后巧相逢（打一字）"_s, u"种"_s},
        {27, u"把一员围在当中（打一字）"_s, u"圆"_s},  // 囗 around 员
        {28, u"中秋一家围坐，才到的坐中间（打一字）"_s, u"团"_s},  // 囗 around 才
        {29, u"小月亮躲进屋里（打一字）"_s, u"宵"_s},  // 宀 over ⺌ over 月
        {30, u"一人立于土上土，每逢此节倍思亲（打一字）"_s, u"佳"_s},  // 亻 + 圭
    };
    const LanternSnapshot before = waitTask(LanternApi::state());
    ASSERT_EQ(before.riddles.size(), int(std::size(riddles)));
    QSet<qint64> all;
    for (const auto& r : riddles) {
        SCOPED_TRACE(r.id);
        const auto shown = std::find_if(before.riddles.cbegin(), before.riddles.cend(), [&](const LanternRiddle& x) { return x.id == r.id; });
        ASSERT_NE(shown, before.riddles.cend());
        EXPECT_EQ(shown->q, r.q);
        EXPECT_TRUE(waitTask(LanternApi::answer(r.id, r.answer)).value(u"ok"_s).toBool()) << r.answer.toStdString();
        all.insert(r.id);
    }
    EXPECT_EQ(waitTask(LanternApi::state()).mySolved, all);
}
