// The profile dialog's rules and views, and the legal documents.
#include <QApplication>
#include <QTest>

#include "account/ui/legal_page.h"
#include "account/ui/profile_dialog.h"
#include "services/api.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/wait_task.h"
#include "theme/motion.h"
#include "toolkit/clock.h"
#include "toolkit/ui/navigator.h"
#include "widgets/tovra_label.h"
#include "widgets/pressable.h"
#include "widgets/wheel_picker.h"

using tovra::test::spin;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// Stands in for the services behind ProfileEditor: it records what was sent and answers from
// fields a test can set. The fields are read when an operation runs, so changing them after ops()
// was handed over still has an effect.
struct FakeBackEnd {
    // One tuple per save, in the order day, month, name. Day and month are empty when the user has
    // not chosen a birthday.
    QList<std::tuple<std::optional<int>, std::optional<int>, QString>> profiles;
    QStringList avatars;
    QList<User> updates;
    // profileDone is false, which makes the editor start in its completing state.
    std::optional<User> current = User{.name = QStringLiteral("新友abc"), .profileDone = false};
    QJsonObject profileReply = QJsonObject{{"user", QJsonObject{{"name", "小满"}, {"profileDone", true}}}};
    bool avatarFails = false;
    std::optional<QString> picked = QStringLiteral("data:image/png;base64,iVBORw0KGgo=");

    // The lambdas hold a pointer to this object, not a copy, so it must stay where it is and be
    // alive whenever the editor calls one. None of them awaits anything, so each runs to its end
    // within the call.
    ProfileEditor::Ops ops() {
        ProfileEditor::Ops o;
        o.saveProfile = [this](std::optional<int> d, std::optional<int> m, QString n) -> QCoro::Task<QJsonObject> {
            profiles.append({d, m, n});
            co_return profileReply;
        };
        o.uploadAvatar = [this](QString img) -> QCoro::Task<QJsonObject> {
            avatars.append(img);
            // The image is recorded before the throw, so a failed upload still counts as an
            // attempt.
            if (avatarFails) throw ApiException(QStringLiteral("图片太大"), 413);
            co_return QJsonObject{{"user", QJsonObject{{"name", "小满"}, {"av", "/media/1"}, {"profileDone", true}}}};
        };
        o.updateUser = [this](User u) -> QCoro::Task<> {
            updates.append(u);
            co_return;
        };
        o.pickImage = [this]() -> QCoro::Task<std::optional<QString>> { co_return picked; };
        o.currentUser = [this] { return current; };
        return o;
    }
};

}  // namespace

class ProfileTest : public tovra::test::AppFixture {};

TEST_F(ProfileTest, DayWheelOffersOnlyRealDays) {
    // The first argument chooses between months (true) and days (false). February has 29 entries
    // in 2028, a leap year, and 28 in 2027.
    EXPECT_EQ(birthdayWheelItems(false, 2, 2028).size(), 29);
    EXPECT_EQ(birthdayWheelItems(false, 2, 2027).size(), 28);
    EXPECT_EQ(birthdayWheelItems(false, 4, 2027).size(), 30);
    EXPECT_EQ(birthdayWheelItems(false, 1, 2027).last(), QStringLiteral("31 日"));
    EXPECT_EQ(birthdayWheelItems(true, 1, 2027).size(), 12);
    EXPECT_EQ(birthdayWheelItems(true, 1, 2027).first(), QStringLiteral("1 月"));
    // The wheel counts in this year: 2026 on the pinned clock.
    FakeBackEnd be;
    ProfileEditor e(be.ops());
    // Day 31 fits the initial January; moving to February must pull it back to the last real day,
    // 28, instead of keeping an impossible date.
    e.chooseDay(31);
    e.chooseMonth(2);
    EXPECT_EQ(e.day(), 28);
    // The editor was created before the clock changed, so a result of 29 shows that the year is
    // taken from the clock when a date is chosen and not fixed at construction.
    Clock::setFixed(QDateTime(QDate(2028, 1, 5), QTime(9, 0)));
    e.chooseDay(31);
    e.chooseMonth(2);
    EXPECT_EQ(e.day(), 29);
}

TEST_F(ProfileTest, SavesTheBirthdayOnlyWhenChosen) {
    FakeBackEnd be;
    {
        ProfileEditor e(be.ops());
        EXPECT_TRUE(e.completing());
        // The editor shows 1 and 1 although nothing was chosen. Saving must not send those as a
        // birthday, which is why the recorded day and month are empty. The name is sent without
        // its surrounding spaces.
        EXPECT_EQ(e.month(), 1);
        EXPECT_EQ(e.day(), 1);
        e.setName(QStringLiteral("  小满 "));
        EXPECT_TRUE(waitTask(e.save()));
    }
    ASSERT_EQ(be.profiles.size(), 1);
    EXPECT_EQ(be.profiles[0], std::make_tuple(std::optional<int>(), std::optional<int>(), QStringLiteral("小满")));
    {
        ProfileEditor e(be.ops());
        e.chooseDay(9);  // a day alone sets the birthday: month 1
        EXPECT_TRUE(waitTask(e.save()));
    }
    // The month was not touched, so the displayed 1 is sent along with day 9, and the name falls
    // back to the current user's.
    EXPECT_EQ(be.profiles[1], std::make_tuple(std::optional<int>(9), std::optional<int>(1), QStringLiteral("新友abc")));
    EXPECT_EQ(be.updates.size(), 2);
    EXPECT_TRUE(be.avatars.isEmpty());
}

