// The scroll page, the volume-complete sheet and the poster as a user meets
// them: volumes stepped through with buttons and keys, days opened, the
// guest-merge question, the poster saved and shared.
#include <gtest/gtest.h>

#include <QApplication>
#include <QJsonArray>
#include <QJsonDocument>
#include <QTest>

#include "app/tovra_app.h"
#include "cards/card_catalog.h"
#include "checkin/checkin_scroll.h"
#include "cards/ui/card_face_image.h"
#include "checkin/ui/checkin_poster.h"
#include "checkin/ui/checkin_scroll_page.h"
#include "checkin/ui/reflection_sheet.h"
#include "../checkin_test_support.h"
#include "support/stepping_driver.h"
#include "support/test_share_sheet.h"
#include "theme/ui/tovra_context.h"
#include "toolkit/image_cache.h"
#include "toolkit/ui/navigator.h"
#include "widgets/app_toast.h"
#include "widgets/toggles.h"
#include "widgets/tovra_button.h"

using namespace checkin_test;
using namespace tovra::test;
using namespace Qt::StringLiterals;

namespace CheckinScrollTests {

// Drives the page, the sheets and the poster inside a real TovraApp and checks what is visible.
// Day entries go from `dayJson` into a JSON list, the list goes into Prefs under the guest's days
// key, and the tests that seed this way bind the guest only after that write has finished. `open`
// and the `showCheckin…` calls then put pages or sheets on the app, and `settle` moves the stepped
// clock past their animations before `named` and `top` look for widgets. Saves and shares end in a
// test share sheet that records them.
QJsonObject dayJson(const QString& date, bool done, const QString& reflection, const QString& cardId = {}) {
    CheckinDayEntry e;
    e.date = date;
    e.kind = u"career"_s;
    // The last two characters of the date tell the titles apart: 2026-12-03 gives a title ending
    // in 03.
    e.signTitle = u"上上签 · "_s + date.right(2);
    e.actionText = u"整理书桌十分钟"_s;
    if (done) e.actionStatus = u"done"_s;
    if (!reflection.isEmpty()) {
        // Text and its time stamp are set together, so an entry built without a reflection keeps
        // the defaults of both fields.
        e.reflectionText = reflection;
        e.reflectionUpdatedAt = 1;
    }
    if (!cardId.isEmpty()) e.cardId = cardId;
    e.createdAt = e.updatedAt = 1;
    // Goes through the entry's own `toJson` and back to a QJsonObject, so the seeded lists use the
    // field names the entry itself writes instead of a second copy of them here.
    return QJsonDocument::fromJson(e.toJson().toJson()).object();
}

class CheckinScrollTest : public StoreFixture {
protected:
    // The theme applier and the test share sheet are in place before the app is constructed and
    // shown. The last `settle` lets the first frames pass, so tests start from a page at rest.
    void SetUp() override {
        StoreFixture::SetUp();
        TovraApp::setThemeApplier([](bool dark) { TovraContext::applyAppTheme(dark); });
        share = &TestShareSheet::install();
        // Saved pictures land in the test's temporary folder, where the poster test loads the
        // written file again by its name.
        share->folder = tempPath(QString());
        root = std::make_unique<TovraApp>();
        root->resize(390, 844);
        root->show();
        settle();
    }
    // The app goes first, while the share sheet and the store fixture beneath it still stand. The
    // light theme is restored here as well because a failed ASSERT leaves a test body early,
    // before its own reset to light.
    void TearDown() override {
        root.reset();
        ShareSheet::setForTests(nullptr);
        TovraContext::applyAppTheme(false);
        StoreFixture::TearDown();
    }
    // `days` consecutive days from 2026-12-01 (today is 2026-12-15): every
    // second one done, every third reflected.
    void seed(int days) {
        QJsonArray list;
        for (int i = 0; i < days; ++i) {
            const QString date = QDate(2026, 12, 1).addDays(i).toString(u"yyyy-MM-dd"_s);
            // With `i` counted from 0, `seed(3)` gives 12-01 plain, 12-02 done and 12-03 reflected
            // but not done. Index 5 is the first that is both done and reflected.
            list.append(dayJson(date, i % 2 == 1, i % 3 == 2 ? u"散步\n看云"_s : QString()));
        }
        // The write is awaited before `bindGuest`, so the list is already stored when the guest is
        // bound.
        waitTask(Prefs::setString(CheckinStore::daysKey(u"guest"_s), QString::fromUtf8(QJsonDocument(list).toJson())));
        bindGuest();
    }
    // Without a volume the page picks the one to show. Each call opens another page above the
    // earlier ones, which is why the result comes from `top` and not from the first match.
    CheckinScrollPage* open(std::optional<int> volume = std::nullopt) {
        openCheckinScroll(root.get(), volume);
        settle();
        return top<CheckinScrollPage>();
    }
    // Moves animation time by 400 ms in frames, then spins briefly for work that is not driven by
    // the clock. The preload test subtracts exactly these 400 ms from its limit, so the two
    // numbers must change together.
    void settle() {
        clock.advanceInFrames(400);
        spin(10);
    }
    template <typename T>
    static T* named(QWidget* in, const QString& name) {
        // The search covers all descendants, and either name may match. Hidden widgets are
        // skipped, so a null result means that nothing visible has the name, not that no such
        // widget exists.
        for (auto* w : in->findChildren<T*>())
            if ((w->objectName() == name || w->accessibleName() == name) && w->isVisible()) return w;
        return nullptr;
    }
    // The newest of its kind (pages and sheets stack up).
    template <typename T>
    T* top() const {
        // `findChildren` lists children in their order under the parent, so the last match is the
        // newest as long as later routes are added behind earlier ones. Visibility is not checked
        // here.
        const QList<T*> all = root->findChildren<T*>();
        return all.isEmpty() ? nullptr : all.last();
    }
    static QString toast() {
        // The cast yields null both when no toast is up and when the current one is another kind
        // of widget. Either way the text is empty, so callers can poll without a null check.
        auto* t = qobject_cast<ToastBubble*>(AppToast::current());
        return t ? t->message() : QString();
    }
    int filledSlots(CheckinScrollPage* page) const {
        int n = 0;
        // Each comparison adds 0 or 1. Slots without a day are named `checkin-empty-N` and so are
        // not counted.
        for (QWidget* s : page->daySlots()) n += s->objectName().startsWith(u"checkin-day-"_s);
        return n;
    }

