#pragma once
// The persona editor: six preset chips, a personality of the user's own (at
// most 200 characters), "恢复默认" and "保存". Saving goes through the app
// state; the chat reads the persona for every reply.

#include <QWidget>

class AccentButton;
class TovraField;
class TovraTextView;
class ZuzuPersonaChip;

class ZuzuPersonaSheet : public QWidget {
    Q_OBJECT
public:
    static constexpr int kMaxLength = 200;
    explicit ZuzuPersonaSheet(QWidget* parent = nullptr);

    TovraField* field() const { return m_field; }
    QString text() const;
    void setText(const QString& text);
    // The label of the selected chip, empty when none is.
    QString selectedLabel() const;
    bool canReset() const;
    // Saves, shows the toast and closes (not awaited by the buttons).
    void save();

private:
    void sync();

    TovraField* m_field = nullptr;
    TovraTextView* m_counter = nullptr;
    QList<ZuzuPersonaChip*> m_chips;
    AccentButton* m_reset = nullptr;
    AccentButton* m_save = nullptr;
};
