/*
 * Asks for a save path in a file dialog and registers that coroutine as FileSaver's chooser; it
 * writes no file itself.
 */
#include "services/ui/file_save_dialog.h"

#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QDir>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "services/file_saver.h"

namespace {

QCoro::Task<std::optional<QString>> chooseSavePath(FileSaver::Request request) {
    const QString pictures = QStandardPaths::writableLocation(QStandardPaths::PicturesLocation);
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), request.caption,
                                                   QDir(pictures).filePath(request.suggestedName), request.filter);
    dialog->setFileMode(QFileDialog::AnyFile);
    dialog->setAcceptMode(QFileDialog::AcceptSave);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // A parent window that is destroyed takes the dialog with it, so the pointer is checked before
    // use; a lost dialog counts as cancelled.
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    // Deferred, because this may be running inside the dialog's own finished signal.
    dialog->deleteLater();
    if (code != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}

}  // namespace

void installFileSaveDialog() { FileSaver::setChooser(chooseSavePath); }
