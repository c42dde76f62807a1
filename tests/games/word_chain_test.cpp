// The two word games' rules on the shared turn cycle: the submit checks in
// their order, the AI turn 650 ms after an answer, the AI's checks and
// fallback, the key change, the idiom sounds, and a whole short game each.
#include <gtest/gtest.h>

#include "games/feihua_game.h"
#include "games/idiom_bank.h"
#include "games/idiom_game.h"
#include "games/poems.h"
#include "support/app_fixture.h"
#include "support/game_results_log.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "utilities/async_gate.h"

using namespace Qt::StringLiterals;
using tovra::test::GameResultsLog;
using tovra::test::SteppingAnimationDriver;

namespace {

// The coroutine finishes without suspending, so its verdict is already there when the game awaits
// it.
QCoro::Task<std::optional<bool>> wordReadyVerdict(std::optional<bool> v) { co_return v; }
// The gate comes in by value, so the suspended coroutine shares ownership of it until the test
// opens it. The verdict is copied at the call too, so changing the fake's verdict later does not
// alter a pending answer.
QCoro::Task<std::optional<bool>> wordHeldVerdict(std::shared_ptr<AsyncGate> gate, std::optional<bool> v) {
    co_await AsyncGate::wait(gate);
    co_return v;
}
QCoro::Task<std::optional<AiService::PoemLine>> wordReadyPoem(std::optional<AiService::PoemLine> v) { co_return v; }
QCoro::Task<std::optional<QString>> wordReadyIdiom(std::optional<QString> v) { co_return v; }

// Answers the four questions as a test sets them, and remembers the asking.
struct FakeWordAi {
    // Three states: true accepts, false refuses, and unset stands for an AI that could not judge.
    std::optional<bool> verdict;
    std::shared_ptr<AsyncGate> hold;  // set: the verdict waits for it
    std::optional<AiService::PoemLine> poem;
    // Unset means the AI has no idiom to offer, which costs it the round. The same holds for an
    // unset poem.
    std::optional<QString> idiom;
    int verifyCalls = 0;
    QStringList suggestUsed;
    QString suggestReadings;

    // The lambdas capture this, so the fake must outlive each game built from it. In the fixture
    // it does, being a member while the games are locals of the test bodies. Answers are read when
    // a question is asked, so a test may change them between submits.
    WordAi ai() {
        WordAi a;
        a.verifyPoem = [this](QString, QString) {
            ++verifyCalls;
            return hold ? wordHeldVerdict(hold, verdict) : wordReadyVerdict(verdict);
        };
        a.verifyIdiom = [this](QString) {
            ++verifyCalls;
            return hold ? wordHeldVerdict(hold, verdict) : wordReadyVerdict(verdict);
        };
        // The lists are overwritten by each call and so describe the latest question only. They
        // stay empty while the game finds its answers without asking.
        a.suggestPoem = [this](QString, QStringList used) {
            suggestUsed = used;
            return wordReadyPoem(poem);
        };
        a.suggestIdiom = [this](QString, QString, QString readings, QStringList used) {
            suggestUsed = used;
            suggestReadings = readings;
            return wordReadyIdiom(idiom);
        };
        return a;
    }
};

struct WordChain : tovra::test::AppFixture {
    SteppingAnimationDriver driver;
    GameResultsLog log;
    FakeWordAi fake;

    static void settle() { tovra::test::spin(0); }
};

// The first corpus line with the key that this game has not heard yet.
QString unusedLineWith(const FeihuaGame& g, const QString& key) {
    // Rows are tried in corpus order, and the result is empty once each line with the key has been
    // said. Callers that play several turns depend on isUsed() to get a fresh line each time.
    for (const PoemLine& row : poemCorpus())
        if (row.line.contains(key) && !g.isUsed(row.line)) return row.line;
    return {};
}

}  // namespace