    // Declared before `root`, so it exists before the app does and outlives it even if `TearDown`
    // has not reset the app.
    SteppingAnimationDriver clock;
    std::unique_ptr<TovraApp> root;
    TestShareSheet* share = nullptr;
};

}  // namespace CheckinScrollTests

using namespace CheckinScrollTests;

TEST_F(CheckinScrollTest, WithNoDaysTheFirstVolumeStandsEmpty) {
    bindGuest();
    CheckinScrollPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->volume().number, 1);
    EXPECT_EQ(filledSlots(page), 0);
    ASSERT_EQ(page->daySlots().size(), 7);
    // Slots are indexed from 0 but announced from 1, so index 6 is read out as the seventh.
    EXPECT_EQ(page->daySlots()[6]->accessibleName(), u"第 7 格还空着"_s);
    EXPECT_FALSE(page->previousButton()->isEnabledButton());
    EXPECT_FALSE(page->nextButton()->isEnabledButton());
    EXPECT_NE(findLabel(page, u"第 1 / 1 卷"_s), nullptr);
    // A guest is told where the days are kept.
    auto* strip = named<QWidget>(page, u"checkin-sync-strip"_s);
    ASSERT_NE(strip, nullptr);
    EXPECT_EQ(strip->accessibleName(), u"游客记录只存在这台设备；登录后会按今天的记录开始同步。"_s);
    saveShot(root.get(), u"checkin-scroll-empty-phone-light"_s);

    // An empty volume of the number asked for.
    CheckinScrollPage* third = open(3);
    ASSERT_NE(third, nullptr);
    // With no days stored, the requested number is kept. Once there are days, a number past the
    // end is clamped instead, as `open(9)` shows in the next test.
    EXPECT_EQ(third->volume().number, 3);
    EXPECT_EQ(filledSlots(third), 0);
}

