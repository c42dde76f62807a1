// Handing a made file to the user: the chosen place is written whole, a
// suggested name never picks a folder, a cancel writes nothing, and a place
// that cannot be written is reported in the app's words.
#include <QDir>
#include <QFile>
#include <QTemporaryDir>
#include <gtest/gtest.h>

#include "services/file_saver.h"
#include "support/wait_task.h"

using namespace Qt::StringLiterals;
using tovra::test::waitTask;

namespace {

// Ends without suspending, so a chooser built on it answers at once and no dialog is needed.
QCoro::Task<std::optional<QString>> saverAnswer(std::optional<QString> path) { co_return path; }

struct FileSaverTest : ::testing::Test {
    // The folder and the chooser are static and outlive the fixture. Left in place, a chooser
    // would keep references to the locals of a finished test.
    void TearDown() override {
        FileSaver::setFolderForTests({});
        FileSaver::setChooser({});
    }
    QTemporaryDir dir;
};

}  // namespace

TEST_F(FileSaverTest, TheChosenPlaceGetsTheBytes) {
    QString asked;
    FileSaver::setChooser([&](FileSaver::Request r) {
        asked = r.suggestedName;
        return saverAnswer(dir.filePath(u"picked.png"_s));
    });
    // The suggested name climbs two folders, yet the chooser is to be offered just its last part.
    // The chooser's answer, picked.png, decides where the bytes go.
    const auto path = waitTask(FileSaver::save({.suggestedName = u"../../up/tovra_play_1.png"_s, .bytes = "PNG!"}));
    ASSERT_EQ(path, dir.filePath(u"picked.png"_s));
    EXPECT_EQ(asked, u"tovra_play_1.png"_s);
    QFile f(*path);
    ASSERT_TRUE(f.open(QIODevice::ReadOnly));
    EXPECT_EQ(f.readAll(), QByteArray("PNG!"));
}

TEST_F(FileSaverTest, ACancelWritesNothing) {
    FileSaver::setChooser([](FileSaver::Request) { return saverAnswer(std::nullopt); });
    EXPECT_FALSE(waitTask(FileSaver::save({.suggestedName = u"a.png"_s, .bytes = "x"})).has_value());
    EXPECT_TRUE(QDir(dir.path()).isEmpty());
}

TEST_F(FileSaverTest, TheTestFolderKeepsOnlyTheNamesLastPart) {
    FileSaver::setFolderForTests(dir.path());
    const auto path = waitTask(FileSaver::save({.suggestedName = u"../evil/b.png"_s, .bytes = "y"}));
    EXPECT_EQ(path, dir.filePath(u"b.png"_s));
    EXPECT_TRUE(QFile::exists(dir.filePath(u"b.png"_s)));
}

TEST_F(FileSaverTest, AnUnwritablePlaceIsReported) {
    // The parent folders do not exist, and save is expected to report that instead of creating
    // them.
    FileSaver::setFolderForTests(dir.filePath(u"no/such/folder"_s));
    try {
        waitTask(FileSaver::save({.suggestedName = u"c.png"_s, .bytes = "z"}));
        // Without this line a save that returned normally would pass unnoticed.
        ADD_FAILURE() << "saved";
    } catch (const FileSaveError& e) {
        EXPECT_TRUE(e.message.startsWith(u"文件没能保存"_s)) << e.what();
    }
    // With neither a folder nor a chooser there is nowhere to write, and that case has a text of
    // its own.
    FileSaver::setFolderForTests({});
    try {
        waitTask(FileSaver::save({.suggestedName = u"c.png"_s, .bytes = "z"}));
        ADD_FAILURE() << "saved without a place";
    } catch (const FileSaveError& e) {
        EXPECT_EQ(e.message, u"这台设备不能保存文件"_s);
    }
}
