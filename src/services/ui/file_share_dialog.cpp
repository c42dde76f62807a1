/*
 * Saves bytes to a place the user picks in a file dialog, and offers that same dialog as the
 * desktop's way of sharing. Both entry points of DesktopFileShare go through askAndWrite, which
 * awaits the dialog and passes the chosen path to writeBytes. The outcome travels back as a
 * FileSaveResult, which share translates into a ShareOutcome.
 */
#include "services/ui/file_share_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>

namespace FileShareDialogDetail {

// Falls back to the home folder when the platform lists no pictures location.
QString picturesFolder() {
    const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
    return pictures.value(0, QDir::homePath());
}

// Writes through a temporary file, so a failed write leaves no half file.
FileSaveResult writeBytes(const QString& path, const QByteArray& bytes) {
    QSaveFile file(path);
    // The tests run in this order and stop at the first failure. A short write counts as one, and
    // until commit succeeds a file already at the path keeps its old content.
    if (!file.open(QIODevice::WriteOnly) || file.write(bytes) != bytes.size() || !file.commit())
        return {.status = FileSaveResult::Status::failed, .path = path, .error = QStringLiteral("文件没有写进去：") + file.errorString()};
    return {.status = FileSaveResult::Status::saved, .path = path, .error = {}};
}

// The bytes and strings are taken by value so that the coroutine's frame owns them while the
// dialog is open.
QCoro::Task<FileSaveResult> askAndWrite(QWidget* parent, QByteArray bytes, QString name, QString filter) {
    QWidget* owner = parent ? parent->window() : QApplication::activeWindow();
    QPointer<QFileDialog> dialog = new QFileDialog(owner, QStringLiteral("保存到"), picturesFolder(), filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(name);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return FileSaveResult{};
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (code != QDialog::Accepted || files.isEmpty()) co_return FileSaveResult{};
    co_return writeBytes(files.first(), bytes);
}

class DesktopFileShare final : public FileShare {
public:
    QCoro::Task<FileSaveResult> saveFile(QWidget* parent, QByteArray bytes, QString suggestedName,
                                         QString filter) override {
        // No coroutine of its own: the arguments move straight into askAndWrite's frame, so they
        // outlive this call.
        return askAndWrite(parent, std::move(bytes), std::move(suggestedName), std::move(filter));
    }
    QCoro::Task<ShareOutcome> share(QWidget* parent, QString, QList<SharedFile> files, QRect) override {
        if (files.isEmpty()) co_return ShareOutcome::failed;
        const SharedFile file = files.first();
        const FileSaveResult r = co_await askAndWrite(parent, file.bytes, file.name, QString());
        // Closing the dialog without a choice is reported as dismissed, so the caller can tell it
        // from a write that failed.
        co_return r.saved() ? ShareOutcome::shared
                            : r.status == FileSaveResult::Status::cancelled ? ShareOutcome::dismissed : ShareOutcome::failed;
    }
};

}  // namespace FileShareDialogDetail

using namespace FileShareDialogDetail;

std::unique_ptr<FileShare> makeDesktopFileShare() { return std::make_unique<DesktopFileShare>(); }