TEST_F(ProfileTest, AvatarGoesUpAfterTheProfileAndItsFailureKeepsTheName) {
    FakeBackEnd be;
    ProfileEditor e(be.ops());
    QStringList toasts;
    QObject::connect(&e, &ProfileEditor::toast, [&](const QString& t) { toasts << t; });
    waitTask(e.pickAvatar());
    EXPECT_FALSE(e.previewBytes().isEmpty());
    EXPECT_TRUE(be.avatars.isEmpty());  // nothing uploaded before saving
    EXPECT_TRUE(waitTask(e.save()));
    // A single update that already carries the avatar: with a successful upload the user is not
    // published once for the profile and again for the picture.
    ASSERT_EQ(be.updates.size(), 1);
    EXPECT_EQ(be.updates[0].av, QStringLiteral("/media/1"));
    EXPECT_EQ(toasts, QStringList{QStringLiteral("资料已保存")});

}

TEST_F(ProfileTest, AvatarFailureKeepsTheSavedNameAndNamesTheAvatar) {
    FakeBackEnd be;
    be.avatarFails = true;
    QStringList toasts;
    ProfileEditor again(be.ops());
    QObject::connect(&again, &ProfileEditor::toast, [&](const QString& t) { toasts << t; });
    waitTask(again.pickAvatar());
    ASSERT_TRUE(again.pickedAvatar()) << again.error().value_or(QStringLiteral("-")).toStdString();
    // The profile was saved before the upload failed, so save() answers false while the one
    // recorded update has the new name and no avatar. The saving flag must drop again so another
    // attempt is possible.
    EXPECT_FALSE(waitTask(again.save()));
    EXPECT_EQ(be.avatars.size(), 1);
    ASSERT_EQ(be.updates.size(), 1);
    EXPECT_EQ(be.updates[0].name, QStringLiteral("小满"));  // the saved name at once
    EXPECT_FALSE(be.updates[0].av);
    EXPECT_EQ(toasts, QStringList{QStringLiteral("头像上传失败：图片太大")});
    EXPECT_EQ(again.error(), QStringLiteral("头像上传失败：图片太大"));
    EXPECT_FALSE(again.saving());
}

TEST_F(ProfileTest, NoUserAnywhereIsAnError) {
    FakeBackEnd be;
    // With neither a user in the reply nor a current one to fall back on, saving has nothing to
    // publish and must end in an error instead of reporting success.
    be.profileReply = {};
    be.current.reset();
    ProfileEditor e(be.ops());
    EXPECT_FALSE(e.completing());
    EXPECT_FALSE(waitTask(e.save()));
    EXPECT_EQ(e.error(), QStringLiteral("服务端未返回用户信息，请稍后重试"));
    // Changed after ops() was passed on, and still seen by the editor. Text that is not a data URL
    // must become an error message, not an exception that escapes pickAvatar().
    be.picked = QStringLiteral("not a data url");
    waitTask(e.pickAvatar());
    EXPECT_TRUE(e.error()->startsWith(QStringLiteral("无法选择图片：")));
}

TEST_F(ProfileTest, DialogAndWheelSheetByKeyboard) {
    TovraMotion::setReduced(true);
    QWidget root;
    root.resize(390, 844);
    auto* nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    // The root navigator is a static setting, while nav belongs to the local root widget. It is
    // cleared at the end of the test, before root is destroyed, so no dangling pointer stays
    // behind.
    Navigator::setRoot(nav);
    Route::Options o;
    o.transition = Route::Transition::None;
    // An empty page at the bottom of the stack, so the dialog opens above something, as it does in
    // the app.
    nav->push(new Route(o, [](Route&) { return new QWidget; }));
    root.show();
    FakeBackEnd be;
    auto* dialog = new ProfileDialog(be.ops());
    Route::Options d;
    d.kind = Route::Kind::Dialog;
    nav->push(new Route(d, [dialog](Route&) { return dialog; }));
    spin(10);
    EXPECT_TRUE(tovra::test::findLabel(dialog, QStringLiteral("完善资料")));
    tovra::test::saveShot(&root, QStringLiteral("profile-dialog"));
    auto* dayBox = dialog->findChild<Pressable*>(QStringLiteral("profile-day"));
    ASSERT_TRUE(dayBox);
    QTest::mouseClick(dayBox, Qt::LeftButton, {}, dayBox->rect().center());
    TovraWheelPicker* wheel = nullptr;
    // The sheet opens asynchronously and under the navigator, not inside the dialog, so nav is
    // searched until the wheel is there.
    ASSERT_TRUE(waitUntil([&] { return (wheel = nav->findChild<TovraWheelPicker*>(QStringLiteral("birthdayWheel"))); }));
    EXPECT_EQ(wheel->items().size(), 31);  // January
    tovra::test::saveShot(&root, QStringLiteral("profile-wheel"));
    wheel->setFocus();
    // From day 1, two Down presses lead to day 3, and Return confirms. The editor is checked
    // afterwards, which shows that the choice travelled back from the sheet to the dialog.
    QTest::keyClick(wheel, Qt::Key_Down);
    QTest::keyClick(wheel, Qt::Key_Down);
    QTest::keyClick(wheel, Qt::Key_Return);
    ASSERT_TRUE(waitUntil([&] { return dialog->editor()->day() == 3; }));
    EXPECT_TRUE(dialog->editor()->birthdaySet());
    Navigator::setRoot(nullptr);
    TovraMotion::setReduced(false);
}

