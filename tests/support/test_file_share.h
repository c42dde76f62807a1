#pragma once
// A scripted FileShare for tests: it remembers what it was handed and answers
// as told, writing saved bytes into a folder of the test's.

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>

#include "services/file_share.h"

namespace tovra::test {

class TestFileShare final : public FileShare {
public:
    struct Saved {
        QByteArray bytes;
        QString suggestedName;
        QString filter;
    };
    struct Shared {
        QString text;
        QList<SharedFile> files;
    };
    // Installs a fresh one and answers it; the instance lives until the next install.
    static TestFileShare& install() {
        auto share = std::make_unique<TestFileShare>();
        TestFileShare& ref = *share;
        FileShare::setInstance(std::move(share));
        return ref;
    }

    QCoro::Task<FileSaveResult> saveFile(QWidget*, QByteArray bytes, QString suggestedName, QString filter) override {
        saves.append({bytes, suggestedName, filter});
        if (holdSaves) co_await gate.future();
        if (saveStatus != FileSaveResult::Status::saved)
            co_return FileSaveResult{.status = saveStatus, .path = {}, .error = QStringLiteral("写入失败")};
        const QString path = QDir(folder).filePath(suggestedName);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(bytes) != bytes.size())
            co_return FileSaveResult{.status = FileSaveResult::Status::failed, .path = path, .error = f.errorString()};
        co_return FileSaveResult{.status = FileSaveResult::Status::saved, .path = path, .error = {}};
    }
    QCoro::Task<ShareOutcome> share(QWidget*, QString text, QList<SharedFile> files, QRect) override {
        shares.append({text, files});
        co_return shareOutcome;
    }

    QString folder = QDir::tempPath();
    FileSaveResult::Status saveStatus = FileSaveResult::Status::saved;
    ShareOutcome shareOutcome = ShareOutcome::shared;
    // Saves wait until release() (to press again while one runs).
    void hold() {
        holdSaves = true;
        gate.start();
    }
    void release() {
        holdSaves = false;
        gate.finish();
    }
    bool holdSaves = false;
    QPromise<void> gate;
    QList<Saved> saves;
    QList<Shared> shares;
};

}  // namespace tovra::test
