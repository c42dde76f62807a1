#pragma once
// ZuZu's fixed identity, its default personality and the six presets the
// persona editor offers. The chosen personality lives in the app state.

#include <QList>
#include <QString>
#include <utility>

class ZuzuPersona {
public:
    // Twelve lines joined by line feeds, no line feed at the end.
    static QString identityText();
    static QString defaultPersonality();
    // identity, "\n\n【性格】", default personality.
    static QString defaultSystemPrompt();
    // (label, text) in the editor's order; "默认" has the empty text.
    static const QList<std::pair<QString, QString>>& presets();
    // "默认" for blanks, a preset's label for its exact text, else "自定义".
    static QString labelFor(const QString& text);
};