// Plays one full exchange first, so that the repeat check has a said line to hit. Each input in
// the table then passes the checks before its own and fails at exactly one, which ties each
// feedback text to one rule.
TEST_F(WordChain, PoemChecksRunInTheirOrder) {
    FeihuaGame g(log.results(), fake.ai(), 7);
    g.setNextKeyForTests(u"月"_s);
    g.start();
    g.submitFromEnter(true, u"举头望明月，低头思故乡"_s);  // said: the corpus knows it
    driver.advance(650);                                        // the AI answers
    ASSERT_EQ(g.chain().size(), 2);
    fake.verdict = false;
    struct Case {
        QString input;
        QString feedback;
    };
    // 明月 has two characters, under the minimum of five. The second input is long enough but lacks
    // 月, and the third has 月 but also Latin letters. 举头望明月 is only half of the line said above,
    // yet it counts as a repeat because a half stands for its whole line. The last one passes all
    // of these and reaches the AI.
    const Case cases[] = {
        {u"明月"_s, u"请至少写一句五个字的诗"_s},
        {u"床前明光疑是地上霜"_s, u"诗句里要有令字「月」"_s},
        {u"abc月亮明亮"_s, u"请只输入中文诗句"_s},
        {u"举头望明月"_s, u"这句已经说过了"_s},
        {u"月亮弯弯照九州"_s, u"AI 判定：这不是含「月」的真实诗句"_s},
    };
    for (const Case& c : cases) {
        g.submitFromEnter(true, c.input);
        settle();
        EXPECT_EQ(g.feedback(), c.feedback) << c.input.toStdString();
        // The count stays at the one line accepted before the loop, so a refusal costs the player
        // neither score nor turn.
        EXPECT_EQ(g.accepted(), 1);
    }
    EXPECT_EQ(fake.verifyCalls, 1);  // only the line the corpus does not know
    // No verdict keeps the turn; a yes accepts with its own feedback.
    fake.verdict.reset();
    g.submitFromEnter(true, u"月亮弯弯照九州"_s);
    settle();
    EXPECT_EQ(g.feedback(), u"AI 暂时判定不了，换一句试试"_s);
    fake.verdict = true;
    // Spaces around and inside the line are dropped before it is judged and stored; the chain
    // entry below has none.
    g.submitFromEnter(true, u"  月亮弯弯 照九州 "_s);
    settle();
    EXPECT_EQ(g.feedback(), u"AI 判定：「月亮弯弯照九州」通过 ✓"_s);
    EXPECT_EQ(g.accepted(), 2);
    EXPECT_EQ(g.chain().last(), (WordChainEntry{u"月亮弯弯照九州"_s, u"你"_s, u"you"_s}));
    // The Enter guard's refusal.
    driver.advance(650);
    g.submitFromEnter(false, u"yue"_s);
    EXPECT_EQ(g.feedback(), u"请先选好中文候选词，再回车提交"_s);
}

// Follows one exchange at millisecond precision: the answer is taken, the clock stands at 113
// while the AI pauses, and the AI's line both hands the turn back and refills the clock to 120.
TEST_F(WordChain, AiAnswersFromTheCorpusAfterItsPause) {
    FeihuaGame g(log.results(), fake.ai(), 3);
    g.setNextKeyForTests(u"花"_s);
    g.start();
    EXPECT_EQ(g.live().value(), u"令字 花"_s);
    for (int i = 0; i < 7; ++i) driver.advance(1000);
    EXPECT_EQ(g.remaining(), 113);
    g.submitFromEnter(true, u"花落知多少"_s);  // half a line names the whole one
    EXPECT_EQ(g.used(), QStringList{u"夜来风雨声花落知多少"_s});
    EXPECT_TRUE(g.waitingForAi());
    EXPECT_EQ(g.score(), 10);
    EXPECT_EQ(g.live().value(), u"对句 1 · 得分 10"_s);
    EXPECT_EQ(log.sounds, QStringList{u"eat"_s});
    // 649 ms is one short of the pause, so the chain must still hold the player's line alone; the
    // next single millisecond brings the AI's line.
    driver.advance(649);
    EXPECT_EQ(g.chain().size(), 1);
    EXPECT_EQ(g.remaining(), 113);  // the clock waits for the AI
    driver.advance(1);
    ASSERT_EQ(g.chain().size(), 2);
    const WordChainEntry ai = g.chain().last();
    EXPECT_EQ(ai.side, u"ai"_s);
    EXPECT_TRUE(ai.text.contains(u"花"_s));
    EXPECT_TRUE(ai.label.contains(u"《"_s));
    EXPECT_FALSE(g.waitingForAi());
    EXPECT_EQ(g.remaining(), 120);
    EXPECT_EQ(log.sounds.last(), u"flip"_s);
    // A submit while the AI is about to answer is ignored.
    g.submitFromEnter(true, unusedLineWith(g, u"花"_s));
    // The helper skips the line just said, so this is a fresh, valid line. It is ignored because
    // of the turn, not as a repeat, and the count stays at 2.
    g.submitFromEnter(true, unusedLineWith(g, u"花"_s));
    EXPECT_EQ(g.accepted(), 2);
}

