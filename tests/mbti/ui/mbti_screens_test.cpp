// The sixteen-type screens driven as a user drives them: the tests centre,
// the home card, the intro, a whole quiz with fixed answers, the report with
// its audit and calibration, the quit dialog and the share card's picture.
#include <QApplication>
#include <QImage>
#include <QLabel>
#include <QScrollArea>
#include <QScrollBar>
#include <QUrl>
#include <QTest>

#include <gtest/gtest.h>

#include "app/routes.h"
#include "home/ui/cards/home_cards.h"
#include "kei/kei_store.h"
#include "mbti/mbti_store.h"
#include "mbti/ui/mbti_page.h"
#include "mbti/ui/mbti_report_views.h"
#include "mbti/ui/mbti_share_card.h"
#include "mbti/ui/mbti_ui_parts.h"
#include "mbti/ui/tests_hub_page.h"
#include "services/share_sheet.h"
#include "support/app_fixture.h"
#include "support/stepping_driver.h"
#include "support/test_env.h"
#include "support/test_gateway.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "toolkit/motion_value.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "utils/web_site.h"
#include "widgets/app_toast.h"
#include "widgets/fit_text.h"
#include "widgets/glass_surface.h"
#include "widgets/tovra_button.h"
#include "widgets/tovra_label.h"

using namespace Qt::StringLiterals;
using namespace tovra::test;

