// Password hashes of the earlier form, replies in request order while sign-ins
// are hashed elsewhere, and documents kept as the text they came in.
#include <QCryptographicHash>
#include <QPasswordDigestor>
#include <QSqlDatabase>
#include <QSqlQuery>
#include <QTcpSocket>
#include <QTemporaryDir>

#include "devserver_fixture.h"

namespace devserver_test {

using tovra::test::waitUntil;

namespace {

// A hash as the server stored it before: padded Base64, no "i=".
QString hashesEarlierForm(const QString& password, int iterations) {
    // A fixed salt makes the result depend only on password and cost. The table below builds its
    // current-form hash from the same salt.
    const QByteArray salt = QByteArray::fromHex("00112233445566778899aabbccddeeff");
    const QByteArray key = QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, password.toUtf8(), salt, iterations, 32);
    // The first arg fills %1 with the cost, the two-string one then fills %2 and %3. The 16-byte
    // salt becomes 24 characters ending in "==" and the 32-byte key 44 ending in "=". Without
    // padding, as in the current form, they are 22 and 43.
    return QStringLiteral("pbkdf2-sha256$%1$%2$%3")
        .arg(iterations)
        .arg(QString::fromLatin1(salt.toBase64()), QString::fromLatin1(key.toBase64()));
}

// The head is the request line plus any extra headers, without a closing line break, since the
// Host line is joined on here. Content-Length counts bytes, and 0 for an empty body, so requests
// can be written back to back and the server can still tell where each one ends.
QByteArray orderRequest(const QByteArray& head, const QByteArray& body = {}) {
    return head + "\r\nHost: 127.0.0.1\r\nContent-Type: application/json\r\nContent-Length: " + QByteArray::number(body.size()) +
           "\r\n\r\n" + body;
}

}  // namespace

// Keeps a second connection to the server's own database file, so a test can plant an old hash and
// read back what a sign-in left there, which no reply shows.
class DevServerHashesTest : public DevServerFixture {
protected:
    void SetUp() override {
        DevServerFixture::SetUp();
        ASSERT_TRUE(dir.isValid());
        // The server from the base set-up is replaced by one that writes under dir, at the cost of
        // 1000 that the "i=1000" checks rely on. The connection comes after it because the path is
        // asked of the running server.
        server.reset();
        startServer({.dataDir = dir.path(), .passwordIterations = 1000});
        file = QSqlDatabase::addDatabase(QStringLiteral("QSQLITE"), QStringLiteral("hashes-test"));
        file.setDatabaseName(server->databasePath());
        ASSERT_TRUE(file.open());
    }
    void TearDown() override {
        file.close();
        // Qt wants no QSqlDatabase handle left on a connection when it is removed by name, so the
        // member is emptied first.
        file = QSqlDatabase();
        QSqlDatabase::removeDatabase(QStringLiteral("hashes-test"));
        DevServerFixture::TearDown();
    }

    // Gives an empty string both when the query fails and when no row has this phone. The deletion
    // check at the end of the test relies on the second case.
    QString storedHash(const QString& phone) {
        QSqlQuery q(file);
        q.prepare(QStringLiteral("SELECT password FROM users WHERE phone = ?"));
        q.addBindValue(phone);
        return q.exec() && q.next() ? q.value(0).toString() : QString();
    }
    void setStoredHash(const QString& phone, const QString& hash) {
        QSqlQuery q(file);
        q.prepare(QStringLiteral("UPDATE users SET password = ? WHERE phone = ?"));
        q.addBindValue(hash);
        q.addBindValue(phone);
        ASSERT_TRUE(q.exec());
    }
    // The values go into the JSON as they are, so a phone or password with a quote or backslash
    // would break the body.
    RawReply signIn(const QString& phone, const QString& password) {
        return raw("POST", QStringLiteral("/api/auth/login"),
                   QStringLiteral(R"({"account":"%1","password":"%2"})").arg(phone, password).toUtf8());
    }

    QTemporaryDir dir;
    QSqlDatabase file;
};

