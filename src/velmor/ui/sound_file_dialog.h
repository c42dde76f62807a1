#pragma once
// The system's file dialog as the mixer's import picker.

#include <memory>

#include "velmor/sound_file_picker.h"

std::unique_ptr<SoundFilePicker> makeSoundFileDialog();