namespace {

// Stands in for the system share sheet and keeps each request for the test to read. It completes
// without suspending, so the page goes straight on to its success path.
struct RecordingShareSheet : ShareSheet {
    // Not owned. It points at the fixture's shared list, which must outlive this sheet, so
    // TearDown removes the sheet first.
    QList<ShareRequest>* seen;
    explicit RecordingShareSheet(QList<ShareRequest>* s) : seen(s) {}
    QCoro::Task<> share(ShareRequest request) override {
        seen->append(std::move(request));
        co_return;
    }
};

// The answer that makes a dimension lean as the full-run test wants:
// I clear, N mild, F centre, J clear, A mild.
int screensAnswer(const MbtiQuestion& q) {
    // Items are keyed towards either pole, so the answer is mirrored around the middle value 4 to
    // make all items of a dimension pull the same way. For SN a right-keyed item gets 5 and a
    // left-keyed one 3, both one step towards N. TF gets 4 throughout, an exact tie, which the
    // full run reads as F.
    const bool right = q.keyedRight();
    if (q.dim == u"EI"_s) return right ? 7 : 1;
    if (q.dim == u"SN"_s) return right ? 5 : 3;
    if (q.dim == u"TF"_s) return 4;
    if (q.dim == u"JP"_s) return right ? 1 : 7;
    return right ? 3 : 5;
}

// Runs the real pages in a navigator of phone size, with stepped animations, reset stores and a
// recording share sheet. Tests reach widgets by object name and act on them with mouse clicks.
class MbtiScreensTest : public AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        MbtiStore::resetForTests();
        KeiStore::resetForTests();
        nav = new Navigator;
        // Lets cards open named routes such as /kei the way the app does.
        nav->setRouteFactory(&TovraRoutes::onGenerateRoute);
        nav->resize(390, 844);
        Route::Options o;
        o.transition = Route::Transition::None;
        // A page at the bottom of the stack, so that closing the quiz leaves a route on top for
        // the quit test to look at.
        nav->push(new Route(o, [](Route&) { return new QLabel(u"底页"_s); }));
        nav->show();
        QApplication::setActiveWindow(nav);
        Navigator::setRoot(nav);
        ShareSheet::setForTests(std::make_unique<RecordingShareSheet>(&shared));
        settle();
    }
    // Undoes the process-wide state a test may have changed: share sheet, QR failure switch, root
    // navigator, motion and theme. The root is cleared before nav is deleted so it does not point
    // at a dead object, and the base fixture is torn down last because it was set up first.
    void TearDown() override {
        ShareSheet::setForTests(nullptr);
        MbtiShareCard::failQrForTests(false);
        Navigator::setRoot(nullptr);
        delete nav;
        Motion::setReduced(false);
        TovraContext::applyAppTheme(false);
        MbtiStore::resetForTests();
        KeiStore::resetForTests();
        AppFixture::TearDown();
    }
    // Moves the animations on frame by frame. This is separate from Clock::advance, which moves
    // the app's time and so the seconds measured for each quiz item.
    void settle(int ms = 500) { clock.advanceInFrames(ms); }
    // Opens the quiz page with the bank and type library loaded directly from the assets, so it is
    // ready when this returns. The window is resized first, so the page is laid out at the
    // requested size. Gives null if the top route holds another kind of widget.
    MbtiPage* openMbti(int w = 390, int h = 844) {
        nav->resize(w, h);
        Route::Options o;
        o.transition = Route::Transition::None;
        o.name = u"/mbti"_s;
        nav->push(new Route(o, [](Route&) {
            auto* page = new MbtiPage(false);
            page->controller()->setContent(MbtiBank::loadFromAssets(), TypeLibrary::loadFromAssets());
            return page;
        }));
        settle();
        return qobject_cast<MbtiPage*>(nav->top()->widget());
    }
    // Looks only below the widget of the top route. While a dialog is on top, the page beneath is
    // out of reach and has to be searched through its own pointer. Gives null when nothing
    // matches, which tests also use to show that a widget is absent.
    template <typename T = QWidget>
    T* find(const QString& name) const {
        Route* r = nav->top();
        return r && r->widget() ? r->widget()->findChild<T*>(name) : nullptr;
    }
    // Clicks the centre of the widget, as a user would, and lets 60 ms of animation pass. The
    // assertions here end only this helper and not the test, so a missing widget is reported and
    // the test runs on.
    void tap(QWidget* w) {
        ASSERT_NE(w, nullptr);
        ASSERT_TRUE(w->isVisible()) << w->objectName().toStdString();
        QTest::mouseClick(w, Qt::LeftButton, {}, w->rect().center());
        settle(60);
    }
    // Gives an empty string both for a missing label and for a blank one, so an empty result alone
    // does not prove that the label exists.
    QString labelText(const QString& name) const {
        auto* l = find<QLabel>(name);
        return l ? l->text() : QString();
    }
    static QString toast() {
        auto* bubble = qobject_cast<ToastBubble*>(AppToast::current());
        return bubble ? bubble->message() : QString();
    }
    // Answers every group as screensAnswer says, 3 s an item, and submits.
    void runQuiz(MbtiPage* page) {
        tap(find(u"mbti-start"_s));
        MbtiPageController* c = page->controller();
        ASSERT_EQ(c->phase(), MbtiPageController::Phase::quiz);
        for (int g = 0; g < c->groupCount(); ++g) {
            for (const MbtiQuestion& q : c->currentGroup()) {
                // Three seconds pass before each answer, which the audit in the full-run test
                // reads back as 3.0s an item.
                Clock::advance(3000);
                tap(find(u"mbti-"_s + q.id + u'-' + QString::number(screensAnswer(q))));
            }
            tap(find(u"mbti-next"_s));
        }
        // The last group's submit stores the record first: wait for the result, not for a time.
        ASSERT_TRUE(waitUntil([&] { return c->phase() == MbtiPageController::Phase::result && page->shareCard() != nullptr; }));
        settle(60);
    }
    // Saves six pictures, three window sizes in each of two themes, named like
    // mbti-intro-phone-light. It ends in the light theme with the window at 1440 x 900, so a test
    // that needs the phone size afterwards must resize.
    void shoot(const QString& name, const std::function<void()>& prepare = {}) {
        struct Size {
            const char* name;
            int w, h;
        } sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
        for (bool dark : {false, true}) {
            TovraContext::applyAppTheme(dark);
            for (const Size& s : sizes) {
                nav->resize(s.w, s.h);
                // Runs after the resize and before the frames settle, so whatever it changes is in
                // the picture.
                if (prepare) prepare();
                settle(300);
                saveShot(nav, u"%1-%2-%3"_s.arg(name, QLatin1String(s.name), dark ? u"dark"_s : u"light"_s));
            }
        }
        TovraContext::applyAppTheme(false);
    }

    SteppingAnimationDriver clock;
    Navigator* nav = nullptr;
    // Filled by the recording sheet, one entry for each share.
    QList<ShareRequest> shared;
};

}  // namespace

