/*
 * Checks which picture the home background shows and when it changes. A custom picture ranks above
 * the owned card faces, and those above the four time-of-day pictures. Tests queue the "random"
 * positions first, write the owned ids to the preferences, then let applyOwned() or syncOwned()
 * take them up; cycle() is the user's double tap. The state is static and shared by the whole
 * process, so it has to be reset between tests. revision() is the counter the tests use to tell a
 * real change from a call that changed nothing.
 */
#include <QCoro/QCoroTask>
#include <QFile>
#include <QImageReader>
#include <gtest/gtest.h>

#include "home_bg_support.h"
#include "services/home_background_store.h"
#include "services/media.h"
#include "services/object_storage.h"
#include "services/prefs.h"
#include "support/app_state_fixture.h"

using namespace tovra::test;
using S = AmbientBackgroundState;

namespace {

// The preference the state reads the owned card ids from. Writing it directly stands for gaining
// or losing cards.
const QString kOwned = QStringLiteral("tovra_cards_owned");

class AmbientStateTest : public HomeBgFixture {
protected:
    void SetUp() override {
        HomeBgFixture::SetUp();
        ObjectStorage::setBase(QStringLiteral("http://127.0.0.1:9"));  // never reached: files come from the cache
        // id() indexes into the catalogue, so it must be loaded and not empty before a test body
        // runs.
        QCoro::waitFor(CardCatalog::ensureLoaded());
        ASSERT_FALSE(CardCatalog::all().isEmpty());
    }
    void TearDown() override {
        ObjectStorage::setBase({});
        HomeBgFixture::TearDown();
    }
    // Only stores the list and waits for the write. The shown picture follows when the test calls
    // applyOwned() or syncOwned().
    void own(const QStringList& ids) { QCoro::waitFor(Prefs::setStringList(kOwned, ids)); }
    QString id(int i) const { return CardCatalog::all().at(i).id; }
    // A fixed sequence of "random" positions.
    void randomSequence(QList<int> seq) {
        // The queue is held by a shared pointer so that copies of the lambda use up one common
        // sequence instead of each replaying its own.
        auto shared = std::make_shared<QList<int>>(std::move(seq));
        S::randomIndex() = [shared](int n) {
            // An exhausted queue answers 0, and the remainder keeps a position inside the list: 2
            // of four pictures is 2, but 2 of a single face is 0.
            const int v = shared->isEmpty() ? 0 : shared->takeFirst();
            return v % n;
        };
    }
};

}  // namespace

