// The back end's daily rules as the app meets them: the day's sign is drawn
// once (a device that forgot it, or a second one, gets the same sign), and a
// lantern riddle takes only one of its answers as a whole.
#include "devserver_fixture.h"
#include "lantern/lantern_api.h"
#include "services/prefs.h"
#include "toolkit/clock.h"
#include <QTimeZone>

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