TEST_F(MbtiScreensTest, TestsCentreStatusFollowsBothStores) {
    Route::Options o;
    o.transition = Route::Transition::None;
    o.name = u"/tests"_s;
    nav->push(new Route(o, [](Route&) {
        auto* hub = new TestsHubPage(false);
        hub->setLibrary(TypeLibrary::loadFromAssets());
        return hub;
    }));
    settle();
    auto* hub = qobject_cast<TestsHubPage*>(nav->top()->widget());
    ASSERT_NE(hub, nullptr);
    EXPECT_EQ(hub->mbtiCard()->status(), u"尚未测试 · 约 12 分钟"_s);
    EXPECT_EQ(hub->keiCard()->status(), u"尚未测试 · 约 8 分钟"_s);
    // A bare result is enough here, because the status line is made from the type, the suffix and
    // the number of records.
    MbtiResult r;
    r.typeRaw = u"ISTJ"_s;
    r.atSuffix = u"-A"_s;
    waitTask(MbtiStore::add(r));
    KeiResult k;
    k.typeName = u"灯塔型"_s;
    waitTask(KeiStore::add(k));
    // The name comes from the assets, so rewording a type's name does not break this check.
    const QString istj = TypeLibrary::loadFromAssets().byCode(u"ISTJ"_s)->name;
    EXPECT_EQ(hub->mbtiCard()->status(), u"ISTJ-A · "_s + istj + u" · 已测 1 次"_s);
    EXPECT_EQ(hub->keiCard()->status(), u"灯塔型 · 已测 1 次"_s);
    shoot(u"tests-hub"_s);
    // Signing out clears the stores: both lines turn back.
    waitTask(MbtiStore::clearLocal());
    waitTask(KeiStore::clearLocal());
    EXPECT_EQ(hub->mbtiCard()->status(), u"尚未测试 · 约 12 分钟"_s);
    EXPECT_EQ(hub->keiCard()->status(), u"尚未测试 · 约 8 分钟"_s);
    // The relationship card opens its route.
    tap(hub->keiCard());
    settle();
    EXPECT_EQ(nav->top()->name(), u"/kei"_s);
}

TEST_F(MbtiScreensTest, HomeCardLayoutsAndHeadline) {
    MbtiHomeCard card;
    card.setLibrary(TypeLibrary::loadFromAssets());
    // The last two sizes have the same height, so the width alone separates compact from tiny.
    // Only the full form has the sub line.
    struct Case {
        QSize size;
        TestsOverview::HomeCardForm form;
        bool subline;
    } cases[] = {{{320, 200}, TestsOverview::HomeCardForm::full, true},
                 {{200, 160}, TestsOverview::HomeCardForm::compact, false},
                 {{140, 160}, TestsOverview::HomeCardForm::tiny, false}};
    for (const Case& c : cases) {
        card.resize(c.size);
        card.show();
        settle(50);
        EXPECT_EQ(card.cardForm(), c.form) << c.size.width();
        // The smaller forms must not contain the sub line at all: a hidden one would still be
        // found here.
        EXPECT_EQ(card.findChild<QWidget*>(u"mbti-home-sub"_s) != nullptr, c.subline) << c.size.width();
        saveShot(&card, u"mbti-home-card-%1x%2"_s.arg(c.size.width()).arg(c.size.height()));
    }
    EXPECT_FALSE(card.texts().headline.has_value());
    // Holds the time still so that both results get the same time stamp and the tie below is a
    // real one.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1'800'000'000'000));
    MbtiResult r;
    r.typeRaw = u"ENTP"_s;
    r.atSuffix = u"-T"_s;
    waitTask(MbtiStore::add(r));
    KeiResult k;
    k.typeName = u"灯塔型"_s;
    waitTask(KeiStore::add(k));  // the same millisecond: the sixteen-type result stands
    EXPECT_FALSE(card.texts().showsKei);
    EXPECT_TRUE(card.texts().headline->startsWith(u"ENTP-T · "_s));
    EXPECT_EQ(card.texts().count, 2);
    // One millisecond is enough to make the next relationship result the newest, and the headline
    // follows it. The count covers both stores: one sixteen-type result and two relationship ones
    // make 3.
    Clock::advance(1);
    waitTask(KeiStore::add(k));
    EXPECT_EQ(card.texts().headline, u"灯塔型 · 十二系"_s);
    EXPECT_EQ(card.texts().count, 3);
    // The size loop left the card in its tiny form, which has no sub line, so it has to be made
    // large again before the line is read.
    card.resize(320, 200);
    settle(50);
    EXPECT_EQ(card.findChild<TovraFitText*>(u"mbti-home-sub"_s)->text(), u"已测 3 次 · 点开测试中心"_s);
    for (bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        settle(50);
        saveShot(&card, dark ? u"mbti-home-card-filled-dark"_s : u"mbti-home-card-filled-light"_s);
    }
}

