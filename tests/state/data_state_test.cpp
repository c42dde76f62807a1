// What the user is told about this device's data, as a table of real faults:
// each case runs in a child process against the real preferences database,
// makes its fault for real (a file that may not grow, another program's lock,
// a full disk of its own, a read-only file), writes, reports what the state
// says, mends the fault and checks that every change reached the disk.
#include <QCoreApplication>
#include <QCoro/QCoroTask>
#include <QFile>
#include <QProcess>
#include <QTemporaryDir>
#include <cstdio>
#include <functional>
#include <gtest/gtest.h>
#include <optional>
#include <sqlite3.h>
#include <sys/stat.h>

#include "services/notifications.h"
#include "services/prefs.h"
#include "state/data_state.h"
#include "support/storage_faults.h"
#include "support/test_env.h"

using namespace tovra::test;

namespace {

// The parent sets these two variables for the child only: the name of the case and the folder for
// its database. Without the first, the child test skips itself in a normal run.
const char* kCaseVar = "TOVRA_DATA_STATE_CASE";
const char* kDirVar = "TOVRA_DATA_STATE_DIR";
constexpr qint64 kSmallDisk = 4 * 1024 * 1024;

// Larger than the file limit below and than what a used log has room for.
QString bulky(QChar c) { return QString(300 * 1024, c); }

// Makes the fault (the store is open on `db`, with one value written before)
// and answers what mends it.
using Fault = std::function<std::function<void()>(const QString& db)>;

// One fault with the texts expected while it lasts. The texts may hold %DB%, which the parent
// replaces with the path of that run's database. Empty texts mean that nothing is to be reported.
struct Case {
    const char* name;
    bool smallDisk;
    Fault fault;
    // What the badge says, what the Me page's text names, the first toast.
    QString badge;
    // Only a part of the detail text, so it is looked for inside it, while badge and toast must
    // match in full.
    QString cause;
    QString toast;
};

// Drops what the store holds in memory and loads the file again, so that later reads show what
// reached the disk.
void reopen(const QString& db) {
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(db));
}

QString folderOf(const QString& db) { return db.left(db.lastIndexOf(QLatin1Char('/'))); }