TEST_F(CheckinScrollTest, VolumesAreSteppedWithButtonsAndKeysAndClamped) {
    // Seven days make a volume, so ten days fill volume 1 and leave three in volume 2.
    seed(10);
    CheckinScrollPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(page->volume().number, 2) << "the latest volume";
    EXPECT_EQ(filledSlots(page), 3);
    // Days 8 to 10 take slots 0 to 2, so index 3 is the first empty one.
    EXPECT_EQ(page->daySlots()[3]->objectName(), u"checkin-empty-3"_s);
    EXPECT_TRUE(page->previousButton()->isEnabledButton());
    EXPECT_FALSE(page->nextButton()->isEnabledButton());

    QTest::mouseClick(page->previousButton(), Qt::LeftButton);
    settle();
    EXPECT_EQ(page->volume().number, 1);
    EXPECT_EQ(filledSlots(page), 7);
    EXPECT_NE(findLabel(page, u"第 1 / 2 卷"_s), nullptr);
    QTest::keyClick(page, Qt::Key_Right);
    // Read without settling: a key press changes the volume at once, whatever the animation still
    // has to show.
    EXPECT_EQ(page->volume().number, 2);
    QTest::keyClick(page, Qt::Key_Right);
    EXPECT_EQ(page->volume().number, 2) << "no step past the last";

    // A number past the end shows the last volume; zero the first.
    EXPECT_EQ(open(9)->volume().number, 2);
    // Volumes count from 1, so 0 lies below the range and is raised to 1.
    EXPECT_EQ(open(0)->volume().number, 1);
}

TEST_F(CheckinScrollTest, DaySlotsShowStampsAndMutedFaces) {
    CardCatalog::resetForTests();
    // The catalogue has to be loaded before its faces are read, since the entries below borrow
    // real card ids from it.
    waitTask(CardCatalog::ensureLoaded());
    const QList<CardFace> faces = CardCatalog::all();
    ASSERT_GE(faces.size(), 2);
    QJsonArray list;
    list.append(dayJson(u"2026-12-01"_s, true, u"一行\n两行"_s, faces[0].id));  // done and reflected
    list.append(dayJson(u"2026-12-02"_s, true, QString(), faces[1].id));          // done only
    list.append(dayJson(u"2026-12-03"_s, false, QString(), u"no-such-card"_s));  // not in the catalogue
    waitTask(Prefs::setString(CheckinStore::daysKey(u"guest"_s), QString::fromUtf8(QJsonDocument(list).toJson())));
    bindGuest();
    CheckinScrollPage* page = open();
    ASSERT_NE(page, nullptr);
    // Returns null when the slot holds no face image, which is what the unknown card must produce.
    auto faceOf = [&](int i) { return page->daySlots()[i]->findChild<CardFaceImage*>(); };
    ASSERT_NE(faceOf(0), nullptr);
    EXPECT_FALSE(faceOf(0)->colorMatrix().has_value()) << "a reflected day shows its face as it is";
    ASSERT_NE(faceOf(1), nullptr);
    // A day that is done but has no reflection gets the muting matrix, while the reflected day
    // above has no matrix at all.
    EXPECT_EQ(faceOf(1)->colorMatrix(), checkinMutedMatrix());
    EXPECT_EQ(faceOf(2), nullptr) << "an unknown card shows the sign title instead";
    EXPECT_EQ(checkinStampText(store().entryFor(u"2026-12-01"_s).value()), u"已回签"_s);

    // The muting matrix: each channel mixes in the others and is lifted by 8.
    QImage px(1, 1, QImage::Format_ARGB32);
    px.setPixel(0, 0, qRgb(200, 100, 0));
    const QRgb muted = checkinMutedMatrix().apply(px).pixel(0, 0);
    // Red is 176 + 7 + 8 = 191, green 14 + 88 + 8 = 110 and blue 10 + 5 + 8 = 23. Adding 0.5
    // before the cast rounds to the nearest whole value. The input's blue is 0, so it contributes
    // nothing to the sums.
    EXPECT_EQ(qRed(muted), int(0.88 * 200 + 0.07 * 100 + 8 + 0.5));
    EXPECT_EQ(qGreen(muted), int(0.07 * 200 + 0.88 * 100 + 8 + 0.5));
    EXPECT_EQ(qBlue(muted), int(0.05 * 200 + 0.05 * 100 + 8 + 0.5));
}