TEST_F(MbtiScreensTest, AFullRunShowsTheTypeBandsAndVerdict) {
    // Must exist before the quiz is submitted, because the report asks for its reading then. The
    // 80 characters are above the 60 that a reading needs to be kept.
    TestGateway gateway;
    gateway.complete(QString(80, QChar(u'解')));
    MbtiPage* page = openMbti();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(labelText(u"mbti-item-count"_s), u"96 题 · 约 12 分钟"_s);
    shoot(u"mbti-intro"_s);
    runQuiz(page);
    ASSERT_EQ(page->controller()->phase(), MbtiPageController::Phase::result);
    // INFJ-A follows from screensAnswer: I, N and J by their leaning answers, F from the tie in
    // TF, and A from AT answers one step to the left.
    EXPECT_EQ(labelText(u"mbti-display-type"_s), u"INFJ-A"_s);
    auto* ei = find<DimBar>(u"mbti-dimbar-EI"_s);
    ASSERT_NE(ei, nullptr);
    EXPECT_FALSE(ei->leftWins());
    // All EI answers sit at the far end towards I, so the right side holds the full 100%.
    EXPECT_EQ(ei->rightLabel(), u"100% 内向 · I"_s);
    // A clear lean shows no band line, while mild and centre ones do.
    EXPECT_EQ(ei->bandLine(), QString());
    EXPECT_EQ(find<DimBar>(u"mbti-dimbar-SN"_s)->bandLine(), u"倾向温和"_s);
    EXPECT_EQ(find<DimBar>(u"mbti-dimbar-TF"_s)->bandLine(), u"倾向不明显"_s);
    EXPECT_EQ(find<DimBar>(u"mbti-dimbar-AT"_s)->bandLine(), u"倾向温和"_s);
    EXPECT_EQ(find<TovraChip>(u"mbti-audit-status"_s)->label(), u"高可靠"_s);
    EXPECT_EQ(labelText(u"mbti-audit-value-4"_s), u"3.0s"_s);  // 3 s an item
    // Steady answers at this pace raise no caution. The history test shows the other outcome.
    EXPECT_EQ(find(u"mbti-caution"_s), nullptr);
    EXPECT_TRUE(find<QWidget>(u"mbti-cal-tag-TF"_s));  // the centre band is tagged
    EXPECT_FALSE(find<QWidget>(u"mbti-cal-tag-EI"_s));
    // The reading arrives from the gateway and is stored with the record.
    ASSERT_TRUE(waitUntil([&] { return !labelText(u"mbti-ai-text"_s).isEmpty(); }));
    EXPECT_EQ(MbtiStore::load().value(0).aiInsight, QString(80, QChar(u'解')));
    // Still one record: the reading is added to the stored result and not saved as a second one.
    EXPECT_EQ(MbtiStore::load().size(), 1);
}

