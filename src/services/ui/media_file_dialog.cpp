// The gallery on the desktop: the system's file dialog, opened without a
// nested event loop and awaited.
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "services/ui/media_file_dialog.h"

namespace {

// The picker adds just the title, start folder and image filter; pickExistingFile does the
// waiting.
class FileDialogPicker final : public MediaPicker {
public:
    QCoro::Task<std::optional<QString>> pickImageFile() override {
        // The list may be empty; value(0) then gives an empty folder where first() would be
        // invalid.
        const QStringList pictures = QStandardPaths::standardLocations(QStandardPaths::PicturesLocation);
        return pickExistingFile(QStringLiteral("选择图片"), pictures.value(0),
                                QStringLiteral("图片 (*.jpg *.jpeg *.png *.webp *.gif *.bmp)"));
    }
};

}  // namespace

std::unique_ptr<MediaPicker> makeFileDialogPicker() { return std::make_unique<FileDialogPicker>(); }

// The returned path is the user's choice as the dialog gives it; the file is not opened or checked
// here.
QCoro::Task<std::optional<QString>> pickExistingFile(QString title, QString folder, QString filter) {
    QPointer<QFileDialog> dialog = new QFileDialog(QApplication::activeWindow(), title, folder, filter);
    dialog->setFileMode(QFileDialog::ExistingFile);
    dialog->setAcceptMode(QFileDialog::AcceptOpen);
    dialog->open();
    const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
    // The dialog belongs to the active window and can be destroyed with it, so it is tested before
    // its files are read.
    if (!dialog) co_return std::nullopt;
    const QStringList files = dialog->selectedFiles();
    dialog->deleteLater();
    if (code != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
    co_return files.first();
}