TEST_F(CheckinScrollTest, OpeningADaySavesItsReflectionWithTheRightToast) {
    draw(u"heart"_s, u"写一句心情"_s);  // today, 2026-12-15
    CheckinScrollPage* page = open();
    ASSERT_NE(page, nullptr);
    ASSERT_EQ(filledSlots(page), 1);
    QTest::mouseClick(page->daySlots()[0], Qt::LeftButton);
    settle();
    auto* sheet = root->findChild<ReflectionSheet*>();
    ASSERT_NE(sheet, nullptr);
    // Saved with nothing typed and no chip chosen. The day still counts as reflected afterwards,
    // so that look does not depend on there being any text.
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"今天收好了"_s; }));
    settle();
    // The page follows the store: the day is reflected now.
    page = top<CheckinScrollPage>();
    EXPECT_EQ(checkinSlotLook(page->volume().entries, 0), CheckinSlotLook::reflected);
}

TEST_F(CheckinScrollTest, WithoutTheScrollSwitchThereAreNoPosterButtons) {
    waitTask(Prefs::setString(u"tovra_checkin_flag_scroll"_s, u"0"_s));
    seed(2);
    // Makes sure the stored "0" really switched the flag off, as otherwise the null checks below
    // would not be about the switch. The page itself still opens.
    ASSERT_FALSE(CheckinFlags::scrollEnabled());
    CheckinScrollPage* page = open();
    ASSERT_NE(page, nullptr);
    EXPECT_EQ(named<QWidget>(page, u"checkin-scroll-poster"_s), nullptr);
    EXPECT_EQ(named<QWidget>(page, u"checkin-poster-save"_s), nullptr);
}

TEST_F(CheckinScrollTest, TheVolumeSheetOpensTheVolumeThePosterOrTheNext) {
    // Exactly one full volume, so the button for the next volume has nowhere further to go and
    // also ends on volume 1.
    seed(7);
    struct Case {
        const char* button;
        int volume;
    } cases[] = {{"展开这一卷", 1}, {"先看看下一卷", 1}};  // no volume 2 yet: the page clamps
    for (const Case& c : cases) {
        showCheckinVolumeDone(root.get(), 1);
        settle();
        QWidget* sheet = root->findChild<QWidget*>(u"checkin-volume-done"_s);
        ASSERT_NE(sheet, nullptr);
        EXPECT_NE(findLabel(sheet, u"第 1 卷已经集齐"_s), nullptr);
        auto* button = named<Pressable>(sheet, QString::fromUtf8(c.button));
        ASSERT_NE(button, nullptr) << c.button;
        QTest::mouseClick(button, Qt::LeftButton);
        settle();
        auto* page = top<CheckinScrollPage>();
        ASSERT_NE(page, nullptr) << c.button;
        EXPECT_EQ(page->volume().number, c.volume) << c.button;
        // Takes the opened page away again. If it stayed, `top` could find it in the next round
        // and the check would pass even if that round's button opened nothing.
        Navigator::root()->pop();
        settle();
    }
    showCheckinVolumeDone(root.get(), 1);
    settle();
    QTest::mouseClick(named<Pressable>(root->findChild<QWidget*>(u"checkin-volume-done"_s), u"保存纪念图"_s), Qt::LeftButton);
    settle();
    auto* poster = top<CheckinPosterSheet>();
    ASSERT_NE(poster, nullptr);
    EXPECT_NE(findLabel(poster, u"第 1 卷 · 纪念图"_s), nullptr);
}