TEST_F(MbtiScreensTest, QuitKeepsOrDropsTheAnswers) {
    MbtiPage* page = openMbti();
    tap(find(u"mbti-start"_s));
    // No answer yet: the close button leaves at once.
    tap(find(u"mbti-close"_s));
    settle();
    EXPECT_NE(nav->top()->widget(), page);

    // A new page starts a new quiz. One answer is now enough to make the close button ask first.
    page = openMbti();
    tap(find(u"mbti-start"_s));
    const QString first = page->controller()->currentGroup()[0].id;
    tap(find(u"mbti-"_s + first + u"-6"_s));
    tap(page->findChild<QWidget*>(u"mbti-close"_s));
    settle();
    ASSERT_TRUE(find(u"mbti-quit-dialog"_s));
    tap(find(u"mbti-quit-stay"_s));
    settle();
    // Staying returns to the same page object, with the answer held both in the controller and in
    // the selected circle.
    EXPECT_EQ(nav->top()->widget(), page);
    EXPECT_EQ(page->controller()->answerOf(first), 6);
    EXPECT_TRUE(page->findChild<MbtiScaleCircle*>(u"mbti-"_s + first + u"-6"_s)->isSelected());
    // The back keys (Esc on the desktop) ask the route, which asks the same question.
    EXPECT_FALSE(nav->maybePop());
    settle();
    ASSERT_TRUE(find(u"mbti-quit-dialog"_s));
    tap(find(u"mbti-quit-stay"_s));
    settle();
    EXPECT_EQ(nav->top()->widget(), page);
    tap(page->findChild<QWidget*>(u"mbti-close"_s));
    settle();
    tap(find(u"mbti-quit-leave"_s));
    settle();
    EXPECT_NE(nav->top()->widget(), page);
    EXPECT_TRUE(MbtiStore::load().isEmpty());  // nothing of an unfinished quiz is stored
}

TEST_F(MbtiScreensTest, NextGroupWaitsForTheWholeGroupAndTheCirclesFitTheRow) {
    MbtiPage* page = openMbti();
    tap(find(u"mbti-start"_s));
    auto* next = find<TovraButton>(u"mbti-next"_s);
    EXPECT_FALSE(next->isEnabledButton());
    // Kept as a list of its own, so the ids stay at hand for the taps and for the scale row looked
    // up after them.
    const QList<MbtiQuestion> group = page->controller()->currentGroup();
    for (int i = 0; i < group.size(); ++i) {
        // Checked before each tap, so the button is seen disabled with 0, 1, 2 and 3 of the
        // group's four answers in place. The 96 items in 24 groups give four a group.
        EXPECT_FALSE(next->isEnabledButton());
        tap(find(u"mbti-"_s + group[i].id + u"-2"_s));
    }
    EXPECT_TRUE(next->isEnabledButton());
    EXPECT_EQ(labelText(u"mbti-group-title"_s), u"第 1/24 组"_s);
    EXPECT_EQ(labelText(u"mbti-answered"_s), u"已答 4 / 96 · 凭第一感觉作答，不用反复斟酌"_s);
    auto* row = find<MbtiScaleRow>(u"mbti-scale-"_s + group[0].id);
    // The diameter is worked out from the row's width and rounded to whole pixels. The first
    // circle starts at the left edge and the seventh ends at the right one, so the row is filled
    // from end to end.
    EXPECT_DOUBLE_EQ(row->circles()[0]->width(), std::round(MbtiPageController::circleDiameter(row->width())));
    EXPECT_EQ(row->circles()[0]->x(), 0);
    // QRect::right() is the last pixel inside the rectangle, hence the + 1 to reach the row's
    // width.
    EXPECT_EQ(row->circles()[6]->geometry().right() + 1, row->width());
    shoot(u"mbti-quiz"_s);
    tap(next);
    EXPECT_EQ(labelText(u"mbti-group-title"_s), u"第 2/24 组"_s);
    // Going back from the second group shows the first one again.
    tap(find(u"mbti-prev"_s));
    EXPECT_EQ(labelText(u"mbti-group-title"_s), u"第 1/24 组"_s);
}