// Each round plants one old hash, fails a sign-in, passes one, then passes another, and reads the
// stored text after each step. The order matters: a right password replaces the planted hash, so
// the wrong one must be tried first.
TEST_F(DevServerHashesTest, AHashOfTheEarlierFormOrCostSignsInAndIsStoredAgainOnlyWhenThePasswordIsRight) {
    const QString phone = QStringLiteral("13800000011");
    signUp(phone, QStringLiteral("阿旧"), QStringLiteral("secret-1"));
    EXPECT_TRUE(storedHash(phone).startsWith(QLatin1String("$pbkdf2-sha256$i=1000$")));

    // Every entry is a valid hash of "secret-1" that differs from what the server writes now in
    // form, in cost (700 against 1000) or in both.
    const struct {
        const char* label;
        QString stored;
    } olds[] = {
        {"earlier form", hashesEarlierForm(QStringLiteral("secret-1"), 1000)},
        {"earlier form, other cost", hashesEarlierForm(QStringLiteral("secret-1"), 700)},
        {"current form, other cost",
         QStringLiteral("$pbkdf2-sha256$i=700$%1$%2")
             .arg(QString::fromLatin1(QByteArray::fromHex("00112233445566778899aabbccddeeff")
                                          .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals)),
                  QString::fromLatin1(QPasswordDigestor::deriveKeyPbkdf2(QCryptographicHash::Sha256, "secret-1",
                                                                         QByteArray::fromHex("00112233445566778899aabbccddeeff"),
                                                                         700, 32)
                                          .toBase64(QByteArray::Base64Encoding | QByteArray::OmitTrailingEquals)))},
    };
    for (const auto& old : olds) {
        SCOPED_TRACE(old.label);
        setStoredHash(phone, old.stored);

        const RawReply wrong = signIn(phone, QStringLiteral("secret-2"));
        EXPECT_EQ(wrong.status, 401);
        EXPECT_EQ(wrong.err(), QStringLiteral("账号或密码错误"));
        // A new hash can only be made from the right password, so a failed sign-in must leave the
        // old text untouched, byte for byte.
        EXPECT_EQ(storedHash(phone), old.stored);

        const RawReply right = signIn(phone, QStringLiteral("secret-1"));
        ASSERT_EQ(right.status, 200) << right.body.toStdString();
        EXPECT_FALSE(right.json().value(QStringLiteral("token")).toString().isEmpty());
        // Read as soon as the reply is in, so the new hash has to be stored before the server
        // answers.
        const QString fresh = storedHash(phone);
        EXPECT_TRUE(fresh.startsWith(QLatin1String("$pbkdf2-sha256$i=1000$"))) << fresh.toStdString();

        // Stored once: the next sign-in leaves the current hash as it is.
        ASSERT_EQ(signIn(phone, QStringLiteral("secret-1")).status, 200);
        // The whole text is compared, not just its start, so a rewrite at the same cost with
        // another salt would show.
        EXPECT_EQ(storedHash(phone), fresh);
    }
    // The earlier form still guards deleting the account.
    setStoredHash(phone, hashesEarlierForm(QStringLiteral("secret-1"), 1000));
    const QString token = signIn(phone, QStringLiteral("secret-1")).json().value(QStringLiteral("token")).toString();
    EXPECT_EQ(raw("POST", QStringLiteral("/api/auth/delete"), R"({"password":"secret-2"})", token).status, 403);
    EXPECT_EQ(raw("POST", QStringLiteral("/api/auth/delete"), R"({"password":"secret-1"})", token).status, 200);
    EXPECT_TRUE(storedHash(phone).isEmpty());
}

class DevServerOrderTest : public DevServerFixture {};

TEST_F(DevServerOrderTest, PipelinedRequestsAreAnsweredInTheOrderTheyCameWhileASignInIsHashed) {
    signUp(QStringLiteral("13800000012"), QStringLiteral("阿序"));
    // The token is fetched beforehand, because the second pipelined request needs one and must be
    // written before the first is answered.
    const QString token = raw("POST", QStringLiteral("/api/auth/login"), R"({"account":"13800000012","password":"secret-1"})")
                              .json()
                              .value(QStringLiteral("token"))
                              .toString();
    // A bare socket lets all three requests go out in one write on one connection.
    QTcpSocket socket;
    socket.connectToHost(QHostAddress::LocalHost, server->port());
    ASSERT_TRUE(waitUntil([&] { return socket.state() == QAbstractSocket::ConnectedState; }));
    // A sign-in (its hash runs off the database thread), then two quick reads.
    socket.write(orderRequest("POST /plenkapi/api/auth/login HTTP/1.1", R"({"account":"13800000012","password":"secret-1"})") +
                 orderRequest("GET /plenkapi/api/auth/me HTTP/1.1\r\nX-Plenk-Token: " + token.toLatin1()) +
                 orderRequest("GET /plenkapi/api/nothing-here HTTP/1.1"));
    QByteArray got;
    ASSERT_TRUE(waitUntil([&] {
        // readAll gives only what came since the last poll, so the pieces are added up. Three
        // status lines alone are not enough, as the last body may still be on its way; its error
        // text is waited for too.
        got += socket.readAll();
        return got.count("HTTP/1.1 ") == 3 && got.contains("接口不存在");
    }));
    // Each marker is text from one reply: the sign-in, the profile read and the unknown path.
    const qsizetype signedIn = got.indexOf("\"token\"");
    const qsizetype me = got.indexOf("\"checkin\"");
    const qsizetype missing = got.indexOf("接口不存在");
    // indexOf gives -1 for a missing marker. With the first position at least 0, the two
    // comparisons below also fail if "checkin" is absent, since -1 is not greater than it.
    ASSERT_GE(signedIn, 0);
    EXPECT_LT(signedIn, me);
    EXPECT_LT(me, missing);
}

