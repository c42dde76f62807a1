#pragma once
// The system's save dialog behind FileSaver, awaited without a nested event
// loop; main installs it.

void installFileSaveDialog();