TEST_F(WordChain, KeyChangeWaitsForTwoLinesAndNeverRepeats) {
    FeihuaGame g(log.results(), fake.ai(), 11);
    QStringList toasts;
    g.onAppToast = [&](const QString& t) { toasts.append(t); };
    g.setNextKeyForTests(u"夜"_s);
    g.start();
    g.submitFromEnter(true, unusedLineWith(g, u"夜"_s));
    driver.advance(650);
    // With one accepted line the request does nothing: the key stays and no toast explains it.
    g.changeKey();
    EXPECT_EQ(g.keyCharacter(), u"夜"_s);
    EXPECT_TRUE(toasts.isEmpty());
    g.submitFromEnter(true, unusedLineWith(g, u"夜"_s));
    driver.advance(650);
    ASSERT_TRUE(g.canChangeKey());
    // Runs the clock down first, so that the full 120 expected below can only come from the key
    // change.
    driver.advance(5000);
    QString before = g.keyCharacter();
    // Compares each key with the one just before it. An older key may come back; thirty rounds
    // make an accidental pass of a random pick unlikely.
    for (int i = 0; i < 30; ++i) {
        g.changeKey();
        EXPECT_NE(g.keyCharacter(), before);
        before = g.keyCharacter();
    }
    EXPECT_EQ(g.remaining(), 120);
    EXPECT_EQ(g.multiplier(), 2);  // kept across the change
    EXPECT_EQ(g.live().value(), u"令字 "_s + g.keyCharacter());
    EXPECT_EQ(toasts.last(), u"换令字："_s + g.keyCharacter());
}

// No line is submitted, so the starting key does not matter. A lost round with score 0 is still
// handed to the results as a submission.
TEST_F(WordChain, TimeRunningOutLosesTheRound) {
    FeihuaGame g(log.results(), fake.ai(), 5);
    g.start();
    for (int i = 0; i < 120; ++i) driver.advance(1000);
    EXPECT_EQ(g.phase(), 2);
    EXPECT_FALSE(g.won());
    EXPECT_EQ(g.resultTitle(), u"时间到"_s);
    EXPECT_EQ(g.resultSubtitle(), u"120 秒内没接上，本局结束"_s);
    EXPECT_EQ(log.sounds.last(), u"lose"_s);
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"feihua"_s, 0}}));
}

TEST_F(WordChain, AWholePoemGameWonWhenTheAiRunsDry) {
    FeihuaGame g(log.results(), fake.ai(), 21);
    g.setNextKeyForTests(u"酒"_s);
    g.start();
    // Seven lines of the corpus hold 酒: the player takes four, the AI three.
    for (int turn = 0; turn < 4; ++turn) {
        const QString line = unusedLineWith(g, u"酒"_s);
        ASSERT_FALSE(line.isEmpty()) << turn;
        g.submitFromEnter(true, line);
        driver.advance(650);
        settle();
    }
    // The AI is asked only after the corpus has run out of 酒 lines, so the list it gets holds all
    // seven said lines, the player's and its own.
    EXPECT_EQ(fake.suggestUsed.size(), 7);
    EXPECT_TRUE(fake.suggestUsed.contains(u"借问酒家何处有，牧童遥指杏花村"_s));
    EXPECT_EQ(g.phase(), 2);
    EXPECT_TRUE(g.won());
    EXPECT_EQ(g.resultTitle(), u"AI 对不出了！"_s);
    EXPECT_EQ(g.resultSubtitle(), u"AI 没能对出含「酒」的诗句，本局你赢啦"_s);
    // The four answers earn 10, 20, 20 and 40, as the multiplier goes 1, 2, 2, 4. The last 40 is
    // the bonus for winning, 10 times the multiplier at that moment.
    EXPECT_EQ(g.score(), 10 + 20 + 20 + 40 + 40);
    EXPECT_EQ(g.chain().size(), 7);
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"feihua"_s, 130}}));
    EXPECT_EQ(log.saved, (QList<std::pair<QString, int>>{{u"feihua"_s, 130}}));
    EXPECT_TRUE(g.live().value().isEmpty());
    // A suggestion that repeats a said line counts as no answer too.
    g.setNextKeyForTests(u"酒"_s);
    g.start();
    // This is half of a corpus line that holds 酒. By the time the AI is asked, every such line has
    // been said, so the half resolves to a used line and the player wins.
    fake.poem = AiService::PoemLine{u"李白"_s, u"花间一壶酒"_s, u"月下独酌"_s};
    for (int turn = 0; turn < 4 && g.playing(); ++turn) {
        g.submitFromEnter(true, unusedLineWith(g, u"酒"_s));
        driver.advance(650);
        settle();
    }
    EXPECT_TRUE(g.won());
}

