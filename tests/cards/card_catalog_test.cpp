/*
 * Checks the card catalogue from JSON text to its public answers: which entries the parser keeps,
 * the values derived from a card, its download address, the random pick, and where the index is
 * loaded from. A load takes a valid cached index or else the shipped one, and a remote refresh may
 * then replace the catalogue and the cache. CardCatalog is entirely static, so the fixture resets
 * it around each test and counts change notifications through its hook. Replies come from a local
 * test server.
 */
#include <QFile>
#include <QJsonDocument>
#include <gtest/gtest.h>

#include "cards/card_catalog.h"
#include "services/prefs.h"
#include "support/app_fixture.h"
#include "support/test_env.h"
#include "support/test_server.h"
#include "support/wait_task.h"

using tovra::test::HttpReply;
using tovra::test::waitTask;
using tovra::test::waitUntil;

namespace {

// The baseline catalogue: three cards in two categories. Tests apply it first, so that a rejected
// index can be recognised by these three ids still being there.
const char* kSmall = R"({"categories":[{"id":"a","name":"甲","cards":[{"id":"a/1","file":"a/1.webp"},{"id":"a/2","file":"a/2.webp"}]},
                          {"id":"b","name":"乙","cards":[{"id":"b/1","file":"assets/b1.webp","w":640,"h":480}]}]})";

class CardCatalogTest : public tovra::test::AppFixture {
protected:
    void SetUp() override {
        AppFixture::SetUp();
        CardCatalog::resetForTests();
        // The hook is static but the lambda captures this fixture, so it is installed anew for
        // each test.
        CardCatalog::onChanged() = [this] { ++changes; };
    }
    void TearDown() override {
        CardCatalog::resetForTests();
        AppFixture::TearDown();
    }
    // Lists ids in catalogue order, so comparing the result checks the order as well as the
    // content.
    static QStringList ids() {
        QStringList out;
        for (const CardFace& f : CardCatalog::all()) out.append(f.id);
        return out;
    }
    int changes = 0;
};

}  // namespace

TEST_F(CardCatalogTest, IndexParseRules) {
    // The parser treats bad input in two ways. An unusable category or card is skipped and the
    // rest kept, but a width or height of the wrong type rejects the whole index, even when an
    // earlier category was fine. Ids and file names are trimmed, so " ok " becomes "ok", and a
    // numeric id such as 7 becomes the text "7". An index with no card left is invalid.
    struct Case {
        const char* what;
        const char* json;
        bool valid;
        const char* ids;    // comma-joined
        const char* names;  // category names, comma-joined
    } cases[] = {
        {"top level not an object", R"([1])", false, "", ""},
        {"malformed", R"({"categories":[)", false, "", ""},
        {"no categories", R"({"cards":[]})", false, "", ""},
        {"empty categories", R"({"categories":[]})", false, "", ""},
        {"categories not a list", R"({"categories":{"id":"a"}})", false, "", ""},
        {"missing name takes the id", R"({"categories":[{"id":" c1 ","cards":[{"id":"x","file":"x.webp"}]}]})", true, "x", "c1"},
        {"empty id skipped even with valid cards",
         R"({"categories":[{"id":"  ","name":"n","cards":[{"id":"x","file":"x.webp"}]},{"id":"k","cards":[{"id":"y","file":"y"}]}]})",
         true, "y", "k"},
        {"cards not a list skipped", R"({"categories":[{"id":"a","cards":{}},{"id":"b","cards":[{"id":"y","file":"y"}]}]})", true,
         "y", "b"},
        {"non-object elements skipped", R"({"categories":[3,{"id":"a","cards":[null,"s",{"id":7,"file":"7.webp"}]}]})", true,
         "7", "a"},
        {"card without id or file skipped",
         R"({"categories":[{"id":"a","cards":[{"id":"","file":"f"},{"id":"i"},{"id":" ok ","file":" f "}]}]})", true, "ok", "a"},
        {"a category whose cards are all skipped is dropped",
         R"({"categories":[{"id":"a","cards":[{"id":"i"}]},{"id":"b","cards":[{"id":"j","file":"j"}]}]})", true, "j", "b"},
        {"nothing left", R"({"categories":[{"id":"a","cards":[]}]})", false, "", ""},
        {"a text width rejects the whole index",
         R"({"categories":[{"id":"a","cards":[{"id":"i","file":"i"}]},{"id":"b","cards":[{"id":"j","file":"j","w":"750"}]}]})",
         false, "", ""},
        {"a text height rejects the whole index", R"({"categories":[{"id":"a","cards":[{"id":"i","file":"i","h":true}]}]})", false,
         "", ""},
    };
    for (const auto& c : cases) {
        CardCatalog::resetForTests();
        // Each case starts from the baseline, so "kept the old index" and "became empty" give
        // different results.
        ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kSmall)));
        changes = 0;
        // Installed again after the reset and after the baseline was applied, so that only the
        // case's own load is counted.
        CardCatalog::onChanged() = [this] { ++changes; };
        const bool ok = CardCatalog::_applyRaw(QString::fromUtf8(c.json));
        EXPECT_EQ(ok, c.valid) << c.what;
        // An accepted index notifies exactly once and a rejected one not at all, so listeners are
        // not told of a change that did not happen.
        EXPECT_EQ(changes, c.valid ? 1 : 0) << c.what;
        if (!c.valid) {
            EXPECT_EQ(ids(), QStringList({"a/1", "a/2", "b/1"})) << c.what << ": an invalid index leaves the old one";
            continue;
        }
        EXPECT_EQ(ids().join(','), QString::fromUtf8(c.ids)) << c.what;
        QStringList names;
        for (const CardCategory& cat : CardCatalog::categories()) names.append(cat.name);
        EXPECT_EQ(names.join(','), QString::fromUtf8(c.names)) << c.what;
    }
}

