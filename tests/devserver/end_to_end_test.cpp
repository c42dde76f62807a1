// The real app state and stores against the real back end: two devices of
// one account (two preference files), sign-out, an expired token, offline
// edits, the stored password and the executable's first line.
#include <QDir>
#include <QDirIterator>
#include <QFile>
#include <QProcess>
#include <QRegularExpression>
#include <QSignalSpy>
#include <arpa/inet.h>
#include <netinet/in.h>
#include <sys/socket.h>
#include <unistd.h>

#include "support/app_fixture.h"
#include "two_devices.h"

using namespace devserver_test;
using tovra::test::waitTask;
using tovra::test::waitUntil;

using namespace two_devices;

class DevServerEndToEndTest : public TwoDevicesFixture {};

namespace {

// The most memory the process has held so far (VmHWM), in bytes.
qint64 peakMemoryOf(qint64 pid) {
    QFile status(QStringLiteral("/proc/%1/status").arg(pid));
    if (!status.open(QIODevice::ReadOnly)) return -1;
    for (const QByteArray& line : status.readAll().split('\n'))
        if (line.startsWith("VmHWM:")) return line.mid(6).trimmed().split(' ').value(0).toLongLong() * 1024;
    return -1;
}

}  // namespace

TEST_F(DevServerEndToEndTest, TwoDevicesOfOneAccountSeeTheSameLedgerAndSignOutEndsTheToken) {
    useDevice(QStringLiteral("device-a"));
    waitTask(app().registerAccount({.name = QStringLiteral("两台设备"), .password = kPassword, .phone = kPhone}));
    ASSERT_TRUE(app().signedIn());
    pullLedger();
    const LedgerEntry lunch = spend(3200, QStringLiteral("午饭"));
    const LedgerEntry coffee = spend(1800, QStringLiteral("咖啡"));
    ASSERT_TRUE(waitUntil([&] { return serverIds().size() == 2; }));

    useDevice(QStringLiteral("device-b"));
    EXPECT_THROW(waitTask(app().login(kPhone, QStringLiteral("not-the-password"))), ApiException);
    EXPECT_FALSE(app().signedIn());
    waitTask(app().login(kPhone, kPassword));
    pullLedger();
    EXPECT_EQ(entryIds(ledger().entries()), entryIds({lunch, coffee}));

    // Device B's change reaches device A.
    const LedgerEntry taxi = spend(4500, QStringLiteral("打车"));
    ASSERT_TRUE(waitUntil([&] { return serverIds().size() == 3; }));
    useDevice(QStringLiteral("device-a"));
    waitTask(app().login(kPhone, kPassword));
    pullLedger();
    EXPECT_EQ(entryIds(ledger().entries()), entryIds({lunch, coffee, taxi}));

    const QString token = Api::token();
    waitTask(app().logout());
    EXPECT_FALSE(app().signedIn());
    EXPECT_TRUE(ledger().entries().isEmpty());  // the account's data left this device
    ASSERT_TRUE(waitUntil([&] { return raw("GET", QStringLiteral("/api/auth/me"), {}, token).status == 401; }));
}

TEST_F(DevServerEndToEndTest, AnExpiredTokenEndsTheStoredSignInAtTheNextStart) {
    useDevice(QStringLiteral("device-a"));
    waitTask(app().registerAccount({.name = QStringLiteral("过期"), .password = kPassword, .phone = kPhone}));
    const QString token = Api::token();
    EXPECT_EQ(raw("GET", QStringLiteral("/api/auth/me"), {}, token).status, 200);
    // What the sign-in started ends first: a follow-up of the app's arriving
    // after the jump would meet the expired token before this test does and
    // take it away (the back end answers on threads of its own).
    ASSERT_TRUE(tovra::test::waitUntilQuiet());

    Clock::advance(31LL * 24 * 3600 * 1000);
    const RawReply expired = raw("GET", QStringLiteral("/api/auth/me"), {}, token);
    EXPECT_EQ(expired.status, 401);
    EXPECT_EQ(expired.err(), QStringLiteral("登录已过期，请重新登录"));

    // A new run: the stored user shows at once, the back end's 401 ends it.
    waitTask(CredentialStore::instance().write(token));
    app().resetForTests();
    waitTask(app().init());
    EXPECT_TRUE(waitUntil([&] { return !app().signedIn(); }));
    EXPECT_TRUE(Api::token().isEmpty());
}

