#include <QDir>
#include <QFileInfo>
#include <QProcess>
#include <QTemporaryDir>
#include <gtest/gtest.h>

// The snapshot tool once wrote its pictures and then died at exit, when the
// preferences' writer outlived Qt's database layer. It must end with 0 and
// leave one picture per size, in a home of its own.
TEST(SnapTool, WritesEverySizeAndEndsCleanly) {
    QTemporaryDir home;
    ASSERT_TRUE(home.isValid());
    const QString out = home.filePath(QStringLiteral("shots"));
    QProcessEnvironment env = QProcessEnvironment::systemEnvironment();
    env.insert(QStringLiteral("HOME"), home.path());
    env.insert(QStringLiteral("XDG_CONFIG_HOME"), home.filePath(QStringLiteral("config")));
    env.insert(QStringLiteral("XDG_DATA_HOME"), home.filePath(QStringLiteral("data")));
    env.insert(QStringLiteral("XDG_CACHE_HOME"), home.filePath(QStringLiteral("cache")));
    env.insert(QStringLiteral("QT_QPA_PLATFORM"), QStringLiteral("offscreen"));
    // The tool runs as a developer runs it: the app state starts (it stays
    // idle under the test flag) and there is no back end to wait on.
    env.remove(QStringLiteral("TOVRA_TEST"));
    env.insert(QStringLiteral("TOVRA_API_BASE"), QStringLiteral("http://127.0.0.1:9/plenkapi"));

    QProcess snap;
    snap.setProcessEnvironment(env);
    snap.start(QStringLiteral(TOVRA_SNAP_BIN), {QStringLiteral("--route"), QStringLiteral("/home"), QStringLiteral("--out"), out});
    ASSERT_TRUE(snap.waitForFinished(120000)) << "the tool did not end";
    const std::string said = snap.readAllStandardError().toStdString();
    EXPECT_EQ(snap.exitStatus(), QProcess::NormalExit) << said;
    EXPECT_EQ(snap.exitCode(), 0) << said;
    for (const char* size : {"phone", "tablet", "wide"}) {
        const QFileInfo png(QDir(out).filePath(QStringLiteral("home-%1.png").arg(QLatin1String(size))));
        EXPECT_TRUE(png.exists() && png.size() > 0) << size;
    }
}