TEST(LegalDocuments, SectionsAndMargins) {
    const LegalDocument& t = legalDocument(LegalDoc::terms);
    const LegalDocument& p = legalDocument(LegalDoc::privacy);
    EXPECT_EQ(t.sections.size(), 12);
    EXPECT_EQ(p.sections.size(), 10);
    EXPECT_EQ(t.sections.last().title, QStringLiteral("联系我们"));
    EXPECT_EQ(p.sections.last().title, QStringLiteral("联系我们"));
    EXPECT_EQ(t.sections[2].title, QStringLiteral("社区规范（零容忍）"));
    EXPECT_EQ(p.sections[1].paragraphs.size(), 9);
    EXPECT_EQ(p.sections[2].paragraphs.size(), 4);
    // Guards against empty or stub paragraphs in either document; the section title is printed to
    // locate a failure.
    for (const auto* d : {&t, &p})
        for (const LegalSection& s : d->sections)
            for (const QString& para : s.paragraphs) EXPECT_GT(para.size(), 10) << s.title.toStdString();
    // The values fit max(14, (width - 720) / 2): at 1440 that leaves 360 on each side of a 720
    // column, while at 747 half the rest is 13.5 and the minimum of 14 applies.
    EXPECT_EQ(LegalPage::sideMargin(390), 14);
    EXPECT_EQ(LegalPage::sideMargin(747), 14);
    EXPECT_EQ(LegalPage::sideMargin(1440), 360);
}

class LegalPageTest : public tovra::test::AppFixture {};

TEST_F(LegalPageTest, ShowsTheDocumentAndGoesBack) {
    TovraMotion::setReduced(true);
    QWidget root;
    root.resize(1024, 768);
    auto* nav = new Navigator(&root);
    nav->setGeometry(root.rect());
    Navigator::setRoot(nav);
    Route::Options o;
    o.transition = Route::Transition::None;
    nav->push(new Route(o, [](Route&) { return new QWidget; }));
    root.show();
    showLegalPage(nav, LegalDoc::privacy);
    LegalPage* page = nullptr;
    ASSERT_TRUE(waitUntil([&] { return (page = nav->findChild<LegalPage*>()); }));
    EXPECT_TRUE(tovra::test::findLabel(page, QStringLiteral("隐私政策")));
    EXPECT_TRUE(tovra::test::findLabel(page, kLegalEffective));
    // No operator is set in this build: the page says so instead of inventing an address.
    EXPECT_EQ(legalContact(), QStringLiteral("运营者尚未填写"));
    EXPECT_TRUE(tovra::test::findLabel(page, QStringLiteral("Tovra 运营者\n运营者尚未填写")));
    // The document's last section takes its contact from the same function as the page, so the two
    // cannot differ.
    EXPECT_TRUE(legalDocument(LegalDoc::privacy).sections.last().paragraphs.first().contains(legalContact()));
    // The recipients table: a header and one row per service, plain text.
    auto* table = page->findChild<QWidget*>(QStringLiteral("legalTable"));
    ASSERT_TRUE(table);
    EXPECT_TRUE(tovra::test::findLabel(table, QStringLiteral("是否出境")));
    QLabel* ai = tovra::test::findLabel(table, QStringLiteral("AI 模型服务：运营者尚未填写"));
    ASSERT_TRUE(ai);
    // Plain text keeps Qt from interpreting table contents as rich text, so anything that looks
    // like markup is shown literally.
    EXPECT_EQ(ai->textFormat(), Qt::PlainText);
    // Four labels per row; the header's label was found in this table, so the header is one of the
    // rows counted by table.size().
    EXPECT_EQ(table->findChildren<QLabel*>().size(), 4 * legalDocument(LegalDoc::privacy).sections[4].table.size());
    auto* back = page->findChild<Pressable*>(QStringLiteral("legalBack"));
    QTest::mouseClick(back, Qt::LeftButton, {}, back->rect().center());
    // Only the empty bottom page remains once the legal page is popped, so canPop() turning false
    // means that the back button worked.
    ASSERT_TRUE(waitUntil([&] { return !nav->canPop(); }));
    Navigator::setRoot(nullptr);
    TovraMotion::setReduced(false);
}