TEST_F(DevServerEndToEndTest, OfflineEditsFollowTheLedgersRules) {
    // A guest ledger on a fresh device is never reconciled with the account,
    // so signing in adopts the account's copy and keeps the guest entries.
    useDevice(QStringLiteral("device-a"));
    waitTask(app().registerAccount({.name = QStringLiteral("离线"), .password = kPassword, .phone = kPhone}));
    pullLedger();
    const LedgerEntry online = spend(1000, QStringLiteral("早饭"));
    ASSERT_TRUE(waitUntil([&] { return serverIds().size() == 1; }));

    useDevice(QStringLiteral("device-b"));
    const LedgerEntry guest = spend(2000, QStringLiteral("登录前记的"));
    waitTask(app().login(kPhone, kPassword));
    pullLedger();
    EXPECT_EQ(entryIds(ledger().entries()), entryIds({online, guest}));
    ASSERT_TRUE(waitUntil([&] { return serverIds().size() == 2; }));

    // Both devices reconciled, both offline: the records are merged by id,
    // so what was booked on either device survives.
    goOffline();
    const LedgerEntry earlierB = spend(300, QStringLiteral("B 离线"));
    tovra::test::spin(100);
    useDevice(QStringLiteral("device-a"));
    goOnline();
    waitTask(app().login(kPhone, kPassword));
    pullLedger();
    goOffline();
    const LedgerEntry laterA = spend(400, QStringLiteral("A 离线，更晚"));
    tovra::test::spin(100);
    goOnline();
    pullLedger();  // A's newer copy goes up
    EXPECT_TRUE(waitUntil([&] { return serverIds() == entryIds({online, guest, laterA}); }));

    useDevice(QStringLiteral("device-b"));
    waitTask(app().login(kPhone, kPassword));
    pullLedger();  // B's offline entry joins the account's newer copy
    QStringList all = entryIds({online, guest, laterA, earlierB});
    all.sort();
    QStringList onB = entryIds(ledger().entries());
    onB.sort();
    EXPECT_EQ(onB, all);
    EXPECT_TRUE(waitUntil([&] {
        QStringList ids = serverIds();
        ids.sort();
        return ids == all;
    }));
}

// A large ledger still travels: its whole document (here some 23 MB, as
// 100,000 short entries would be) goes up in one push and comes down whole
// on the other device.
TEST_F(DevServerEndToEndTest, ALargeLedgerGoesUpAndComesDownWhole) {
    useDevice(a);
    LedgerData data{{}, LedgerStore::defaultCategories(), {}};
    const QString note = QStringLiteral("午饭和咖啡").repeated(40);
    const QDateTime start = Clock::now().addDays(-1);
    for (int i = 0; i < 30'000; ++i) {
        const QDateTime when = start.addSecs(-qint64(i) * 60);
        data.entries.append(LedgerEntry(QStringLiteral("exp-big-%1").arg(i), LedgerKind::expense, 100 + i % 900, QStringLiteral("food"),
                                        note, when, when, LedgerSource::manual));
    }
    const QString text = LedgerStore::documentOf(data, Clock::nowMs()).toJsonString();
    ASSERT_GT(text.toUtf8().size(), 20 * 1024 * 1024);
    waitTask(Prefs::setString(LedgerStore::kPrefKey, text));
    waitTask(app().registerAccount({.name = QStringLiteral("大账本"), .password = kPassword, .phone = kPhone}));
    QSignalSpy pushed(&ledger().syncedDocument(), &SyncedDocumentCore::pushFinished);
    pullLedger();  // no copy on the account yet: the whole ledger goes up
    ASSERT_EQ(ledger().entries().size(), 30'000);
    ASSERT_TRUE(waitUntil([&] { return pushed.count() > 0; }));
    ASSERT_EQ(serverIds(), entryIds(data.entries));

    useDevice(b);
    signIn();
    pullLedger();
    EXPECT_EQ(entryIds(ledger().entries()), entryIds(data.entries));
    EXPECT_EQ(ledger().entries().first().note(), note);
}

TEST_F(DevServerEndToEndTest, ThePasswordIsStoredOnlyAsASaltedHash) {
    server.reset();
    const QString dataDir = tempPath(QStringLiteral("server-data"));
    startServer({.dataDir = dataDir, .passwordIterations = 1000});
    const QString token = signUp(kPhone, QStringLiteral("哈希"), kPassword);
    const QString other = signUp(QStringLiteral("13700000002"), QStringLiteral("同密码"), kPassword);
    ASSERT_FALSE(token.isEmpty());
    EXPECT_EQ(waitTask(Api::login(kPhone, kPassword)).value(QStringLiteral("user")).toObject().value(QStringLiteral("name")).toString(),
              QStringLiteral("哈希"));
    const QString dbPath = server->databasePath();
    server.reset();  // closes the file

    QByteArray all;
    QDirIterator it(dataDir, QDir::Files);
    while (it.hasNext()) {
        QFile f(it.next());
        ASSERT_TRUE(f.open(QIODevice::ReadOnly));
        all += f.readAll();
    }
    ASSERT_TRUE(all.contains("pbkdf2-sha256$"));
    EXPECT_FALSE(all.contains(kPassword.toUtf8()));
    EXPECT_FALSE(all.contains(QByteArray(reinterpret_cast<const char*>(kPassword.utf16()), kPassword.size() * 2)));
    EXPECT_FALSE(all.contains(token.toUtf8()));  // tokens are kept as hashes too
    // Two accounts with one password get different hashes (salted).
    const QRegularExpression hashes(QStringLiteral("\\$pbkdf2-sha256\\$i=1000\\$[A-Za-z0-9+/]+\\$[A-Za-z0-9+/]+"));
    QSet<QString> seen;
    for (auto m = hashes.globalMatch(QString::fromLatin1(all)); m.hasNext();) seen.insert(m.next().captured(0));
    EXPECT_GE(seen.size(), 2);

    // The data persists: a new server on the same folder knows the account.
    startServer({.dataDir = dataDir, .passwordIterations = 1000});
    EXPECT_EQ(server->databasePath(), dbPath);
    EXPECT_FALSE(waitTask(Api::login(kPhone, kPassword)).value(QStringLiteral("token")).toString().isEmpty());
    EXPECT_EQ(raw("GET", QStringLiteral("/api/auth/me"), {}, other).status, 200);
}

TEST_F(DevServerEndToEndTest, TheExecutablePrintsItsLoopbackBaseAsItsFirstLine) {
    QProcess p;
    p.start(QStringLiteral(TOVRA_DEVSERVER_BIN), {QStringLiteral("--memory"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return p.canReadLine(); }, 10000));
    const QString base = QString::fromUtf8(p.readLine()).trimmed();
    EXPECT_TRUE(QRegularExpression(QStringLiteral("^http://127\\.0\\.0\\.1:\\d+/plenkapi$")).match(base).hasMatch()) << base.toStdString();
    const RawReply me = raw("GET", base + QStringLiteral("/api/auth/me"));
    EXPECT_EQ(me.status, 401);
    EXPECT_EQ(me.err(), QStringLiteral("请先登录"));
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));

    QProcess help;
    help.start(QStringLiteral(TOVRA_DEVSERVER_BIN), {QStringLiteral("--help")});
    ASSERT_TRUE(help.waitForFinished(5000));
    const QString text = QString::fromUtf8(help.readAllStandardOutput());
    EXPECT_TRUE(text.contains(QStringLiteral("Not a production service"))) << text.toStdString();
    EXPECT_TRUE(text.contains(QStringLiteral("--memory")));
}