TEST_F(MbtiScreensTest, CalibrationAndTheSharedPicture) {
    MbtiPage* page = openMbti();
    runQuiz(page);
    ASSERT_EQ(page->controller()->phase(), MbtiPageController::Phase::result);
    QScrollBar* bar = page->frame()->scroll()->verticalScrollBar();
    // The switch must be scrolled into view before it can be clicked. The position has to be above
    // 0, or a report that jumped back to its top could not be told from one that stayed in place.
    page->frame()->scroll()->ensureWidgetVisible(find(u"mbti-cal-switch-EI"_s));
    const int place = bar->value();
    ASSERT_GT(place, 0);
    tap(find(u"mbti-cal-switch-EI"_s));
    settle();
    EXPECT_EQ(bar->value(), place);  // the report stays where the user was
    EXPECT_EQ(labelText(u"mbti-display-type"_s), u"ENFJ-A"_s);
    EXPECT_EQ(labelText(u"mbti-confirmed-line"_s), u"作答结果为 INFJ，你自评确认为 ENFJ"_s);
    // Only the four letters are stored as the confirmation. The -A on the display comes from the
    // scored AT.
    EXPECT_EQ(MbtiStore::load().value(0).typeConfirmed, u"ENFJ"_s);
    MbtiShareCard* card = page->shareCard();
    ASSERT_NE(card, nullptr);
    // The card shows the confirmed side of EI: 外向, 0 %.
    EXPECT_EQ(card->dimRow(u"EI"_s)->name, u"外向"_s);
    EXPECT_EQ(card->dimRow(u"EI"_s)->pct, 0);
    EXPECT_EQ(MbtiShareCard::testLink(), tovraWebLink(u"/#/mbti"_s));
    EXPECT_TRUE(MbtiShareCard::testLink().startsWith(u"https://"_s));
    EXPECT_EQ(MbtiShareCard::linkCaption(), QUrl(tovraWebLink({})).host() + u"/mbti"_s);
    const QrMatrix expected = qrEncode(MbtiShareCard::testLink());
    // Checked before the comparison, because two empty codes would be equal as well.
    EXPECT_GT(card->qr().size, 0);
    EXPECT_EQ(card->qr().dark, expected.dark);
    shoot(u"mbti-result"_s);
    saveShot(card, u"mbti-share-card"_s);

    // shoot left the window at its widest size. The share goes out from the phone layout, and the
    // card is fetched again so that the test does not count on the page keeping the same object.
    nav->resize(390, 844);
    settle();
    card = page->shareCard();
    tap(find(u"mbti-share"_s));
    auto* share = find<TovraButton>(u"mbti-share"_s);
    // tap lets only 60 ms pass, so the button is caught while the picture is being made: busy
    // label, and no second tap possible.
    EXPECT_EQ(share->label(), u"生成中…"_s);
    EXPECT_FALSE(share->isEnabledButton());
    // Enough further frames for the picture to be drawn and handed to the sheet, after which the
    // toast shows and the label turns back.
    settle(600);
    ASSERT_EQ(shared.size(), 1);
    const ShareRequest& req = shared.first();
    ASSERT_EQ(req.files.size(), 1);
    // The file name carries the confirmed four letters, while the text below has the -A suffix
    // too.
    EXPECT_EQ(req.files[0].fileName, u"Tovra-MBTI-ENFJ.png"_s);
    EXPECT_EQ(req.files[0].mimeType, u"image/png"_s);
    const QImage png = QImage::fromData(req.files[0].bytes, "PNG");
    // The picture is drawn at three times the card's logical size. With the limit of 1260 pixels,
    // the card can be at most 420 wide.
    EXPECT_EQ(png.width(), card->width() * 3);
    EXPECT_EQ(png.height(), card->height() * 3);
    EXPECT_LE(png.width(), 1260);
    EXPECT_EQ(png.pixelColor(1, 1).alpha(), 0);  // the margin is transparent
    EXPECT_TRUE(req.text.startsWith(u"我的 16 型人格是 ENFJ-A · "_s));
    EXPECT_TRUE(req.text.endsWith(u"来 Tovra 测测你的类型 → "_s + tovraWebLink(u"/#/mbti"_s)));
    EXPECT_TRUE(req.origin.has_value());
    EXPECT_EQ(toast(), u"分享卡片已生成"_s);
    EXPECT_EQ(share->label(), u"分享结果"_s);

    // Flipping back clears the confirmation and its line.
    tap(find(u"mbti-cal-switch-EI"_s));
    EXPECT_EQ(labelText(u"mbti-display-type"_s), u"INFJ-A"_s);
    EXPECT_EQ(find(u"mbti-confirmed-line"_s), nullptr);
    // Choosing the scored type again removes the stored confirmation, so a record is not left with
    // INFJ confirmed against a scored INFJ.
    EXPECT_FALSE(MbtiStore::load().value(0).typeConfirmed.has_value());
}

