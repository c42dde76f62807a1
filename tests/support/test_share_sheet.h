#pragma once
// A scripted share sheet for tests: it remembers what it was handed, writes
// saved files into a folder of the test's, and fails or holds when told.

#include <QCoro/QCoroFuture>
#include <QDir>
#include <QFile>
#include <QFuture>
#include <QPromise>

#include "services/share_sheet.h"

namespace tovra::test {

class TestShareSheet final : public ShareSheet {
public:
    // Installs a fresh one; it lives until the next install or setForTests(nullptr).
    static TestShareSheet& install() {
        auto sheet = std::make_unique<TestShareSheet>();
        TestShareSheet& ref = *sheet;
        ShareSheet::setForTests(std::move(sheet));
        return ref;
    }

    QCoro::Task<> share(ShareRequest request) override {
        shares.append(request);
        if (failShares) throw ShareFailed("share refused");
        co_return;
    }
    QCoro::Task<std::optional<QString>> save(ShareFile file) override {
        saves.append(file);
        if (holdSaves) {
            QFuture<void> gate = m_gate.future();
            co_await gate;
        }
        if (failSaves) throw ShareFailed("file not written");
        if (cancelSaves) co_return std::nullopt;
        const QString path = QDir(folder).filePath(file.fileName);
        QFile f(path);
        if (!f.open(QIODevice::WriteOnly) || f.write(file.bytes) != file.bytes.size()) throw ShareFailed("file not written");
        co_return path;
    }
    // Saves wait until release() (to press again while one runs).
    void hold() {
        holdSaves = true;
        m_gate.start();
    }
    void release() {
        holdSaves = false;
        m_gate.finish();
    }

    QString folder = QDir::tempPath();
    bool failSaves = false;
    bool cancelSaves = false;
    bool failShares = false;
    bool holdSaves = false;
    QList<ShareRequest> shares;
    QList<ShareFile> saves;

private:
    QPromise<void> m_gate;
};

}  // namespace tovra::test