TEST_F(CheckinScrollTest, PosterPictureIsFixedAndSavedOnceUnderItsName) {
    seed(3);
    // The picture: 1080 × 1440 in its own palette, the same in dark.
    TovraContext::applyAppTheme(true);
    const CheckinVolume volume = store().currentVolume();
    const QImage image = renderCheckinPoster(volume, false);
    EXPECT_EQ(image.size(), QSize(1080, 1440));
    // The factor 3 maps a 360 × 480 layout onto the 1080 × 1440 picture. Point (5, 470) becomes
    // pixel (15, 1410), in the margin at the lower left.
    EXPECT_EQ(image.pixel(3 * 5, 3 * 470), 0xFFFFF8EC) << "paper";
    // 10.5 × 3 = 31.5 falls in pixel column 31, and 240 × 3 = 720 is half the height, well away
    // from the frame's corners.
    const QColor frame(image.pixel(31, 3 * 240));  // the frame's line, 10.5 in from the left
    EXPECT_NE(frame.rgb(), QColor::fromRgba(0xFFFFF8EC).rgb());
    EXPECT_GT(frame.red(), frame.blue()) << "the accent's warm line";
    TovraContext::applyAppTheme(false);
    QImage saved;
    ASSERT_TRUE(saved.loadFromData(checkinPosterPng(volume, false), "PNG"));
    EXPECT_EQ(saved.size(), QSize(1080, 1440));

    showCheckinPoster(root.get(), volume);
    settle();
    auto* sheet = top<CheckinPosterSheet>();
    ASSERT_NE(sheet, nullptr);
    // Two quick taps while the first save waits for the dialog: one save, share disabled meanwhile.
    share->hold();
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    EXPECT_TRUE(sheet->busy());
    EXPECT_FALSE(sheet->shareButton()->isEnabledButton());
    share->release();
    ASSERT_TRUE(waitUntil([&] { return !sheet->busy(); }));
    ASSERT_EQ(share->saves.size(), 1);
    // The saved name carries the volume's number and the date of its first day, 2026-12-01, not
    // today's date.
    EXPECT_EQ(share->saves[0].fileName, u"Tovra-第 1 卷-2026-12-01.png"_s);
    EXPECT_TRUE(toast().startsWith(u"已保存到 "_s)) << toast().toStdString();
    QImage written;
    ASSERT_TRUE(written.load(tempPath(u"Tovra-第 1 卷-2026-12-01.png"_s)));
    EXPECT_EQ(written.size(), QSize(1080, 1440));

    // A save that fails, and a share the desktop cannot make.
    share->failSaves = true;
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"保存没有成功，可以再试一次"_s; }));
    share->failShares = true;
    QTest::mouseClick(sheet->shareButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return toast() == u"分享没有成功，可以改用保存图片"_s; }));
    // The share sheet records an attempt even when it is told to fail, so the text and the file
    // can still be inspected.
    ASSERT_EQ(share->shares.size(), 1);
    // The text counts all three stored days, although only one of them is done. The shared file's
    // name, unlike the saved one, has no date.
    EXPECT_EQ(share->shares[0].text, u"第 1 卷 · 七天里收进的 3 天"_s);
    ASSERT_EQ(share->shares[0].files.size(), 1);
    EXPECT_EQ(share->shares[0].files[0].fileName, u"Tovra-第 1 卷.png"_s);
    EXPECT_EQ(share->shares[0].files[0].mimeType, u"image/png"_s);
}

TEST_F(CheckinScrollTest, PosterExcerptSwitchChangesOnlyThePicture) {
    seed(3);  // the third day is reflected: "散步\n看云"
    const CheckinVolume volume = store().currentVolume();
    // Both renderings must differ first. Otherwise the comparison with the saved file below would
    // say nothing about the switch.
    EXPECT_NE(renderCheckinPoster(volume, true), renderCheckinPoster(volume, false));
    showCheckinPoster(root.get(), volume);
    settle();
    auto* sheet = top<CheckinPosterSheet>();
    ASSERT_NE(sheet, nullptr);
    ASSERT_NE(sheet->excerptSwitch(), nullptr);
    EXPECT_FALSE(sheet->showsExcerpt());
    QTest::mouseClick(sheet->excerptSwitch(), Qt::LeftButton);
    EXPECT_TRUE(sheet->showsExcerpt());
    QTest::mouseClick(sheet->saveButton(), Qt::LeftButton);
    ASSERT_TRUE(waitUntil([&] { return share->saves.size() == 1; }));
    QImage withLine;
    ASSERT_TRUE(withLine.loadFromData(share->saves[0].bytes));
    // QImage equality also takes the pixel format into account, and a decoded PNG may come back in
    // another format than the rendering, so the rendering is converted first.
    EXPECT_EQ(withLine, renderCheckinPoster(volume, true).convertToFormat(withLine.format()));

    // A volume without any reflection text offers no switch.
    showCheckinPoster(root.get(), CheckinVolume{1, volume.entries.mid(0, 2)});
    settle();
    ASSERT_NE(top<CheckinPosterSheet>(), nullptr);
    // The volume holds only the first two days, and the reflected one is the third. `top` is
    // needed because the earlier poster sheet is still open.
    EXPECT_EQ(top<CheckinPosterSheet>()->excerptSwitch(), nullptr);
}

