/*
 * Checks what a sound-mixing controller writes to preferences and disk, and what a fresh
 * controller makes of it. Tests act through send() commands or direct calls, then read the raw
 * text with stored(), or plant text with store() and call restart() so that loading has to cope
 * with it. Imports go through a fake picker that hands over a file made by pickable(), and the
 * controller copies that file into its own folder. Ids and file names of imports come from Clock,
 * so tests move the clock between imports and work out the expected names from its value.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QJsonDocument>

#include "quelt_fixture.h"
#include "services/prefs.h"
#include "toolkit/clock.h"

using namespace tovra::test;

namespace {

// Answers at once with the path fixed at construction, so an import runs without a real dialog. An
// empty optional and an optional holding a null QString are different values, and import() below
// produces the second for a null path.
class FakePicker final : public SoundFilePicker {
public:
    explicit FakePicker(std::optional<QString> path) : m_path(std::move(path)) {}
    QCoro::Task<std::optional<QString>> pickSoundFile() override { co_return m_path; }

private:
    std::optional<QString> m_path;
};

// A missing key reads as an empty string, so callers cannot tell it from a stored empty value.
QString stored(const QString& name) { return Prefs::getString(QueltController::kPrefix + name).value_or(QString()); }

// Blocks until the write task has finished, so a restart() right after it loads the new text.
void store(const QString& name, const QString& text) {
    QCoro::waitFor(Prefs::setString(QueltController::kPrefix + name, text));
}

class QueltPersistence : public QueltFixture {
protected:
    // A file of `size` bytes outside the app's folder, named as the user named it.
    QString pickable(const QString& name, qint64 size = 4096) {
        const QString dir = tempPath(QStringLiteral("picked"));
        QDir().mkpath(dir);
        const QString path = dir + QLatin1Char('/') + name;
        QFile f(path);
        f.open(QIODevice::WriteOnly);
        // Sets the length without writing any audio, so even a file over the import limit is cheap
        // to make. The durations seen by the tests therefore come from the fixture's audio, not
        // from the file.
        f.resize(size);
        return path;
    }
    bool import(const QString& path) {
        // The controller takes ownership of a new picker on each call, so the path of an earlier
        // import cannot be handed out again.
        QueltController::setFilePicker(std::make_unique<FakePicker>(path));
        return send(QStringLiteral("import"));
    }
};

TEST_F(QueltPersistence, MixFavouritesAndSettingsSurviveARestart) {
    EXPECT_TRUE(send("load", {{"tracks", QVariantList{track("ocean", 70), track("pink", 30)}}, {"title", "海边午睡"}, {"master", 64}}));
    // The whole string is compared, so key order counts too. QJsonObject sorts its keys and would
    // put master before tracks, which would fail here.
    EXPECT_EQ(stored("draft"), R"({"tracks":[{"id":"ocean","volume":70},{"id":"pink","volume":30}],"master":64,"title":"海边午睡"})");
    EXPECT_TRUE(send("timer", {{"seconds", 1200}, {"fadeSeconds", 60}}));
    // The spaces around the name are trimmed, as the stored "午睡" below shows. Passing false as the
    // second argument adds a new favourite instead of updating the current one.
    ASSERT_TRUE(q().saveFavorite("  午睡  ", false, true));
    q().setFavoriteSort("name");
    q().setDefaultFade(120);
    // Nothing is awaited from the calls above, so their writes get time to land before the store
    // is read and the controller restarted.
    spin(50);

    const QJsonDocument favs = QJsonDocument::fromJson(stored("favorites").toUtf8());
    ASSERT_TRUE(favs.isArray());
    EXPECT_TRUE(stored("favorites").startsWith(R"([{"id":")"));
    // The timer set earlier is saved with the favourite: 1200 seconds and a fade of 60, not the
    // default fade of 120 that was set after saving.
    EXPECT_TRUE(stored("favorites").contains(R"("name":"午睡","tracks":[{"id":"ocean","volume":70},{"id":"pink","volume":30}],"master":64,"seconds":1200,"fade":60,"createdAt":)"));

    QueltController& again = restart();
    EXPECT_EQ(again.tracks(), (QVariantList{track("ocean", 70), track("pink", 30)}));
    EXPECT_EQ(again.master(), 64);
    EXPECT_EQ(again.title(), "海边午睡");
    ASSERT_EQ(again.favorites().size(), 1);
    EXPECT_EQ(again.favorites()[0].toMap().value("name"), "午睡");
    EXPECT_EQ(again.favorites()[0].toMap().value("seconds").toInt(), 1200);
    EXPECT_EQ(again.favoriteSort(), "name");
    EXPECT_EQ(again.defaultFade(), 120);
    EXPECT_FALSE(again.playing());  // nothing plays until asked
    EXPECT_EQ(again.status(), "off");

    // The restored mix plays as it was left.
    EXPECT_TRUE(waitTask(again.send("play")));
    // Track volume 70 and master 64 become 0.7 and 0.64, and with the further factor 0.85 the
    // player gets about 0.381.
    EXPECT_NEAR(playerOf(urlOf("ocean"))->volume(), 0.7 * 0.64 * 0.85, 1e-4);
    // pink is listed among the synth sounds of the catalogue and plays from an asset, while ocean
    // plays from a URL.
    EXPECT_TRUE(playerOf(assetOf("pink"))->playing());
}

// One stored draft and the mix expected after loading it. The name appears in the failure message,
// since the cases share one loop.
struct StoredCase {
    const char* name;
    const char* draft;
    QVariantList tracks;
    int master;
    const char* title;
};

// Tracks, master and title fall back separately: a bad value in one must not cost the user the
// other two.
TEST_F(QueltPersistence, BrokenOrOddStoredDraftsFallBackPieceByPiece) {
    const QVariantList defaults{track("rain", 65), track("forest", 25), track("brown", 20)};
    QVariantList six;
    for (const char* id : {"rain", "fire", "fan", "clock", "cafe", "wind"}) six << track(id, 10);
    // A master that is a number is clamped, so 250.7 gives 100, but the string "80" is refused and
    // gives the default 70. Seven tracks are cut to the first six. An empty list is a valid empty
    // mix and does not bring the default tracks back. A blank title falls back, and "  七  " is
    // trimmed.
    const StoredCase cases[] = {
        {"not json", "{tracks:", defaults, 70, "窗边一页"},
        {"a list", "[1,2]", defaults, 70, "窗边一页"},
        {"tracks not a list", R"({"tracks":{"id":"rain"},"master":40})", defaults, 40, "窗边一页"},
        {"seven tracks",
         R"({"tracks":[{"id":"rain","volume":10},{"id":"fire","volume":10},{"id":"fan","volume":10},{"id":"clock","volume":10},{"id":"cafe","volume":10},{"id":"wind","volume":10},{"id":"train","volume":10}],"title":"  七  "})",
         six, 70, "七"},
        {"empty list", R"({"tracks":[],"master":250.7,"title":"   "})", {}, 100, "窗边一页"},
        {"gone sound kept", R"({"tracks":[{"id":"local:9","volume":50}],"master":"80"})", {track("local:9", 50)}, 70, "窗边一页"},
    };
    for (const StoredCase& c : cases) {
        store("draft", QString::fromUtf8(c.draft));
        QueltController& r = restart();
        EXPECT_EQ(r.tracks(), c.tracks) << c.name;
        EXPECT_EQ(r.master(), c.master) << c.name;
        EXPECT_EQ(r.title(), QString::fromUtf8(c.title)) << c.name;
    }
    // A sound of the draft that no longer exists is skipped at play time.
    EXPECT_FALSE(send("play"));
    // The controller still holds the last case, whose one track, local:9, has no imported sound
    // behind it. With that track skipped nothing is left to play, so the command fails with a
    // message.
    EXPECT_EQ(message(), "声音加载失败，请检查网络后重试。");
}

TEST_F(QueltPersistence, ListSettingsAcceptOnlyTheirValues) {
    // 45 is a number but not an accepted fade, so it gives 30 just as "abc" does. 0 is accepted
    // and must not be mistaken for a missing value. Spaces around 60 do no harm.
    const std::pair<const char*, int> fades[] = {{"45", 30}, {"0", 0}, {"15", 15}, {"abc", 30}, {" 60 ", 60}};
    for (const auto& [text, want] : fades) {
        store("defaultFade", text);
        EXPECT_EQ(restart().defaultFade(), want) << text;
    }
    store("favoriteSort", "size");
    EXPECT_EQ(restart().favoriteSort(), "recent");
    q().setFavoriteSort("created");
    // An unknown sort order is ignored and the earlier choice stays.
    q().setFavoriteSort("bogus");
    EXPECT_EQ(q().favoriteSort(), "created");
    // The fade behaves differently from the sort order: the controller had loaded 60 from the last
    // stored text, yet an unlisted 45 sets 30 instead of leaving 60 in place.
    q().setDefaultFade(45);
    EXPECT_EQ(q().defaultFade(), 30);
    spin(20);
    // The corrected value is what gets stored, not the 45 that was passed in.
    EXPECT_EQ(stored("defaultFade"), "30");
    EXPECT_EQ(stored("favoriteSort"), "created");
}

TEST_F(QueltPersistence, SavingUpdatesInPlaceOrAddsAndRefusesEmptyMixesAndNames) {
    // Dirty tracking starts with init, so the checks on dirty() below depend on this being awaited
    // first.
    EXPECT_TRUE(waitTask(q().send("init")));
    EXPECT_FALSE(q().saveFavorite("   ", false, false));
    EXPECT_EQ(message(), "给这份混音起个名字。");
    ASSERT_TRUE(q().saveFavorite("晨读", false, true));  // no timer: null seconds and fade
    const QVariantMap first = q().favorites()[0].toMap();
    // Passes for a missing key as well as for a null value; the stored text on the next line is
    // what pins the explicit null.
    EXPECT_FALSE(first.value("seconds").isValid() && !first.value("seconds").isNull());
    EXPECT_TRUE(stored("favorites").contains(R"("seconds":null,"fade":null)"));
    // Saving makes the new favourite the current one and the present mix its clean state.
    EXPECT_EQ(q().favoriteId(), first.value("id").toString());
    EXPECT_FALSE(q().dirty());

    // Moving the clock separates updatedAt from createdAt, so the checks below can tell which of
    // them an update changes.
    Clock::advance(60000);
    EXPECT_TRUE(send("master", {{"value", 40}}));
    EXPECT_TRUE(q().dirty());
    // With true as the second argument the current favourite is overwritten: name, master and
    // updatedAt change, id and createdAt stay.
    ASSERT_TRUE(q().saveFavorite("晨读二", true, false));
    ASSERT_EQ(q().favorites().size(), 1);
    const QVariantMap updated = q().favorites()[0].toMap();
    EXPECT_EQ(updated.value("id"), first.value("id"));
    EXPECT_EQ(updated.value("createdAt"), first.value("createdAt"));
    EXPECT_EQ(updated.value("updatedAt").toLongLong(), Clock::nowMs());
    EXPECT_EQ(updated.value("master").toInt(), 40);

    Clock::advance(60000);
    // With false a second entry is made although a favourite is current, and it goes to the front
    // of the list.
    ASSERT_TRUE(q().saveFavorite("另一份", false, false));
    ASSERT_EQ(q().favorites().size(), 2);
    EXPECT_EQ(q().favorites()[0].toMap().value("name"), "另一份");
    EXPECT_EQ(q().favorites()[1].toMap().value("id"), first.value("id"));

    EXPECT_TRUE(send("load", {{"tracks", QVariantList{}}}));
    // The name is fine this time, so the refusal comes from the empty mix and carries a different
    // message.
    EXPECT_FALSE(q().saveFavorite("空", false, false));
    EXPECT_EQ(message(), "先加入至少一种声音。");
}

TEST_F(QueltPersistence, DirtyFollowsTracksAndMasterButNotTheTitle) {
    EXPECT_TRUE(send("master", {{"value", 10}}));
    EXPECT_FALSE(q().dirty());  // not ready yet
    EXPECT_TRUE(waitTask(q().send("init")));
    EXPECT_FALSE(q().dirty());
    // The same tracks under another title leave the mix clean.
    EXPECT_TRUE(send("load", {{"tracks", q().tracks()}, {"title", "新的名字"}}));
    EXPECT_FALSE(q().dirty());
    EXPECT_TRUE(send("volume", {{"id", "rain"}, {"value", 11}}));
    EXPECT_TRUE(q().dirty());
    // Dirty is a comparison with the last clean mix, not a flag set by edits: rain starts at 65,
    // so going to 11 and back to 65 is clean again.
    EXPECT_TRUE(send("volume", {{"id", "rain"}, {"value", 65}}));
    EXPECT_FALSE(q().dirty());
    EXPECT_TRUE(send("add", {{"id", "fire"}}));
    EXPECT_TRUE(q().dirty());
    // Without an id the present mix becomes the clean one, yet it belongs to no favourite.
    q().markLoaded();
    EXPECT_FALSE(q().dirty());
    EXPECT_FALSE(q().favoriteId().has_value());
}

TEST_F(QueltPersistence, FavouritesSortRenameTouchAndDelete) {
    store("favorites", QStringLiteral(R"([
        {"id":"1","name":"banana","createdAt":300,"updatedAt":100,"lastUsedAt":100},
        {"id":"2","name":"Apple","createdAt":100,"updatedAt":500,"lastUsedAt":"x"},
        {"id":"3","name":"cherry","createdAt":200,"lastUsedAt":400},
        {"id":4,"name":"dropped"},
        {"id":"5"},
        "junk",
        {"id":"6","name":"zero"}
    ])"));
    QueltController& r = restart();
    // Of the seven entries four survive. The numeric id, the entry without a name and the bare
    // string are dropped, while missing or malformed times do not cost an entry its place.
    ASSERT_EQ(r.favorites().size(), 4);
    auto order = [&] {
        QStringList ids;
        for (const QVariant& f : r.sortedFavorites()) ids << f.toMap().value("id").toString();
        return ids;
    };
    // Recent order here is 500, 400, 100 and no time at all: entry 2 has the unusable lastUsedAt
    // "x" and is placed by its updatedAt of 500.
    EXPECT_EQ(order(), (QStringList{"2", "3", "1", "6"}));
    // Newest first by createdAt: 300, 200, 100, then the entry without one.
    r.setFavoriteSort("created");
    EXPECT_EQ(order(), (QStringList{"1", "3", "2", "6"}));
    r.setFavoriteSort("name");
    EXPECT_EQ(order(), (QStringList{"2", "1", "3", "6"}));

    // A fixed time far above the stored ones makes a touched or renamed entry the most recent, and
    // makes the text written at the end exact.
    Clock::setFixed(QDateTime::fromMSecsSinceEpoch(1000000));
    r.setFavoriteSort("recent");
    r.touchFavorite("6");
    EXPECT_EQ(order().first(), "6");

    EXPECT_FALSE(r.renameFavorite("1", "  "));
    EXPECT_EQ(r.message().value_or(""), "给这份混音起个名字。");
    Clock::advance(10);
    EXPECT_TRUE(r.renameFavorite("1", "  Aardvark "));
    // Renaming sets updatedAt to 1000010, later than the touch of entry 6 at 1000000. Entry 1
    // leads although its lastUsedAt is still 100, so an update counts as recent even where an
    // older use is recorded.
    EXPECT_EQ(order().first(), "1");
    r.setFavoriteSort("name");
    EXPECT_EQ(order().first(), "1");

    // Entry 3 is made current first, so that deleting it also has to clear the current favourite.
    r.markLoaded(QStringLiteral("3"));
    EXPECT_TRUE(r.deleteFavorite("3"));
    EXPECT_FALSE(r.currentFavoriteId().has_value());
    spin(20);
    EXPECT_EQ(restart().favorites().size(), 3);
    EXPECT_FALSE(stored("favorites").contains(R"("id":"3")"));
    // A renamed entry is written back with its old createdAt and lastUsedAt, and with no keys
    // added for the tracks or timer it lacked.
    EXPECT_TRUE(stored("favorites").contains(R"({"id":"1","name":"Aardvark","createdAt":300,"updatedAt":1000010,"lastUsedAt":100})"));
}

TEST_F(QueltPersistence, ImportCopiesIntoTheAppFolderWhateverTheFileIsCalled) {
    // Read before the import because the id and the copy's file name are both built from this
    // time.
    const qint64 importedAt = Clock::nowMs();
    EXPECT_TRUE(import(pickable(QStringLiteral("..; rm -rf ~ 雨声.WAV"))));
    ASSERT_EQ(q().locals().size(), 1);
    const QVariantMap r = q().locals()[0].toMap();
    const QString id = QStringLiteral("local:") + QString::number(importedAt);
    EXPECT_EQ(r.value("id"), id);
    EXPECT_EQ(r.value("name"), "..; rm -rf ~ 雨声.WAV");
    // The copy's name holds the time and the lower-cased extension, so WAV becomes wav. The user's
    // own file name is kept for display and does not reach the path.
    EXPECT_EQ(r.value("path"), QueltController::localFolder() + "/local_" + QString::number(importedAt) + ".wav");
    EXPECT_EQ(r.value("duration").toInt(), 30);
    EXPECT_EQ(r.value("size").toInt(), 4096);
    EXPECT_EQ(r.value("bytes").toInt(), 4096);
    EXPECT_TRUE(QFile::exists(r.value("path").toString()));
    EXPECT_TRUE(q().available().contains(id));
    EXPECT_EQ(q().sound(id).category, "本地");
    EXPECT_EQ(q().sound(id).description, "00:30，保存在本机");
    EXPECT_EQ(q().library().last().id, id);
    EXPECT_TRUE(stored("locals").startsWith(R"([{"id":")" + id + R"(","name":"..; rm -rf ~ 雨声.WAV","duration":30,"size":4096,"bytes":4096,"path":")"));

    // Extensions that are not short and plain become "audio".
    const std::pair<const char*, const char*> names[] = {
        {"song.mp3", "mp3"}, {"noext", "audio"}, {"a.tar.ogg/", "audio"}, {"x.wav\\..\\y", "audio"},
        {"clip.flacxx", "audio"}, {"clip.m4a", "m4a"}, {"weird.f-l", "audio"}, {"trailing.", "audio"},
    };
    for (const auto& [name, ext] : names) {
        // One millisecond is enough to give each import its own id and file name.
        Clock::advance(1);
        // Slashes would break the test file's own path, so they become underscores. "a.tar.ogg/"
        // turns into "a.tar.ogg_", whose extension "ogg_" is not plain and gives "audio".
        const QString path = pickable(QString::fromUtf8(name).replace('/', '_').replace('\\', '_'));
        ASSERT_TRUE(import(path)) << name << message().toStdString();
        const QString copy = q().locals().last().toMap().value("path").toString();
        EXPECT_TRUE(copy.endsWith(QStringLiteral(".") + ext)) << name << " -> " << copy.toStdString();
        EXPECT_TRUE(QueltController::insideLocalFolder(copy));
    }

    // Played from the copy, never from the picked file.
    EXPECT_TRUE(send("load", {{"tracks", QVariantList{track(id, 80)}}, {"autoplay", true}}));
    EXPECT_TRUE(playerOf("file:" + r.value("path").toString())->playing());
}

TEST_F(QueltPersistence, ImportRefusesEmptyOversizedAndTooShortOrLongSounds) {
    // The picker's optional holds a null QString here instead of being empty. The import takes it
    // as a cancel and reports success, since nothing went wrong.
    EXPECT_TRUE(import(QString()));  // cancelled: nothing happens
    EXPECT_TRUE(q().locals().isEmpty());

    EXPECT_FALSE(import(pickable("empty.wav", 0)));
    EXPECT_EQ(message(), "没有读到音频文件。");
    EXPECT_FALSE(import(pickable("big.wav", QueltController::kMaxImportBytes + 1)));
    EXPECT_EQ(message(), "单个音频不能超过 50 MB。");
    // The limit itself is allowed; one byte more was refused just above.
    EXPECT_TRUE(import(pickable("limit.wav", QueltController::kMaxImportBytes)));
    EXPECT_EQ(q().locals().size(), 1);

    qint64 duration = 4900;
    // The lambda captures duration by reference, so assigning to the variable changes what the
    // next import measures.
    audio->setDurations([&](const AudioSource&) { return std::optional<qint64>(duration); });
    Clock::advance(5);
    EXPECT_FALSE(import(pickable("short.wav")));
    EXPECT_EQ(message(), "音频时长需在 5 秒到 10 分钟之间。");
    // The clock has not moved since the import, so this is the very name the copy would have had.
    EXPECT_FALSE(QFile::exists(QueltController::localFolder() + "/local_" + QString::number(Clock::nowMs()) + ".wav"));
    duration = 600001;
    Clock::advance(5);
    EXPECT_FALSE(import(pickable("long.wav")));
    // Ten minutes exactly is accepted, one millisecond more was not. The record holds seconds, so
    // 600000 becomes 600.
    duration = 600000;
    Clock::advance(5);
    EXPECT_TRUE(import(pickable("ten.wav")));
    EXPECT_EQ(q().locals().last().toMap().value("duration").toInt(), 600);

    // A file the player cannot read leaves no copy behind.
    audio->setFailing([](const AudioSource& s) { return s.kind == AudioSource::Kind::File; });
    // Counted before the failing import, so that a copy left behind would show as one file more.
    const qsizetype copies = QDir(QueltController::localFolder()).entryList(QDir::Files).size();
    Clock::advance(5);
    EXPECT_FALSE(import(pickable("broken.ogg")));
    EXPECT_EQ(message(), "音频暂时无法播放，请稍后再试。");
    EXPECT_EQ(QDir(QueltController::localFolder()).entryList(QDir::Files).size(), copies);
    // The two that passed are limit.wav and ten.wav.
    EXPECT_EQ(q().locals().size(), 2);
}

TEST_F(QueltPersistence, DeletingAnImportedSoundStopsItAndTakesItOutOfTheSavedMix) {
    ASSERT_TRUE(import(pickable("mine.ogg")));
    const QVariantMap r = q().locals()[0].toMap();
    const QString id = r.value("id").toString();
    EXPECT_TRUE(send("add", {{"id", id}, {"volume", 50}}));
    EXPECT_TRUE(send("play"));
    // Fetched before the delete, so that its disposal can be checked afterwards.
    auto player = playerOf("file:" + r.value("path").toString());
    ASSERT_TRUE(player);
    EXPECT_TRUE(stored("draft").contains(id));

    EXPECT_TRUE(send("deleteLocal", {{"id", id}}));
    EXPECT_TRUE(player->disposed());
    EXPECT_FALSE(QFile::exists(r.value("path").toString()));
    EXPECT_FALSE(q().contains(id));
    EXPECT_FALSE(q().available().contains(id));
    EXPECT_TRUE(q().locals().isEmpty());
    EXPECT_EQ(stored("locals"), "[]");
    EXPECT_FALSE(stored("draft").contains(id));
    // The mix held the three default sounds and the import, so three tracks remain after loading.
    EXPECT_EQ(restart().tracks().size(), 3);
    // Deleting an id that is not there counts as success.
    EXPECT_TRUE(waitTask(q().send("deleteLocal", {{"id", "local:404"}})));
}

TEST_F(QueltPersistence, StoredPathsOutsideTheAppFolderAreNeitherPlayedNorDeleted) {
    const QString outside = pickable("precious.txt");
    QDir().mkpath(QueltController::localFolder());
    // This path starts with the app's folder as text but climbs out of it, so comparing prefixes
    // would not be enough to refuse it.
    const QString sneaky = QueltController::localFolder() + "/../" + QFileInfo(outside).fileName();
    store("locals", QStringLiteral(R"([{"id":"local:1","name":"a","path":"%1"},{"id":"local:2","name":"b","path":"%2"},{"id":"local:3","name":"c","path":"relative.wav"}])")
                        .arg(outside, sneaky));
    QueltController& r = restart();
    // Records with unusable paths stay in the list; the refusal comes when a sound is played or
    // its file would be deleted.
    EXPECT_EQ(r.locals().size(), 3);
    for (const char* id : {"local:1", "local:2", "local:3"}) {
        // Loading the mix succeeds for such an id, and play and preview then report the missing
        // file.
        EXPECT_TRUE(waitTask(r.send("load", {{"tracks", QVariantList{track(id, 50)}}})));
        EXPECT_FALSE(waitTask(r.send("play"))) << id;
        EXPECT_FALSE(waitTask(r.send("preview", {{"id", id}}))) << id;
        EXPECT_EQ(r.message().value_or(""), "本地声音文件不存在，请重新导入。") << id;
    }
    for (const auto& p : audio->players()) EXPECT_FALSE(p->source().startsWith("file:"));
    // The record goes although its file may not be touched, so the user can still clear the entry
    // away.
    EXPECT_TRUE(waitTask(r.send("deleteLocal", {{"id", "local:1"}})));
    EXPECT_TRUE(waitTask(r.send("deleteLocal", {{"id", "local:2"}})));
    EXPECT_TRUE(QFile::exists(outside));
    EXPECT_EQ(r.locals().size(), 1);

    // Neither the folder itself nor a file in a subfolder counts as inside, while a direct child
    // does, even one that this test has not created.
    EXPECT_FALSE(QueltController::insideLocalFolder(QueltController::localFolder()));
    EXPECT_FALSE(QueltController::insideLocalFolder(QueltController::localFolder() + "/sub/x.wav"));
    EXPECT_TRUE(QueltController::insideLocalFolder(QueltController::localFolder() + "/local_1.wav"));
}

// A link in the app's folder leads nowhere else: neither a link to a file
// outside nor a file reached through a link to a folder outside is played
// or deleted.
TEST_F(QueltPersistence, LinksInTheAppFolderToPlacesOutsideAreNeitherPlayedNorDeleted) {
    const QString outside = pickable("precious.wav");
    const QString folder = QueltController::localFolder();
    QDir().mkpath(folder);
    const QString fileLink = folder + "/local_9.wav";
    const QString folderLink = folder + "/elsewhere";
    ASSERT_TRUE(QFile::link(outside, fileLink));
    ASSERT_TRUE(QFile::link(QFileInfo(outside).absolutePath(), folderLink));
    const QString throughFolder = folderLink + "/precious.wav";
    // Proves that the link really leads to the file. Otherwise the refusals below could pass just
    // because nothing is there.
    ASSERT_TRUE(QFile::exists(throughFolder));
    // Both paths lie under the folder as text, so the check has to follow links to see where they
    // end.
    EXPECT_FALSE(QueltController::insideLocalFolder(fileLink));
    EXPECT_FALSE(QueltController::insideLocalFolder(throughFolder));

    store("locals", QStringLiteral(R"([{"id":"local:1","name":"a","path":"%1"},{"id":"local:2","name":"b","path":"%2"}])")
                        .arg(fileLink, throughFolder));
    QueltController& r = restart();
    EXPECT_EQ(r.locals().size(), 2);
    for (const char* id : {"local:1", "local:2"}) {
        EXPECT_TRUE(waitTask(r.send("load", {{"tracks", QVariantList{track(id, 50)}}})));
        EXPECT_FALSE(waitTask(r.send("play"))) << id;
        EXPECT_FALSE(waitTask(r.send("preview", {{"id", id}}))) << id;
        EXPECT_EQ(r.message().value_or(""), "本地声音文件不存在，请重新导入。") << id;
    }
    for (const auto& p : audio->players()) EXPECT_FALSE(p->source().startsWith("file:")) << p->source().toStdString();
    EXPECT_TRUE(waitTask(r.send("deleteLocal", {{"id", "local:1"}})));
    EXPECT_TRUE(waitTask(r.send("deleteLocal", {{"id", "local:2"}})));
    EXPECT_TRUE(QFile::exists(outside));
    // Deleting the records leaves the links in place as well as the file they lead to.
    EXPECT_TRUE(QFileInfo(fileLink).isSymLink());
    EXPECT_TRUE(QFile::exists(throughFolder));
    QFile::remove(fileLink);
    QFile::remove(folderLink);
}

}  // namespace