TEST_F(CardCatalogTest, FaceFieldsAndDerivedValues) {
    ASSERT_TRUE(CardCatalog::_applyRaw(QStringLiteral(
        R"({"categories":[{"id":"s","name":"春","cards":[{"id":"spring/07","file":"a/x.webp","w":800.9,"h":null},
            {"id":"12","file":"assets/cards/12.webp"},{"id":"spring/new","file":"n.webp"},{"id":"spring/7a","file":"n.webp"}]}]})")));
    const QList<CardFace> all = CardCatalog::all();
    ASSERT_EQ(all.size(), 4);
    // A fractional width is cut, not rounded: 800.9 gives 800. A null height falls back to 1000
    // and a missing width to 750, so null counts as absent and does not reject the index as a text
    // value would.
    EXPECT_EQ(all[0].w, 800);
    EXPECT_EQ(all[0].h, 1000);
    EXPECT_EQ(all[1].w, 750);
    // A card has no name in the JSON; it takes the name of its category.
    for (const CardFace& f : all) EXPECT_EQ(f.name, QStringLiteral("春"));

    // The label is the part of the id after the slash if it is all digits, so "spring/07" gives
    // "07" with its zero kept. An id without a slash is used whole, and "new" or "7a" gets the
    // fixed word for special cards.
    const std::pair<int, const char*> labels[] = {{0, "07"}, {1, "12"}, {2, "特别"}, {3, "特别"}};
    for (const auto& [i, label] : labels) EXPECT_EQ(all[i].label(), QString::fromUtf8(label)) << all[i].id.toStdString();

    EXPECT_FALSE(all[0].isAsset());
    EXPECT_EQ(all[0].asset(), QString());
    // A path under "assets/" marks a bundled card; for the others asset() is empty.
    EXPECT_TRUE(all[1].isAsset());
    EXPECT_EQ(all[1].asset(), QStringLiteral("assets/cards/12.webp"));
}

TEST_F(CardCatalogTest, UrlEncodesEachSegment) {
    CardCatalog::setStorageBase(QStringLiteral("https://oss.example.com/"));
    // Slashes in the file name stay as separators while each part between them is percent-encoded
    // as UTF-8: "卡" becomes %E5%8D%A1 and a space %20. The marks ( ) ! ~ * ' - _ . are left alone.
    // The base's trailing slash is not doubled.
    struct Case { const char* file; const char* url; } cases[] = {
        {"a b/卡 1.webp", "https://oss.example.com/card/a%20b/%E5%8D%A1%201.webp"},
        {"x/(1)!~*'-_.webp", "https://oss.example.com/card/x/(1)!~*'-_.webp"},
        {"q?#&=+,;@$.webp", "https://oss.example.com/card/q%3F%23%26%3D%2B%2C%3B%40%24.webp"},
        {"assets/a.webp", "https://oss.example.com/card/assets/a.webp"},
    };
    for (const auto& c : cases) {
        CardFace f;
        // The id plays no part in the address, which is built from the file alone.
        f.id = QStringLiteral("x");
        f.file = QString::fromUtf8(c.file);
        EXPECT_EQ(f.url(), QString::fromUtf8(c.url)) << c.file;
    }
}