TEST_F(CheckinScrollTest, FacePreloadStopsWaitingAfterFourSeconds) {
    // A remote face on a server that never answers in time.
    server.route("GET", "/card/slow/1.png", {.status = 200, .body = "x", .held = true});
    CardCatalog::resetForTests();
    // Remote faces are now fetched from the local test server, where the route for the slow card
    // holds its answer back.
    CardCatalog::setStorageBase(server.url(QString()));
    ASSERT_TRUE(CardCatalog::_applyRaw(
        uR"({"version":1,"categories":[{"id":"slow","name":"慢","cards":[{"id":"slow-1","file":"slow/1.png"}]}]})"_s));
    QJsonArray list;
    list.append(dayJson(u"2026-12-01"_s, false, QString(), u"slow-1"_s));
    waitTask(Prefs::setString(CheckinStore::daysKey(u"guest"_s), QString::fromUtf8(QJsonDocument(list).toJson())));
    bindGuest();
    showCheckinPoster(root.get(), store().currentVolume());
    settle();
    auto* sheet = top<CheckinPosterSheet>();
    ASSERT_NE(sheet, nullptr);
    // Proves that the face was really requested, so the sheet is not ready because it waits and
    // not because it never asked.
    ASSERT_TRUE(server.waitForRequests(1));
    EXPECT_FALSE(sheet->ready());
    EXPECT_NE(named<QWidget>(sheet, u"checkin-poster-loading"_s), nullptr);
    // The wait began with the sheet's first frame, 400 ms of settling ago.
    clock.advance(CheckinPosterSheet::kPreloadLimitMs - 400 - 100);
    spin(5);
    EXPECT_FALSE(sheet->ready());
    // The time so far is 100 ms short of the limit, and this step takes it 100 ms past. For a
    // limit of 4000 the two checks fall at 3900 and 4100 ms.
    clock.advance(200);
    spin(5);
    EXPECT_TRUE(sheet->ready());
    EXPECT_EQ(named<QWidget>(sheet, u"checkin-poster-loading"_s), nullptr);
    // The capture still works, with the paper placeholder.
    EXPECT_EQ(renderCheckinPoster(store().currentVolume(), false).size(), QSize(1080, 1440));
    // Drops the one-card catalogue and the server's address, so that later tests do not inherit
    // them.
    CardCatalog::resetForTests();
}

TEST_F(CheckinScrollTest, Shots) {
    // Ten days, each with a face of the catalogue.
    CardCatalog::resetForTests();
    waitTask(CardCatalog::ensureLoaded());
    const QList<CardFace> faces = CardCatalog::all();
    QJsonArray list;
    for (int i = 0; i < 10; ++i) {
        const QString date = QDate(2026, 12, 1).addDays(i).toString(u"yyyy-MM-dd"_s);
        // The modulo reuses faces when the catalogue has fewer than ten. It needs at least one
        // face to work with.
        list.append(dayJson(date, i % 2 == 1, i % 3 == 2 ? u"散步\n看云"_s : QString(), faces.at(i % faces.size()).id));
    }
    waitTask(Prefs::setString(CheckinStore::daysKey(u"guest"_s), QString::fromUtf8(QJsonDocument(list).toJson())));
    bindGuest();
    const std::tuple<const char*, int, int> sizes[] = {{"phone", 390, 844}, {"tablet", 1024, 768}, {"wide", 1440, 900}};
    for (const bool dark : {false, true}) {
        TovraContext::applyAppTheme(dark);
        for (const auto& [size, w, h] : sizes) {
            root->resize(w, h);
            CheckinScrollPage* page = open(1);
            ASSERT_NE(page, nullptr);
            saveShot(root.get(), u"checkin-scroll-%1-%2"_s.arg(QString::fromLatin1(size), dark ? u"dark"_s : u"light"_s));
            showCheckinPoster(root.get(), page->volume());
            settle();
            saveShot(root.get(), u"checkin-poster-sheet-%1-%2"_s.arg(QString::fromLatin1(size), dark ? u"dark"_s : u"light"_s));
            // Two pops, in the reverse order of opening: first the poster sheet, then the page.
            // Each is settled, so the next size starts from the bare app.
            Navigator::root()->pop();
            settle();
            Navigator::root()->pop();
            settle();
        }
    }
    TovraContext::applyAppTheme(false);
    // Rendered straight from the first volume with the excerpt on, so this picture does not depend
    // on the window sizes above.
    renderCheckinPoster(store().volumes().first(), true).save(QDir::currentPath() + u"/test-shots/checkin-poster.png"_s);
}
