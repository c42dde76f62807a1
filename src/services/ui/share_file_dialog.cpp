/*
 * Shares on the desktop by putting the text on the clipboard and offering a save dialog for the
 * files, one after another. Both share and save go through saveThroughDialog, which returns the
 * written path, gives none on cancel and throws ShareFailed when writing fails.
 */
#include "services/ui/share_file_dialog.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QSaveFile>
#include <QStandardPaths>
#include <qcoro/qcorosignal.h>

namespace {

// The system's save dialog for one file, awaited; the path written, none
// when cancelled (the user's choice, not a failure).
QCoro::Task<std::optional<QString>> saveThroughDialog(ShareFile file) {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    // The folder and the name are joined into one path: "/home/me/Pictures" and "cat.png" give
    // "/home/me/Pictures/cat.png". Without a pictures folder the home folder takes its place.
    const QString suggested = QDir(folder.isEmpty() ? QDir::homePath() : folder).filePath(file.fileName);
    const QString filter = file.mimeType == QLatin1String("image/png") ? QStringLiteral("PNG 图片 (*.png)") : QString();
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), QStringLiteral("保存图片"), suggested, filter);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->selectFile(suggested);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    if (!dialog) co_return std::nullopt;
    const QStringList chosen = dialog->selectedFiles();
    dialog->deleteLater();
    if (code != QDialog::Accepted || chosen.isEmpty()) co_return std::nullopt;
    // Through a temporary file: a failed write leaves no half file behind.
    QSaveFile out(chosen.first());
    // A file counts as written only after commit; an error before that leaves an existing file at
    // the path as it was.
    if (!out.open(QIODevice::WriteOnly) || out.write(file.bytes) != file.bytes.size() || !out.commit())
        throw ShareFailed("file not written");
    co_return chosen.first();
}

class FileDialogShareSheet : public ShareSheet {
public:
    QCoro::Task<> share(ShareRequest request) override {
        // Done before the first dialog, so the text is on the clipboard even if the user then
        // cancels.
        if (!request.text.isEmpty()) QApplication::clipboard()->setText(request.text);
        for (const ShareFile& file : request.files) {
            QCoro::Task<std::optional<QString>> saving = saveThroughDialog(file);
            const std::optional<QString> path = co_await std::move(saving);
            // Cancelling ends the whole share without an error: if the second of three files is
            // cancelled, the first stays saved and the third is not offered.
            if (!path) co_return;
        }
    }
    QCoro::Task<std::optional<QString>> save(ShareFile file) override {
        QCoro::Task<std::optional<QString>> saving = saveThroughDialog(std::move(file));
        co_return co_await std::move(saving);
    }
};

}  // namespace

std::unique_ptr<ShareSheet> makeFileDialogShareSheet() { return std::make_unique<FileDialogShareSheet>(); }