// Built once and kept for the whole process, so a pointer to one of its rows stays valid.
const QList<Case>& cases() {
    static const QList<Case> all = {
        {"nothing-wrong", false, [](const QString&) { return std::function<void()>([] {}); }, {}, {}, {}},
        {"file-may-not-grow", false,
         [](const QString&) {
             // The limit must outlast this function, so the mending function owns it and lifts it
             // by letting go. A shared pointer is used because std::function needs a callable that
             // can be copied. One value of 307,200 characters is far above the 65,536 bytes
             // allowed.
             auto limit = std::make_shared<FileSizeLimit>(64 * 1024);
             return std::function<void()>([limit]() mutable { limit.reset(); });
         },
         QStringLiteral("有 2 条改动未保存"), QStringLiteral("写入本机数据时出现读写错误，有 2 条改动还没有写入本机"),
         QStringLiteral("写入本机数据失败，改动暂未保存")},
        {"locked-by-another-program", false,
         [](const QString& db) {
             sqlite3* holder = nullptr;
             sqlite3_open(QFile::encodeName(db).constData(), &holder);
             // A second connection holds the write lock, so the store's own writes are refused
             // until COMMIT. The connection has to stay open until then, and the mending function
             // closes it.
             sqlite3_exec(holder, "BEGIN EXCLUSIVE", nullptr, nullptr, nullptr);
             return std::function<void()>([holder] {
                 sqlite3_exec(holder, "COMMIT", nullptr, nullptr, nullptr);
                 sqlite3_close(holder);
             });
         },
         QStringLiteral("有 2 条改动未保存"), QStringLiteral("数据文件正被其他程序占用，有 2 条改动还没有写入本机"),
         QStringLiteral("数据文件正被其他程序占用，改动暂未保存")},
        {"disk-fills-while-running", true,
         [](const QString& db) {
             // The store is already open here and meets the full disk at its next write; the next
             // case fills the disk while the store is closed, so that opening it meets the fault
             // as well.
             const QString filler = fillDisk(folderOf(db));
             return std::function<void()>([filler] { QFile::remove(filler); });
         },
         QStringLiteral("磁盘已满"), QStringLiteral("磁盘没有剩余空间，有 2 条改动还没有写入本机"),
         QStringLiteral("存储空间不足，改动暂未保存")},
        {"disk-full-at-start", true,
         [](const QString& db) {
             Prefs::resetForTests();
             const QString filler = fillDisk(folderOf(db));
             QCoro::waitFor(Prefs::init(db));
             return std::function<void()>([filler] { QFile::remove(filler); });
         },
         QStringLiteral("磁盘已满"), QStringLiteral("磁盘没有剩余空间，有 2 条改动还没有写入本机"),
         QStringLiteral("存储空间不足，改动暂未保存")},
        {"read-only-file", false,
         [](const QString& db) {
             // The store is closed first because a change of mode counts only when a file is
             // opened; a handle already open could go on writing.
             Prefs::resetForTests();
             ::chmod(QFile::encodeName(db).constData(), 0444);
             // Held by the mending function too, so it lasts as long as that function does and
             // covers the writes made under the fault.
             auto rights = std::make_shared<std::optional<OrdinaryFileRights>>(std::in_place);
             QCoro::waitFor(Prefs::init(db));
             return std::function<void()>([db, rights] { ::chmod(QFile::encodeName(db).constData(), 0644); });
         },
         QStringLiteral("本机数据只能读取"), QStringLiteral("（无法写入 %DB%），有 2 条改动还没有写入本机"),
         QStringLiteral("数据文件只能读取（无法写入 %DB%），改动暂时无法保存到本机")},
    };
    return all;
}

// Writes one finding as a key=value line and flushes it, so that it reaches the parent even if the
// child ends badly later.
void say(const char* what, const QString& value) {
    std::printf("%s=%s\n", what, value.toUtf8().constData());
    std::fflush(stdout);
}

// What one run of a case reported.
struct Observed {
    QString badge, detail, unsaved, toast, mended, kept;
};

// Picks the findings out of the child's output, which also holds the test framework's own lines.
// Each line is split at its first '=', so a value may contain more of them; lines without one or
// with an unknown key are passed over. A finding that was not reported stays empty.
Observed parse(const QByteArray& out) {
    Observed o;
    for (const QByteArray& line : out.split('\n')) {
        const int eq = line.indexOf('=');
        if (eq < 0) continue;
        const QByteArray key = line.left(eq);
        const QString value = QString::fromUtf8(line.mid(eq + 1));
        if (key == "badge") o.badge = value;
        else if (key == "detail") o.detail = value;
        else if (key == "unsaved") o.unsaved = value;
        else if (key == "toast") o.toast = value;
        else if (key == "mended") o.mended = value;
        else if (key == "kept") o.kept = value;
    }
    return o;
}

}  // namespace