TEST_F(DevServerOrderTest, AClientThatLeavesBeforeItsSignInIsAnsweredDoesNotHurtTheOthers) {
    // A cost that keeps each hash in flight while its client goes.
    server.reset();
    // At 200000 rounds a hash takes about 200 times the work of the 1000 used above.
    startServer({.memory = true, .passwordIterations = 200000});
    signUp(QStringLiteral("13800000013"), QStringLiteral("阿走"));
    for (int i = 0; i < 3; ++i) {
        auto leaving = std::make_unique<QTcpSocket>();
        leaving->connectToHost(QHostAddress::LocalHost, server->port());
        ASSERT_TRUE(waitUntil([&] { return leaving->state() == QAbstractSocket::ConnectedState; }));
        leaving->write(orderRequest("POST /plenkapi/api/auth/login HTTP/1.1", R"({"account":"13800000013","password":"secret-1"})"));
        // write only fills Qt's buffer. Bytes still there when the socket is destroyed would be
        // lost, and the server would never see the sign-in.
        ASSERT_TRUE(leaving->waitForBytesWritten(5000));
        // Another request answered means the server has read the sign-in too.
        EXPECT_EQ(raw("GET", QStringLiteral("/api/nothing-here")).status, 404);
        // Destroying the socket drops the connection without reading the reply.
        leaving.reset();
    }
    // A full sign-in on another connection shows that hashing and answering still work after the
    // three clients have gone.
    const RawReply after = raw("POST", QStringLiteral("/api/auth/login"), R"({"account":"13800000013","password":"secret-1"})");
    EXPECT_EQ(after.status, 200);
}

class DevServerDocumentTextTest : public DevServerFixture {};

TEST_F(DevServerDocumentTextTest, ADocumentComesBackAsItsTextWasSent) {
    const QString token = signUp(QStringLiteral("13800000014"), QStringLiteral("阿文"));
    // The replies are compared as bytes, because a comparison of parsed JSON would miss a changed
    // key order or spacing. The "at" in front repeats the document's updatedAt, so 7 inside gives
    // "at":7.
    const struct {
        const char* sent;
        const char* read;  // the GET reply's exact body
    } cases[] = {
        // The client's key order stays; "at" is the document's stamp.
        {R"({"ledger":{"zeta":1,"entries":[{"b":"午饭","a":2.5}],"updatedAt":7}})",
         R"({"at":7,"ledger":{"zeta":1,"entries":[{"b":"午饭","a":2.5}],"updatedAt":7}})"},
        // Space around the document goes; inside it stays.
        {"{ \"ledger\" : {\"updatedAt\": 8, \"s\":\"a\\\"}\"} , \"other\":[1]}",
         R"({"at":8,"ledger":{"updatedAt": 8, "s":"a\"}"}})"},
        // A repeated key: the last one counts, as Qt's reader has it.
        {R"({"ledger":{"updatedAt":1},"ledger":{"updatedAt":9}})", R"({"at":9,"ledger":{"updatedAt":9}})"},
        // A string that ends in an escaped backslash.
        {R"({"ledger":{"p":"c:\\","q":"\\\"}","updatedAt":11}})", R"({"at":11,"ledger":{"p":"c:\\","q":"\\\"}","updatedAt":11}})"},
        // An escaped key is the same key.
        {R"({"l\u0065dger":{"updatedAt":10}})", R"({"at":10,"ledger":{"updatedAt":10}})"},
    };
    // All cases save to one account, each replacing the one before. The stamps run 7, 8, 9, 11,
    // 10, so the last also shows that a save with a lower stamp than the stored one is accepted.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sent);
        const RawReply saved = raw("POST", QStringLiteral("/api/ledger"), c.sent, token);
        ASSERT_EQ(saved.status, 200) << saved.body.toStdString();
        EXPECT_EQ(raw("GET", QStringLiteral("/api/ledger"), {}, token).body, QByteArray(c.read));
    }
    // Null, an absent key and a blank body all count as a missing field. A string in place of the
    // object, or a negative stamp, is a wrong format that names the field, while text after the
    // ledger object makes the whole request malformed.
    const struct {
        const char* sent;
        const char* err;
    } refused[] = {
        {R"({"ledger":null})", "缺少字段：ledger"},
        {R"({"other":{}})", "缺少字段：ledger"},
        {"  ", "缺少字段：ledger"},
        {R"({"ledger":"text"})", "字段格式有误：ledger"},
        {R"({"ledger":{"updatedAt":-1}})", "字段格式有误：updatedAt"},
        {R"({"ledger":{"updatedAt":1}} x)", "请求格式有误"},
    };
    for (const auto& r : refused) {
        SCOPED_TRACE(r.sent);
        // All of these share status 400, so only the message tells which check refused the body.
        const RawReply reply = raw("POST", QStringLiteral("/api/ledger"), r.sent, token);
        EXPECT_EQ(reply.status, 400);
        EXPECT_EQ(reply.err(), QString::fromUtf8(r.err));
    }
    // The refused saves changed nothing.
    EXPECT_EQ(raw("GET", QStringLiteral("/api/ledger"), {}, token).body, QByteArray(std::end(cases)[-1].read));
}

}  // namespace devserver_test
