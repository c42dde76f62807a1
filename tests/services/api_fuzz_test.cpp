// Hostile replies: random bytes, cut-off JSON and random JSON shapes never
// crash the client and never raise anything but ApiException.
#include <QJsonArray>
#include <QJsonDocument>

#include "services/api_fixture.h"

using tovra::test::waitTask;

namespace {

// xorshift64*: the same sequence on every machine.
class Rng {
public:
    // Zero is replaced because shifting and xoring zero gives zero for ever.
    explicit Rng(quint64 seed) : m_s(seed ? seed : 1) {}
    quint64 next() {
        m_s ^= m_s >> 12;
        m_s ^= m_s << 25;
        m_s ^= m_s >> 27;
        // The product is returned but not stored; the state advances by the shifts alone.
        return m_s * 2685821657736338717ULL;
    }
    // Gives 0 to n - 1, so n must be positive. The remainder is taken unsigned, before the cast,
    // and cannot be negative.
    int below(int n) { return int(next() % quint64(n)); }

private:
    quint64 m_s;
};

// The brackets let a bare value such as 5 pass as [5], since QJsonDocument may refuse one at the
// top level. The size check rejects what the brackets would hide: "" gives no element and "1,2"
// gives two.
bool parsesAsJson(const QByteArray& bytes) {
    QJsonParseError err{};
    const auto doc = QJsonDocument::fromJson("[" + bytes + "]", &err);
    return err.error == QJsonParseError::NoError && doc.array().size() == 1;
}

// depth bounds the recursion: at 0 the draw is 0 to 5, all plain values, and above that 6 gives an
// array and 7 or 8 an object.
QJsonValue randomValue(Rng& rng, int depth) {
    switch (rng.below(depth > 0 ? 9 : 6)) {
    case 0: return QJsonValue();
    case 1: return rng.below(2) == 0;
    case 2: return double(qint64(rng.next() % 2000001) - 1000000) / (rng.below(3) == 0 ? 7.0 : 1.0);
    case 3: return QString::number(qint64(rng.next() % 100) - 50);
    case 4: return QStringLiteral("签%1").arg(rng.below(10));
    case 5: return rng.below(2) ? QJsonValue(1e300) : QJsonValue(QStringLiteral(""));
    case 6: {
        QJsonArray a;
        for (int i = rng.below(4); i > 0; --i) a.append(randomValue(rng, depth - 1));
        return a;
    }
    default: {
        static const char* keys[] = {"id", "text", "imgs", "comments", "likes", "ts", "bday", "month", "day",
                                     "ingredients", "steps", "diary", "qty", "done", "av", "profileDone"};
        QJsonObject o;
        // The 16 must match the length of keys. A key drawn twice overwrites its first value.
        for (int i = rng.below(5); i > 0; --i) o.insert(QString::fromLatin1(keys[rng.below(16)]), randomValue(rng, depth - 1));
        return o;
    }
    }
}

}  // namespace

TEST_F(ApiFixture, RandomBytesNeverCrash) {
    Rng rng(20250501);
    const int statuses[] = {200, 201, 400, 401, 404, 409, 429, 500, 502};
    for (int round = 0; round < 300; ++round) {
        QByteArray body;
        const int len = rng.below(48);
        // Mostly JSON-ish characters, so that some replies get deep into the parser.
        static const char alphabet[] = "{}[]\":,0123456789.-eEtrufalsn \\\xe4\xb8\xad\xff";
        for (int i = 0; i < len; ++i)
            body += rng.below(4) == 0 ? char(rng.next() & 0xff) : alphabet[rng.below(int(sizeof alphabet) - 1)];
        // The status is drawn apart from the body, so error statuses meet valid JSON and success
        // statuses meet garbage.
        const int status = statuses[rng.below(int(std::size(statuses)))];
        server.enqueue({.status = status, .body = body});
        SCOPED_TRACE(body.toHex().constData());
        try {
            waitTask(Api::request(QStringLiteral("GET"), QStringLiteral("/api/f")));
            EXPECT_LT(status, 400);
            EXPECT_TRUE(parsesAsJson(body));
        } catch (const ApiException& e) {
            // An unreadable body gives this message with the received status, even for 200.
            if (!parsesAsJson(body)) {
                EXPECT_EQ(e.message, QStringLiteral("服务未响应（%1）").arg(status));
            }
            EXPECT_TRUE(e.status == status || e.status == 0);
        }
    }
}

TEST_F(ApiFixture, EveryCutOffReplyFails) {
    const QByteArray full =
        R"({"posts":[{"id":"p1","nick":"小明","imgs":["a.jpg"],"comments":[{"id":"c1","text":"好"}],"likes":3,"ts":1700000000000}]})";
    server.setDefaultReply({.body = full});
    // Proves that the whole reply is accepted, so the failures below come from the cut.
    ASSERT_EQ(waitTask(Api::posts()).size(), 1);
    // Cuts by byte, so some cuts fall inside a Chinese character; cut 0 is an empty body.
    for (qsizetype cut = 0; cut < full.size(); ++cut) {
        server.enqueue({.body = full.left(cut)});
        const auto e = failure(Api::posts());
        ASSERT_TRUE(e) << cut;
        EXPECT_EQ(e->message, QStringLiteral("服务未响应（200）")) << cut;
        EXPECT_EQ(e->status, 200);
    }
}

TEST_F(ApiFixture, RandomShapesReachTheRecordsSafely) {
    Rng rng(7);
    for (int round = 0; round < 2000; ++round) {
        const QJsonValue v = randomValue(rng, 4);
        // A value that is no object is placed under three keys instead, so it still reaches the
        // field readers.
        const QJsonObject o = v.isObject() ? v.toObject() : QJsonObject{{"id", v}, {"comments", v}, {"bday", v}};
        const Post p = Post::fromJson(o);
        EXPECT_EQ(p.copyWith({.liked = true}).liked, true);
        (void)PostComment::fromJson(o);
        (void)InboxItem::fromJson(o);
        (void)User::fromJson(v);
        (void)BoardEntry::fromJson(o);
        (void)FridgeItem::fromJson(o);
        (void)ShoppingItem::fromJson(o);
        const Recipe r = Recipe::fromJson(o);
        // Whatever came in, the written form reads back to itself.
        const QByteArray written = r.toJson().toJson();
        // Compares the written text after one more read and write. The first read may drop or
        // convert input, so v itself is not compared.
        EXPECT_EQ(Recipe::fromJson(QJsonDocument::fromJson(written).object()).toJson().toJson(), written);
    }

    // And a few through the wire.
    for (int round = 0; round < 40; ++round) {
        QJsonArray list;
        // Counting down to 0 inclusive gives one to four entries.
        for (int i = rng.below(4); i >= 0; --i) list.append(randomValue(rng, 3));
        server.enqueue({.body = QJsonDocument(QJsonObject{{"posts", list}}).toJson(QJsonDocument::Compact)});
        const auto posts = waitTask(Api::posts());
        qsizetype objects = 0;
        // Counts the objects, as other entries are skipped by posts().
        for (const auto& item : list) objects += item.isObject();
        EXPECT_EQ(posts.size(), objects);
    }
}