// Runs only as the child of the test below: one case, its findings on stdout.
TEST(DataStateChild, RunsOneCase) {
    const QString name = qEnvironmentVariable(kCaseVar);
    if (name.isEmpty()) GTEST_SKIP() << "runs as a child process only";
    const QString db = qEnvironmentVariable(kDirVar) + QStringLiteral("/tovra.db");
    QStringList toasts;
    // Installed before the store is opened, so that a message shown while opening is caught as
    // well. It refers to the local list and is therefore removed at the end of the test.
    Notifications::setToastSink([&](const QString& text, int) { toasts.append(text); });
    Prefs::resetForTests();
    QCoro::waitFor(Prefs::init(db));
    // Written before the fault, to show later that data already saved survives it.
    ASSERT_TRUE(QCoro::waitFor(Prefs::setString("before", QStringLiteral("先写下的"))));
    // The log starts empty, so the fault is met by the next writes.
    ASSERT_TRUE(QCoro::waitFor(Prefs::checkpoint()));
    const Case* c = nullptr;
    for (const Case& each : cases())
        if (name == QLatin1String(each.name)) c = &each;
    ASSERT_NE(c, nullptr);
    const std::function<void()> mend = c->fault(db);
    // The results are not checked, since these writes are meant to fail in the fault cases. Two
    // different keys give the two unsaved changes named in the expected texts.
    QCoro::waitFor(Prefs::setString("k1", bulky(u'一')));
    QCoro::waitFor(Prefs::setString("k2", bulky(u'二')));
    const DataState state = DataState::current();
    say("badge", state.badge);
    say("detail", state.detail);
    say("unsaved", QString::number(state.unsaved));
    // value(0) gives an empty text when there was no toast, which is what the case without a fault
    // expects.
    say("toast", toasts.value(0));
    mend();
    // Tries again until everything is written or the time limit is reached, since the mended fault
    // may not let the first attempt through.
    waitUntil([] { return QCoro::waitFor(Prefs::retryUnsaved()); }, 20000);
    say("mended", DataState::current().isSaved() ? QStringLiteral("saved") : DataState::current().badge);
    // From here the values come from the file, so a change that existed only in memory would count
    // as lost.
    reopen(db);
    const bool kept = Prefs::getString("before") == QStringLiteral("先写下的") && Prefs::getString("k1") == bulky(u'一') &&
                      Prefs::getString("k2") == bulky(u'二');
    say("kept", kept ? QStringLiteral("all") : QStringLiteral("lost"));
    Prefs::resetForTests();
    Notifications::setToastSink({});
}

// Starts this same program once per case, filtered to the child test. Limits, locks and file
// rights thus stay in a process that ends with its case, and each case has a fresh folder.
TEST(DataState, EachRealFaultIsNamedUntilItIsMendedAndNothingIsLost) {
    for (const Case& c : cases()) {
        SCOPED_TRACE(c.name);
        QTemporaryDir dir;
        ASSERT_TRUE(dir.isValid());
        QProcess child;
        QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
        env.insert(QString::fromLatin1(kCaseVar), QString::fromLatin1(c.name));
        env.insert(QString::fromLatin1(kDirVar), dir.path());
        child.setProcessEnvironment(env);
        if (c.smallDisk) giveChildASmallDisk(child, dir.path(), kSmallDisk);
        child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--gtest_filter=DataStateChild.*")});
        ASSERT_TRUE(child.waitForStarted());
        ASSERT_TRUE(child.waitForFinished(120000));
        const QByteArray out = child.readAllStandardOutput();
        // Some systems cannot give a process its own disk. The child then ends with this code, and
        // the case is passed over instead of failing.
        if (c.smallDisk && child.exitCode() == kNoPrivateDisk) {
            std::printf("%s: skipped, this system gives no process a disk of its own\n", c.name);
            continue;
        }
        ASSERT_EQ(child.exitCode(), 0) << out.toStdString() << child.readAllStandardError().toStdString();
        const Observed o = parse(out);
        const QString db = dir.path() + QStringLiteral("/tovra.db");
        EXPECT_EQ(o.badge.toStdString(), c.badge.toStdString());
        EXPECT_TRUE(o.detail.contains(QString(c.cause).replace(QStringLiteral("%DB%"), db))) << o.detail.toStdString();
        // The case without a fault expects no unsaved change; each fault leaves both k1 and k2
        // unsaved.
        EXPECT_EQ(o.unsaved.toStdString(), c.badge.isEmpty() ? "0" : "2");
        EXPECT_EQ(o.toast.toStdString(), QString(c.toast).replace(QStringLiteral("%DB%"), db).toStdString());
        EXPECT_EQ(o.mended.toStdString(), "saved");
        EXPECT_EQ(o.kept.toStdString(), "all");
    }
}
