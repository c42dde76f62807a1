#pragma once
// Asks the user for a sound file to import. The app's picker is the system
// file dialog (velmor/ui/sound_file_dialog.h, installed by main); tests put
// in their own.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

class SoundFilePicker {
public:
    virtual ~SoundFilePicker() = default;
    // The first chosen file's path, or nullopt when the user cancels.
    virtual QCoro::Task<std::optional<QString>> pickSoundFile() = 0;
};
