#pragma once
// The desktop's way to hand over a file: the system's save dialog. The
// desktop has no share sheet, so sharing offers the same dialog with the
// file's own name: the user puts the file where they will send it from.

#include <memory>

#include "services/file_share.h"

std::unique_ptr<FileShare> makeDesktopFileShare();
