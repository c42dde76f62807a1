#pragma once
// The request dialog of an AI recipe draft: one field for what is at hand
// or wanted, four example chips that fill it, "生成草稿" and "取消".

#include <QCoro/QCoroTask>
#include <QString>
#include <QWidget>
#include <optional>

class AccentButton;
class CookChoiceChip;
class Pressable;
class TovraField;

class CookAiPromptDialog : public QWidget {
    Q_OBJECT
public:
    explicit CookAiPromptDialog(QWidget* parent = nullptr);
    static const QStringList& examples();
    TovraField* field() const { return m_field; }
    CookChoiceChip* example(int i) const { return m_examples.value(i); }
    AccentButton* submitButton() const { return m_submit; }
    Pressable* cancelButton() const { return m_cancel; }
    Pressable* closeButton() const { return m_close; }
    // Closes with the trimmed text; a blank one does nothing.
    void submit();

private:
    TovraField* m_field = nullptr;
    QList<CookChoiceChip*> m_examples;
    AccentButton* m_submit = nullptr;
    Pressable* m_cancel = nullptr;
    Pressable* m_close = nullptr;
};

// The request text (trimmed, never empty), or none when closed.
QCoro::Task<std::optional<QString>> showAiRecipePrompt(QWidget* context);
