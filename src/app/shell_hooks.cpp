/*
 * Keeps one shared callback slot that callers can fill, run or clear; running an empty slot does
 * nothing.
 */
#include "app/shell_hooks.h"

std::function<void(QWidget*, int)>& ShellHooks::cardDrawPrompt() {
    static std::function<void(QWidget*, int)> f;
    return f;
}

void ShellHooks::openCardDrawPrompt(QWidget* context, int credits) {
    if (cardDrawPrompt()) cardDrawPrompt()(context, credits);
}

void ShellHooks::reset() { cardDrawPrompt() = {}; }
