#pragma once
// The desktop's share sheet: the system's save dialog for each file, awaited
// without a nested event loop; the text goes to the clipboard beside it.

#include <memory>

#include "services/share_sheet.h"

std::unique_ptr<ShareSheet> makeFileDialogShareSheet();
