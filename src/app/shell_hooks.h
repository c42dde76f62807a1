#pragma once
// The shell's entry into the card-draw prompt, a screen of the cards feature.
// The feature installs it at start; until then the shell's prompt does nothing.

#include <functional>

class QWidget;

struct ShellHooks {
    static std::function<void(QWidget* context, int credits)>& cardDrawPrompt();
    static void openCardDrawPrompt(QWidget* context, int credits);
    // Tests: back to no prompt.
    static void reset();
};
