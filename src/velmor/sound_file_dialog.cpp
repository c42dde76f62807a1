// The import picker on the desktop: the system's file dialog, opened without
// a nested event loop and awaited.
#include <QApplication>
#include <QCoro/QCoroSignal>
#include <QFileDialog>
#include <QPointer>
#include <QStandardPaths>

#include "velmor/sound_file_picker.h"

namespace {

// A picker backed by QFileDialog; a cancelled dialog, an empty selection and a dialog destroyed
// early all come back as nullopt.
class SoundFileDialog final : public SoundFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickSoundFile() override {
        const QStringList music = QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
        // The QPointer turns null if the dialog is destroyed with its parent window during the
        // await. Without a music folder, value(0) gives an empty start folder.
        QPointer<QFileDialog> dialog =
            new QFileDialog(QApplication::activeWindow(), QStringLiteral("导入本地声音"), music.value(0),
                            QStringLiteral("音频文件 (*.wav *.mp3 *.m4a *.ogg *.flac)"));
        dialog->setFileMode(QFileDialog::ExistingFile);
        dialog->setAcceptMode(QFileDialog::AcceptOpen);
        dialog->open();
        const int code = co_await qCoro(dialog.data(), &QFileDialog::finished);
        if (!dialog) co_return std::nullopt;
        const QStringList files = dialog->selectedFiles();
        // The selection is copied first, and deletion waits for the event loop, since the
        // coroutine may be resuming inside the dialog's own signal.
        dialog->deleteLater();
        if (code != QDialog::Accepted || files.isEmpty()) co_return std::nullopt;
        co_return files.first();
    }
};

}  // namespace

std::unique_ptr<SoundFilePicker> makeSoundFileDialog() { return std::make_unique<SoundFileDialog>(); }