// A held gate keeps the verdict pending past the end of the round. When the yes finally arrives it
// must neither count the line nor bring the finished round back.
TEST_F(WordChain, AVerdictAfterTheEndIsDropped) {
    FeihuaGame g(log.results(), fake.ai(), 9);
    g.setNextKeyForTests(u"山"_s);
    g.start();
    fake.verdict = true;
    fake.hold = std::make_shared<AsyncGate>();
    g.submitFromEnter(true, u"青山隐隐水迢迢"_s);
    EXPECT_TRUE(g.verifying());
    EXPECT_EQ(g.feedback(), u"AI 判定中…"_s);
    g.submitFromEnter(true, u"青山隐隐水迢迢"_s);  // ignored while it judges
    EXPECT_EQ(fake.verifyCalls, 1);
    // Unlike the AI's own turn, a pending verdict does not stop the clock, so 120 steps end the
    // round while the question is still open.
    for (int i = 0; i < 120; ++i) driver.advance(1000);
    EXPECT_EQ(g.phase(), 2);
    fake.hold->open();
    settle();
    EXPECT_EQ(g.accepted(), 0);
    EXPECT_EQ(g.phase(), 2);
}

// ---------------------------------------------------------------- idioms

TEST(IdiomSounds, LabelsAndPolyphones) {
    EXPECT_EQ(IdiomBank::needLabel(u"长"_s), u"长（chang/zhang）"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"乐"_s), u"乐（le/yue）"_s);
    EXPECT_EQ(IdiomBank::needLabel(u"兔"_s), u"兔"_s);
    EXPECT_EQ(IdiomBank::needLabel(QString()), u"—"_s);
    // The candidate's first character comes first and the character to follow second. One shared
    // reading is enough: 掌 meets 长 through zhang.
    EXPECT_TRUE(IdiomBank::hitNeed(u"掌"_s, u"长"_s));
    EXPECT_TRUE(IdiomBank::hitNeed(u"月"_s, u"乐"_s));
    EXPECT_TRUE(IdiomBank::hitNeed(u"勒"_s, u"乐"_s));
    EXPECT_FALSE(IdiomBank::hitNeed(u"岳"_s, u"长"_s));
    // Overrides narrow a polyphone only when the dictionary has every reading.
    EXPECT_EQ(IdiomBank::readings(u"说"_s), QStringList{u"shuo"_s});
    EXPECT_EQ(IdiomBank::readings(u"乐"_s), (QStringList{u"le"_s, u"yue"_s}));
}

TEST_F(WordChain, IdiomChecksRunInTheirOrder) {
    IdiomGame g(log.results(), fake.ai(), 4);
    g.setSeedForTests(u"来日方长"_s);
    g.start();
    EXPECT_EQ(g.chain(), (QList<WordChainEntry>{{u"来日方长"_s, u"起手"_s, u"seed"_s}}));
    EXPECT_EQ(g.needLabel(), u"长（chang/zhang）"_s);
    EXPECT_TRUE(g.live().value().isEmpty());
    fake.verdict = false;
    struct Case {
        QString input;
        QString feedback;
    };
    // 来日方长 also fails by sound, since 来 is neither chang nor zhang, so its feedback shows that the
    // repeat check comes first. 一鸣惊人 is in the bank and is still refused: being known does not
    // excuse a wrong sound. Only 掌声雷动 gets as far as the AI.
    const Case cases[] = {
        {u"长"_s, u"请输入 2~8 个汉字的成语"_s},
        {u"长风破浪乘风破浪会有时"_s, u"请输入 2~8 个汉字的成语"_s},
        {u"长风a破浪"_s, u"请输入 2~8 个汉字的成语"_s},
        {u"来日方长"_s, u"本局用过的成语不能重复"_s},
        {u"一鸣惊人"_s, u"首字读音要接上「长（chang/zhang）」，再想想"_s},
        {u"掌声雷动"_s, u"AI 判定：「掌声雷动」不是成语"_s},
    };
    for (const Case& c : cases) {
        g.submitFromEnter(true, c.input);
        settle();
        EXPECT_EQ(g.feedback(), c.feedback) << c.input.toStdString();
    }
    EXPECT_EQ(fake.verifyCalls, 1);
    // By sound: 掌 is read zhang, and the AI lets this one through.
    fake.verdict = true;
    g.submitFromEnter(true, u"掌上明珠"_s);
    settle();
    EXPECT_EQ(g.accepted(), 1);
    EXPECT_EQ(g.need(), u"珠"_s);
    // A bank idiom needs no verdict.
    driver.advance(650);
    const int calls = fake.verifyCalls;
    QString next;
    // The AI's answer has moved the needed character on, so the next idiom is searched for in the
    // bank rather than written down here.
    for (const QString& b : IdiomBank::bank())
        if (!g.used().contains(b) && IdiomBank::hitNeed(b.left(1), g.need())) {
            next = b;
            break;
        }
    ASSERT_FALSE(next.isEmpty());
    // No settle() follows, because a bank idiom is accepted within the call itself.
    g.submitFromEnter(true, next);
    EXPECT_EQ(fake.verifyCalls, calls);
    EXPECT_EQ(g.accepted(), 2);
}