TEST_F(CardCatalogTest, PickPrefersUnownedAndHonoursExclude) {
    EXPECT_FALSE(CardCatalog::pick({}));  // empty catalogue
    ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kSmall)));
    // The choice narrows in steps: cards neither owned nor excluded come first, and when every
    // card is owned, any but the excluded one may come up.
    struct Case {
        const char* what;
        QSet<QString> owned;
        std::optional<QString> exclude;
        QSet<QString> allowed;
    } cases[] = {
        {"unowned only", {"a/1"}, std::nullopt, {"a/2", "b/1"}},
        {"unowned and not excluded", {"a/1"}, QStringLiteral("a/2"), {"b/1"}},
        {"all owned: any but exclude", {"a/1", "a/2", "b/1"}, QStringLiteral("a/2"), {"a/1", "b/1"}},
        {"all owned, no exclude: any", {"a/1", "a/2", "b/1"}, std::nullopt, {"a/1", "a/2", "b/1"}},
    };
    for (const auto& c : cases) {
        QSet<QString> seen;
        // With at most three candidates and even odds, the chance that 200 draws miss one of them
        // is about 2 in 10^35, so comparing the sets below will not fail by accident.
        for (int i = 0; i < 200; ++i) {
            const auto f = CardCatalog::pick(c.owned, c.exclude);
            ASSERT_TRUE(f) << c.what;
            EXPECT_TRUE(c.allowed.contains(f->id)) << c.what << ": " << f->id.toStdString();
            seen.insert(f->id);
        }
        EXPECT_EQ(seen, c.allowed) << c.what << ": uniform over the candidates";
    }

    // With a single card, exclusion gives way: returning the excluded card is preferred to
    // returning nothing.
    ASSERT_TRUE(CardCatalog::_applyRaw(QStringLiteral(R"({"categories":[{"id":"o","cards":[{"id":"only","file":"o"}]}]})")));
    const auto only = CardCatalog::pick({}, QStringLiteral("only"));
    ASSERT_TRUE(only);
    EXPECT_EQ(only->id, QStringLiteral("only"));
}

TEST_F(CardCatalogTest, ByIdFindsTheFirstFace) {
    // Two categories may carry the same card id. Both are kept, and the lookup takes the first in
    // catalogue order.
    ASSERT_TRUE(CardCatalog::_applyRaw(QStringLiteral(
        R"({"categories":[{"id":"a","cards":[{"id":"d","file":"first"}]},{"id":"b","cards":[{"id":"d","file":"second"}]}]})")));
    EXPECT_FALSE(CardCatalog::byId(QString()));
    EXPECT_FALSE(CardCatalog::byId(QStringLiteral("")));
    EXPECT_FALSE(CardCatalog::byId(QStringLiteral("nope")));
    ASSERT_TRUE(CardCatalog::byId(QStringLiteral("d")));
    EXPECT_EQ(CardCatalog::byId(QStringLiteral("d"))->file, QStringLiteral("first"));
}

TEST_F(CardCatalogTest, LoadPrefersAValidCacheOverTheAsset) {
    QFile asset(QStringLiteral(":/assets/cards_index.json"));
    ASSERT_TRUE(asset.open(QIODevice::ReadOnly)) << "the index ships as a resource";
    const QString assetText = QString::fromUtf8(asset.readAll());
    // The expected ids come from parsing the shipped file itself, so the test does not need
    // changing when cards are added to it.
    ASSERT_TRUE(CardCatalog::_applyRaw(assetText)) << "the shipped index is valid";
    const QStringList assetIds = ids();
    EXPECT_GE(CardCatalog::categories().size(), 3);

    struct Case { const char* what; std::optional<QString> cache; QStringList expected; } cases[] = {
        {"no cache", std::nullopt, assetIds},
        {"invalid cache", QStringLiteral(R"({"categories":[]})"), assetIds},
        {"valid cache", QString::fromUtf8(kSmall), {"a/1", "a/2", "b/1"}},
    };
    for (const auto& c : cases) {
        CardCatalog::resetForTests();
        waitTask(Prefs::setString(QStringLiteral("tovra_cards_index"), c.cache));
        // Both calls are made before either is awaited, so the second has to join the load in
        // progress instead of starting its own.
        auto first = CardCatalog::ensureLoaded();
        auto second = CardCatalog::ensureLoaded();
        waitTask(std::move(first));
        waitTask(std::move(second));
        EXPECT_TRUE(CardCatalog::isLoaded()) << c.what;
        EXPECT_EQ(CardCatalog::loadCountForTests(), 1) << c.what << ": one load for every early caller";
        // A call after the load has completed must return without loading again.
        waitTask(CardCatalog::ensureLoaded());
        EXPECT_EQ(CardCatalog::loadCountForTests(), 1) << c.what;
        EXPECT_EQ(ids(), c.expected) << c.what;
    }
}