TEST_F(AmbientStateTest, SourceChoice) {
    const struct {
        const char* name;
        QStringList owned;
        bool custom;
        QString expectAsset;  // empty: a face URL
        bool expectFace;
    } cases[] = {
        {"nothing owned: a time-of-day picture", {}, false, TovraTimeBackground::dusk(), false},
        {"unknown ids only: a time-of-day picture", {"nope/1", "nope/2"}, false, TovraTimeBackground::dusk(), false},
        {"an owned face", {"nope/1", "@0"}, false, {}, true},
        {"a custom picture wins", {"@0"}, true, {}, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        S::resetForTests();
        // The time pictures run dawn, day, dusk, night, so position 2 is dusk.
        randomSequence({2});
        QStringList ids;
        // "@0" in the table stands for the first id of the loaded catalogue; other ids are passed
        // on as they are and match no card.
        for (const QString& o : c.owned) ids << (o == QLatin1String("@0") ? id(0) : o);
        own(ids);
        if (c.custom) waitTask(S::setCustom(encodeImage(bandedPicture(300, 200, qRgb(200, 40, 40)), "png")));
        S::applyOwned();
        if (c.expectFace) {
            ASSERT_TRUE(S::face().has_value());
            EXPECT_EQ(S::face()->id, id(0));
            EXPECT_EQ(S::source().url, CardCatalog::all().at(0).url());
            EXPECT_EQ(S::currentKey(), CardCatalog::all().at(0).url());
        } else {
            EXPECT_FALSE(S::face().has_value());
            EXPECT_EQ(S::source().asset, c.expectAsset);
            EXPECT_EQ(S::currentKey(), c.expectAsset);
        }
        // Only the identity key tells of the custom picture. face(), source() and currentKey() go
        // on describing the card beneath it, which is why that case expects a face too.
        EXPECT_EQ(S::identityKey().startsWith(QLatin1String("custom|")), c.custom);
        if (c.custom) S::clearCustom();
    }
}

TEST_F(AmbientStateTest, DoubleTapStepsThroughTheTimesOfDay) {
    randomSequence({1});  // the first picture of the process: day
    S::cycle();           // before the list is ready: nothing
    EXPECT_EQ(S::revision().value(), 0);
    S::applyOwned();
    EXPECT_EQ(S::currentKey(), TovraTimeBackground::day());
    // Looking ahead must not move the current picture; the loop below still starts from day.
    EXPECT_EQ(S::nextKey(), TovraTimeBackground::dusk());
    // Five taps over four pictures: the list wraps from night to dawn and goes one past the full
    // circle.
    const QStringList expected{TovraTimeBackground::dusk(), TovraTimeBackground::night(), TovraTimeBackground::dawn(),
                               TovraTimeBackground::day(), TovraTimeBackground::dusk()};
    for (int i = 0; i < expected.size(); ++i) {
        S::cycle();
        EXPECT_EQ(S::currentKey(), expected[i]) << i;
        EXPECT_TRUE(S::timeChosen());
        // Each tap adds exactly one. Reaching 1 after the first tap also shows that the initial
        // pick by applyOwned() did not count as a change.
        EXPECT_EQ(S::revision().value(), i + 1);
    }
}

TEST_F(AmbientStateTest, DoubleTapStepsThroughOwnedFacesInOrder) {
    // The order is that of the stored list, not of the catalogue: 3, 1, 2 remain, so position 1 is
    // id(1).
    own({id(3), id(1), id(3), id(2)});  // a repeat is dropped
    randomSequence({1});
    S::applyOwned();
    ASSERT_EQ(S::faces().size(), 3);
    EXPECT_EQ(S::face()->id, id(1));
    EXPECT_EQ(S::nextSource().url, CardCatalog::byId(id(2))->url());
    S::cycle();
    EXPECT_EQ(S::face()->id, id(2));
    S::cycle();
    EXPECT_EQ(S::face()->id, id(3));
    // After id(2) at the end of the list, the tap wraps to position 0.
    EXPECT_EQ(S::index(), 0);
    EXPECT_FALSE(S::timeAsset().has_value());
}

TEST_F(AmbientStateTest, OwnedCardsComingAndGoing) {
    randomSequence({0, 0, 1});
    S::applyOwned();  // nothing owned: dawn
    S::cycle();       // the user picks day
    ASSERT_EQ(S::currentKey(), TovraTimeBackground::day());

    // Gaining the first card keeps the chosen picture until the next tap.
    own({id(0)});
    S::applyOwned();
    EXPECT_FALSE(S::face().has_value());
    EXPECT_EQ(S::currentKey(), TovraTimeBackground::day());
    S::cycle();
    ASSERT_TRUE(S::face().has_value());
    EXPECT_EQ(S::face()->id, id(0));

    // A new card keeps the current face where it now stands.
    own({id(5), id(0)});
    S::applyOwned();
    EXPECT_EQ(S::face()->id, id(0));
    EXPECT_EQ(S::index(), 1);

    // Losing the current card moves to a remaining one.
    own({id(5), id(6)});
    // The shown card is gone, so a new position is drawn: 1 in the list 5, 6 gives id(6).
    randomSequence({1});
    S::applyOwned();
    EXPECT_EQ(S::face()->id, id(6));

    // Losing them all goes back to a time-of-day picture.
    own({});
    randomSequence({3});
    S::applyOwned();
    EXPECT_FALSE(S::face().has_value());
    EXPECT_EQ(S::currentKey(), TovraTimeBackground::night());
    // This picture was drawn at random, so it does not count as the user's choice, although a time
    // picture was picked by tap earlier in the test.
    EXPECT_FALSE(S::timeChosen());
}

TEST_F(AmbientStateTest, ACustomPictureIsReencodedStoredAndDroppedByADoubleTap) {
    randomSequence({0});
    S::applyOwned();
    // Larger than what is kept: 4000 x 3000 comes back as 2000 x 1500, and the PNG as a JPEG.
    const QByteArray big = encodeImage(bandedPicture(4000, 3000, qRgb(40, 90, 210)), "png");
    waitTask(S::setCustom(big));
    ASSERT_TRUE(S::custom().has_value());
    EXPECT_EQ(S::revision().value(), 1);

    QImageReader stored(HomeBackgroundStore::filePath());
    EXPECT_EQ(stored.format(), "jpeg");
    EXPECT_EQ(stored.size(), QSize(2000, 1500));
    // Memory and disk must hold the same bytes, or the picture would differ after a restart.
    EXPECT_EQ(QCoro::waitFor(HomeBackgroundStore::read()), S::custom());
    // Its accent tints the app.
    ASSERT_TRUE(AmbientPalette::lastSeed().has_value());
    const QColor seed = QColor::fromRgb(*AmbientPalette::lastSeed());
    // JPEG is lossy, so the colour is compared with a margin of 4 per channel.
    EXPECT_NEAR(seed.red(), 40, 4);
    EXPECT_NEAR(seed.green(), 90, 4);
    EXPECT_NEAR(seed.blue(), 210, 4);

    // A new process finds it again.
    const auto kept = S::custom();
    freshProcess();
    QCoro::waitFor(S::ensureCustomLoaded());
    EXPECT_EQ(S::custom(), kept);
    // The counter starts over with the process, and finding the stored picture counts as its first
    // change.
    EXPECT_EQ(S::revision().value(), 1);

    S::applyOwned();
    S::cycle();
    EXPECT_FALSE(S::custom().has_value());
    EXPECT_EQ(S::revision().value(), 2);
    EXPECT_FALSE(S::identityKey().startsWith(QLatin1String("custom")));
    // The file may still be there when cycle() returns, so its removal is polled for.
    ASSERT_TRUE(waitUntil([] { return !QFile::exists(HomeBackgroundStore::filePath()); }));
}

TEST_F(AmbientStateTest, AnUnreadablePickFailsAndKeepsThePreviousPicture) {
    waitTask(S::setCustom(encodeImage(bandedPicture(300, 200, qRgb(200, 40, 40)), "png")));
    const auto before = S::custom();
    const int revision = S::revision().value();
    // Three kinds of bad input: plain text, no bytes at all, and a PNG cut after 40 bytes. The
    // last still has its signature and size header, so checking the header alone would accept it.
    for (const QByteArray& bad : {QByteArray("not a picture"), QByteArray(),
                                  encodeImage(bandedPicture(300, 200, qRgb(1, 2, 3)), "png").left(40)}) {
        try {
            waitTask(S::setCustom(bad));
            ADD_FAILURE() << "a broken picture was accepted";
        } catch (const MediaException& e) {
            EXPECT_EQ(e.message(), QStringLiteral("无法读取这张背景图"));
        }
    }
    // A failed pick must leave memory, counter and stored file as they were, so nothing may be
    // replaced before the new picture has been decoded.
    EXPECT_EQ(S::custom(), before);
    EXPECT_EQ(S::revision().value(), revision);
    EXPECT_EQ(QCoro::waitFor(HomeBackgroundStore::read()), before);
}

TEST_F(AmbientStateTest, PrepareMeasuresOnceAppliesThePaletteAndWarmsTheNext) {
    randomSequence({2});
    QCoro::waitFor(S::prepare());
    const QString key = TovraTimeBackground::dusk();
    EXPECT_EQ(S::currentKey(), key);
    const auto info = BlendImageState::cachedInfo(key);
    ASSERT_TRUE(info.has_value());
    ASSERT_TRUE(info->readable());
    EXPECT_EQ(AmbientPalette::lastSeed(), info->color.rgb());
    EXPECT_FALSE(BlendImageState::softImage(key).isNull());
    // The next picture is measured in the background, so it may not be there yet when prepare() is
    // done.
    ASSERT_TRUE(waitUntil([] { return BlendImageState::cachedInfo(TovraTimeBackground::night()).has_value(); }));
    // The one preparation of the process.
    const int decodes = BlendImageState::decodeCount();
    QCoro::waitFor(S::prepare());
    EXPECT_EQ(BlendImageState::decodeCount(), decodes);

    // A second start: everything comes from the disk.
    ASSERT_TRUE(waitForFiles(key, {QStringLiteral(".meta"), QStringLiteral(".soft")}));
    ASSERT_TRUE(waitForFiles(TovraTimeBackground::night(), {QStringLiteral(".meta")}));
    freshProcess();
    // The first start used up the queued 2. It is queued again so that both starts pick dusk,
    // whose files are on disk.
    randomSequence({2});
    QCoro::waitFor(S::prepare());
    EXPECT_EQ(BlendImageState::decodeCount(), 0);
    EXPECT_FALSE(BlendImageState::softImage(key).isNull());
}

TEST_F(AmbientStateTest, SyncFollowsTheOwnedCardsOneRunAtATime) {
    randomSequence({0, 0, 0});
    S::applyOwned();
    own({id(0), id(1)});
    auto first = S::syncOwned();
    // The run may already have finished by now, so either state is accepted.
    EXPECT_TRUE(S::syncing() || S::faces().size() == 2);
    own({id(0), id(1), id(2)});
    // The list changed after the run began. Both calls together need only one more run, which must
    // pick up the third card.
    S::syncOwned();  // during the run: marks one more
    S::syncOwned();
    QCoro::waitFor(std::move(first));
    // The first task may end before the extra run does, so the test waits for the syncing flag as
    // well.
    ASSERT_TRUE(waitUntil([] { return !S::syncing(); }));
    EXPECT_EQ(S::faces().size(), 3);
    const int revision = S::revision().value();
    // The same signature again changes nothing.
    QCoro::waitFor(S::syncOwned());
    EXPECT_EQ(S::revision().value(), revision);
}

namespace {

class AmbientSignOutTest : public AppStateFixture {
protected:
    void SetUp() override {
        AppStateFixture::SetUp();
        // The cache folders move into the test's own directory before the resets, so nothing is
        // read from or written to the real ones.
        CacheFiles::setRootsForTests(m_dir.path() + QStringLiteral("/cache"), m_dir.path() + QStringLiteral("/support"));
        BlendImageState::resetForTests();
        AmbientBackgroundState::resetForTests();
        CardCatalog::resetForTests();
        ObjectStorage::setBase(server.url());
        QCoro::waitFor(CardCatalog::ensureLoaded());
    }
    void TearDown() override {
        // Gives work still under way a moment to end before the state it uses is reset.
        spin(50);
        BlendImageState::resetForTests();
        AmbientBackgroundState::resetForTests();
        ObjectStorage::setBase({});
        CacheFiles::setRootsForTests({}, {});
        AppStateFixture::TearDown();
    }
};

}  // namespace

TEST_F(AmbientSignOutTest, TheFacesOfAnAccountGoAwayWithTheSignOut) {
    signInAs(QStringLiteral("阿梨"));
    spin(150);  // the sign-in's card sync runs on its own
    const QString a = CardCatalog::all().at(0).id, b = CardCatalog::all().at(1).id;
    QCoro::waitFor(Prefs::setStringList(kOwned, {a, b}));
    QCoro::waitFor(S::syncOwned());
    ASSERT_EQ(S::faces().size(), 2);
    // Faces are fetched from the storage once each, however often asked.
    server.setDefaultReply({.status = 200, .headers = {{"Content-Type", "image/png"}},
                            .body = encodeImage(bandedPicture(75, 100, qRgb(90, 60, 160)), "png")});
    server.clearRequests();
    // With two faces owned, current and next are different pictures: three calls, but two
    // downloads.
    S::prefetchCurrent();
    S::prefetchCurrent();
    S::prefetchNext();
    ASSERT_TRUE(waitUntil([&] { return BlendImageState::downloadCount() == 2; }));
    // Leaves time for a surplus request to arrive, which the count below would then show.
    spin(50);
    int faceRequests = 0;
    // The app sends other requests to the same server, so only those for card pictures are
    // counted.
    for (const HttpRequest& r : server.requests()) faceRequests += r.path().startsWith("/card/") ? 1 : 0;
    EXPECT_EQ(faceRequests, 2);

    // Every change of the app state runs the sync, as the views do.
    auto conn = QObject::connect(&app(), &Notifier::changed, [] { S::syncOwned(); });
    waitTask(app().logout());
    ASSERT_TRUE(waitUntil([] { return S::faces().isEmpty() && !S::syncing(); }));
    // Cut before teardown, so later changes of the app state start no new sync.
    QObject::disconnect(conn);
    EXPECT_FALSE(S::face().has_value());
    EXPECT_TRUE(TovraTimeBackground::cycleOrder().contains(S::currentKey()));
}