TEST_F(WordChain, IdiomLabelsCarryTheMultiplier) {
    IdiomGame g(log.results(), fake.ai(), 8);
    g.setSeedForTests(u"一鸣惊人"_s);
    g.start();
    QStringList labels;
    for (int turn = 0; turn < 5 && g.playing(); ++turn) {
        QString next;
        for (const QString& b : IdiomBank::bank())
            if (!g.used().contains(b) && IdiomBank::hitNeed(b.left(1), g.need())) {
                next = b;
                break;
            }
        ASSERT_FALSE(next.isEmpty());
        g.submitFromEnter(true, next);
        // Read before the AI's pause has passed, while the last entry is still the player's.
        labels.append(g.chain().last().label);
        EXPECT_EQ(g.live().value(), u"接龙 "_s + QString::number(turn + 1) + u" · 得分 "_s + QString::number(g.score()));
        driver.advance(650);
        settle();
    }
    // The first label has no multiplier but keeps its trailing space. All five answers score here,
    // with no winning bonus in the sum.
    EXPECT_EQ(labels, (QStringList{u"接龙 "_s, u"接龙 ×2"_s, u"接龙 ×2"_s, u"接龙 ×4"_s, u"接龙 ×4"_s}));
    EXPECT_EQ(g.score(), 10 + 20 + 20 + 40 + 40);
    EXPECT_EQ(g.chain().at(2).label, u"AI 接龙"_s);
}

TEST_F(WordChain, AWholeIdiomGameWonWhenTheAiCannotFollow) {
    IdiomGame g(log.results(), fake.ai(), 2);
    g.setSeedForTests(u"守株待兔"_s);
    g.start();
    EXPECT_EQ(g.needLabel(), u"兔"_s);
    fake.verdict = true;
    fake.idiom = u"一鸣惊人"_s;  // does not sound like 烹
    g.submitFromEnter(true, u"兔死狗烹"_s);
    settle();
    ASSERT_EQ(g.accepted(), 1);
    EXPECT_EQ(g.feedback(), u"AI 判定：「兔死狗烹」通过 ✓"_s);
    driver.advance(650);
    settle();
    // The seed counts as used, so the AI is told not to offer it either.
    EXPECT_EQ(fake.suggestUsed, (QStringList{u"守株待兔"_s, u"兔死狗烹"_s}));
    EXPECT_EQ(fake.suggestReadings, u"peng"_s);
    EXPECT_EQ(g.phase(), 2);
    EXPECT_TRUE(g.won());
    EXPECT_EQ(g.resultTitle(), u"AI 接不上了！"_s);
    EXPECT_EQ(g.resultSubtitle(), u"AI 没能接上，本局你赢啦"_s);
    // 10 for the one answer and 10 for the win, both at multiplier 1.
    EXPECT_EQ(g.score(), 20);
    EXPECT_EQ(log.sounds, (QStringList{u"eat"_s, u"win"_s}));
    EXPECT_EQ(log.submitted, (QList<std::pair<QString, int>>{{u"idiom"_s, 20}}));
    // Restarting clears the round; the time then runs out.
    g.start();
    EXPECT_EQ(g.chain().size(), 1);
    EXPECT_EQ(g.score(), 0);
    for (int i = 0; i < 60; ++i) driver.advance(1000);
    EXPECT_FALSE(g.won());
    EXPECT_EQ(g.resultSubtitle(), u"60 秒内没接上，本局结束"_s);
}