TEST_F(CardCatalogTest, LoadWithNothingUsableStillCompletes) {
    // An unreadable cache must not block the load: it still completes, with cards from the shipped
    // index.
    waitTask(Prefs::setString(QStringLiteral("tovra_cards_index"), QStringLiteral("not json")));
    waitTask(CardCatalog::ensureLoaded());
    EXPECT_TRUE(CardCatalog::isLoaded());
    EXPECT_FALSE(CardCatalog::all().isEmpty()) << "falls back to the shipped index";
}

TEST_F(CardCatalogTest, RemoteRefresh) {
    tovra::test::TestServer server;
    CardCatalog::setStorageBase(server.url());
    // The slow case answers after 1500 ms, five times this limit, so it is sure to time out while
    // the other replies have time to arrive.
    CardCatalog::remoteTimeout() = std::chrono::milliseconds(300);
    const QByteArray remote = R"({"categories":[{"id":"r","name":"远","cards":[{"id":"r/1","file":"r/1.webp"}]}]})";
    struct Case {
        const char* what;
        HttpReply reply;
        bool replaces;
    } cases[] = {
        {"valid", {.body = remote}, true},
        {"not 200", {.status = 500, .body = remote}, false},
        {"204", {.status = 204, .body = ""}, false},
        {"invalid body", {.body = R"({"categories":[]})"}, false},
        {"too slow", {.body = remote, .delayMs = 1500}, false},
    };
    for (const auto& c : cases) {
        ASSERT_TRUE(CardCatalog::_applyRaw(QString::fromUtf8(kSmall)));
        // The cache entry is removed before each case, so finding one afterwards proves that this
        // case wrote it.
        waitTask(Prefs::remove(QStringLiteral("tovra_cards_index")));
        server.clearRequests();
        server.route("GET", "/card/index.json", c.reply);
        waitTask(CardCatalog::_refreshRemote());
        // Exactly one request, also for the failing replies: a failed refresh is not retried.
        ASSERT_EQ(server.requestCount(), 1) << c.what;
        // Requests for the index go to file storage and must not carry this token header.
        EXPECT_FALSE(server.lastRequest().hasHeader("X-Plenk-Token")) << c.what;
        if (c.replaces) {
            EXPECT_EQ(ids(), QStringList({"r/1"})) << c.what;
            // The cache keeps the reply's text exactly as received, so the next load parses the
            // same index again. A failed refresh leaves both catalogue and cache untouched.
            EXPECT_EQ(Prefs::getString(QStringLiteral("tovra_cards_index")), QString::fromUtf8(remote)) << c.what;
        } else {
            EXPECT_EQ(ids(), QStringList({"a/1", "a/2", "b/1"})) << c.what;
            EXPECT_FALSE(Prefs::contains(QStringLiteral("tovra_cards_index"))) << c.what;
        }
    }
}

TEST_F(CardCatalogTest, FirstLoadStartsTheRefreshWithoutWaitingForIt) {
    tovra::test::TestServer server;
    CardCatalog::setStorageBase(server.url());
    // The 200 ms delay holds the reply back long enough to see the state between the first load
    // and the refresh.
    server.route("GET", "/card/index.json",
                 {.body = R"({"categories":[{"id":"r","cards":[{"id":"r/1","file":"r/1.webp"}]}]})", .delayMs = 200});
    waitTask(CardCatalog::ensureLoaded());
    EXPECT_NE(ids(), QStringList({"r/1"})) << "the load completes with the shipped index first";
    // One change for the shipped index, then a second when the remote one replaces it: listeners
    // have to cope with the catalogue changing after it was loaded.
    EXPECT_EQ(changes, 1);
    EXPECT_TRUE(waitUntil([&] { return ids() == QStringList({"r/1"}); }));
    EXPECT_EQ(changes, 2);
    EXPECT_TRUE(Prefs::contains(QStringLiteral("tovra_cards_index")));
}

TEST_F(CardCatalogTest, TestRunsNeverReachTheBuiltInStorage) {
    EXPECT_EQ(CardCatalog::storageBase(), QString());
    // All trailing slashes are dropped, not just one, because the address is built by adding
    // "/card/" to the base.
    CardCatalog::setStorageBase(QStringLiteral("https://s.example.com//"));
    EXPECT_EQ(CardCatalog::storageBase(), QStringLiteral("https://s.example.com"));
}
