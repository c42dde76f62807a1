#pragma once
// The system's file dialog as the media picker, and the one awaited dialog
// for an existing file that other pickers use.

#include <QCoro/QCoroTask>
#include <QString>
#include <memory>
#include <optional>

#include "services/media.h"

std::unique_ptr<MediaPicker> makeFileDialogPicker();
// The system's dialog for one existing file, awaited without a nested event
// loop; nullopt when cancelled.
QCoro::Task<std::optional<QString>> pickExistingFile(QString title, QString folder, QString filter);
