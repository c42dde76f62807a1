// The import picker on the desktop: the system's file dialog, opened without
// a nested event loop and awaited.
#include <QStandardPaths>

#include "velmor/ui/sound_file_dialog.h"

#include "services/ui/media_file_dialog.h"

namespace {

class SoundFileDialog final : public SoundFilePicker {
public:
    QCoro::Task<std::optional<QString>> pickSoundFile() override {
        const QStringList music = QStandardPaths::standardLocations(QStandardPaths::MusicLocation);
        return pickExistingFile(QStringLiteral("导入本地声音"), music.value(0),
                                QStringLiteral("音频文件 (*.wav *.mp3 *.m4a *.ogg *.flac)"));
    }
};

}  // namespace

std::unique_ptr<SoundFilePicker> makeSoundFileDialog() { return std::make_unique<SoundFileDialog>(); }