// A body far over its cap that the client sends anyway is dropped as it
// comes: the server's memory stays where it was while a whole GiB streams in.
TEST_F(DevServerEndToEndTest, ARefusedBodyStreamedInWholeIsNeverHeld) {
    QProcess p;
    p.start(QStringLiteral(TOVRA_DEVSERVER_BIN), {QStringLiteral("--memory"), QStringLiteral("--port"), QStringLiteral("0")});
    ASSERT_TRUE(p.waitForStarted(5000));
    ASSERT_TRUE(waitUntil([&] { return p.canReadLine(); }, 10000));
    const QString base = QString::fromUtf8(p.readLine()).trimmed();
    const int port = QRegularExpression(QStringLiteral(":(\\d+)/")).match(base).captured(1).toInt();
    ASSERT_GT(port, 0) << base.toStdString();
    const qint64 before = peakMemoryOf(p.processId());
    ASSERT_GT(before, 0);

    constexpr qint64 kBody = 1LL << 30;
    const int fd = ::socket(AF_INET, SOCK_STREAM, 0);
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(quint16(port));
    a.sin_addr.s_addr = htonl(INADDR_LOOPBACK);
    ASSERT_EQ(::connect(fd, reinterpret_cast<sockaddr*>(&a), sizeof a), 0);
    const QByteArray head = "POST /plenkapi/api/ledger HTTP/1.1\r\nHost: x\r\nContent-Type: application/json\r\n"
                            "Content-Length: " + QByteArray::number(kBody) + "\r\n\r\n";
    ASSERT_EQ(::send(fd, head.constData(), size_t(head.size()), MSG_NOSIGNAL), head.size());
    // Blocking sends: the client goes only as fast as the server reads.
    const QByteArray chunk(1 << 20, 'x');
    qint64 sent = 0;
    while (sent < kBody) {
        const ssize_t n = ::send(fd, chunk.constData(), size_t(std::min<qint64>(chunk.size(), kBody - sent)), MSG_NOSIGNAL);
        if (n <= 0) break;
        sent += n;
    }
    QByteArray reply;
    char buffer[4096];
    for (ssize_t n; (n = ::recv(fd, buffer, sizeof buffer, 0)) > 0;) reply.append(buffer, n);
    ::close(fd);
    EXPECT_EQ(sent, kBody);
    EXPECT_TRUE(reply.startsWith("HTTP/1.1 413")) << reply.left(200).toStdString();

    const qint64 peak = peakMemoryOf(p.processId());
    // No body was accepted, so the bound is the plain 64 MiB (a sanitized
    // build starts bigger: there only what the stream added counts).
#if defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(peak - before, 64LL << 20) << "from " << before << " to " << peak;
#else
    EXPECT_LT(peak, 64LL << 20) << "from " << before << " to " << peak;
#endif
    // And it answers the next client as before.
    EXPECT_EQ(raw("GET", base + QStringLiteral("/api/auth/me")).status, 401);
    p.terminate();
    ASSERT_TRUE(p.waitForFinished(5000));
}