TEST_F(MbtiScreensTest, AFailedShareSaysSoAndTheCardSurvivesAMissingCode) {
    // Set before the page opens, so the card is already built without a code.
    MbtiShareCard::failQrForTests(true);
    // With the test sheet and the default one both cleared there is nothing to share through,
    // which sends the page down its failure path.
    ShareSheet::setForTests(nullptr);
    ShareSheet::setDefault({});
    MbtiPage* page = openMbti();
    runQuiz(page);
    ASSERT_NE(page->shareCard(), nullptr);
    // The card still exists and can be drawn, only without its code.
    EXPECT_EQ(page->shareCard()->qr().size, 0);
    saveShot(page->shareCard(), u"mbti-share-card-noqr"_s);
    tap(find(u"mbti-share"_s));
    settle(600);
    EXPECT_EQ(toast(), u"分享失败，请检查网络或稍后再试"_s);
    // The button must come back after a failure so the user can try again.
    EXPECT_TRUE(find<TovraButton>(u"mbti-share"_s)->isEnabledButton());
}

TEST_F(MbtiScreensTest, HistoryOpensARecordWithoutAskingTheAssistant) {
    MbtiResult r;
    // Four scores and no AT, like a record without that scale. The title must then be the plain
    // four letters with no suffix.
    r.scores = {{u"EI"_s, 0.5, u"I"_s, 25, 75, DimBand::clear}, {u"SN"_s, 0.5, u"N"_s, 25, 75, DimBand::clear},
                {u"TF"_s, 0.5, u"F"_s, 25, 75, DimBand::clear}, {u"JP"_s, 0.5, u"P"_s, 25, 75, DimBand::clear}};
    r.typeRaw = u"INFP"_s;
    // These values make the report show its caution and the status 需留意.
    r.quality = {true, false, 2};
    for (int i = 0; i < 8; ++i) {
        // A second between the saves gives each record its own time.
        Clock::advance(1000);
        waitTask(MbtiStore::add(r));
    }
    MbtiPage* page = openMbti();
    EXPECT_EQ(labelText(u"mbti-history-count"_s), u"8 次 · 云端同步"_s);
    shoot(u"mbti-intro-history"_s);
    const QList<MbtiRecord> records = MbtiStore::load();
    // The count line reports all eight records, but the intro lists five: the one at position 4
    // has a row and the one at position 5 has none.
    EXPECT_TRUE(find(u"mbti-history-"_s + records[4].id));
    EXPECT_FALSE(find(u"mbti-history-"_s + records[5].id));
    tap(find(u"mbti-history-"_s + records[0].id));
    EXPECT_EQ(page->controller()->phase(), MbtiPageController::Phase::result);
    EXPECT_EQ(labelText(u"mbti-display-type"_s), u"INFP"_s);  // no A/T scored
    // Opening a stored record sends no request, so the page is not busy and says that there is no
    // reading.
    EXPECT_FALSE(page->controller()->aiBusy());
    EXPECT_EQ(labelText(u"mbti-ai-state"_s), u"暂未生成解读。"_s);
    EXPECT_TRUE(find(u"mbti-caution"_s));
    EXPECT_EQ(find<TovraChip>(u"mbti-audit-status"_s)->label(), u"需留意"_s);
    tap(find(u"mbti-again"_s));
    EXPECT_EQ(page->controller()->phase(), MbtiPageController::Phase::intro);
}
